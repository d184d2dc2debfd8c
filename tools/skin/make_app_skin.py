#!/usr/bin/python3
"""Writes the skin images of the detail monitor's tool bar and the column chooser (SVG) into resources/skin/.

The dark theme of the program's other skin images: bars #2B2B2B..#3A3A3A, accent #1585B5, text #CCCCCC.
Run from anywhere: python3 tools/skin/make_app_skin.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_skin import ACCENT, OUT, svg  # noqa: E402  the program's skin helpers

BAR = 29


def bar_piece(width):
    # The detail monitor's tool bar background: a soft gradient with a dark line at the bottom.
    return svg(width, BAR,
               '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#3A3A3A"/><stop offset="1" stop-color="#282828"/></linearGradient></defs>\n'
               f'<rect x="0" y="0" width="{width}" height="{BAR - 1}" fill="url(#g)"/>\n'
               f'<rect x="0" y="{BAR - 1}" width="{width}" height="1" fill="#141414"/>\n')


def pencil(x, ink):
    return (f'<path d="M{x + 10},19 L{x + 10},22 L{x + 13},22 L{x + 22},13 L{x + 19},10 Z" fill="none" '
            f'stroke="{ink}" stroke-width="1.5"/>')


def magnifier(x, ink):
    return (f'<circle cx="{x + 15}" cy="12" r="5" fill="none" stroke="{ink}" stroke-width="1.6"/>'
            f'<path d="M{x + 18.5},15.5 L{x + 23},20" stroke="{ink}" stroke-width="2"/>')


def brain(x, ink):
    return (f'<rect x="{x + 9.5}" y="6.5" width="14" height="14" rx="3" fill="none" stroke="{ink}" stroke-width="1.5"/>'
            f'<path d="M{x + 13},13.5 L{x + 16},16 L{x + 20},10" fill="none" stroke="{ink}" stroke-width="1.6"/>')


def area_button(glyph):
    # 332 x 27: normal and selected side by side, each 166 wide with a 33-pixel icon part at the left.
    parts = []
    for i, (fill, edge, ink) in enumerate([("#303030", "#454545", "#AAAAAA"), ("#1585B5", "#1585B5", "#FFFFFF")]):
        x = i * 166
        parts.append(f'<rect x="{x + 0.5}" y="0.5" width="165" height="26" rx="2" fill="{fill}" stroke="{edge}" '
                     'shape-rendering="geometricPrecision"/>')
        parts.append(f'<rect x="{x + 32}" y="5" width="1" height="17" fill="{edge if i == 0 else "#7FC4E2"}"/>')
        parts.append(f'<g shape-rendering="geometricPrecision">{glyph(x, ink)}</g>')
    return svg(332, 27, "\n".join(parts) + "\n")


def arrow_strip(polygons, states, size=30):
    # One square per state: normal, hover, pressed (and disabled), an arrow in each.
    looks = [("#3C3C3C", "#C8C8C8"), ("#474747", "#FFFFFF"), (ACCENT, "#FFFFFF"), ("#303030", "#5A5A5A")]
    parts = []
    for i in range(states):
        fill, ink = looks[i]
        x = i * size
        path = " ".join(" ".join(f"{'M' if j == 0 else 'L'}{x + px},{py}" for j, (px, py) in enumerate(points)) + " Z"
                        for points in polygons)
        parts.append(f'<rect x="{x + 0.5}" y="0.5" width="{size - 1}" height="{size - 1}" rx="3" fill="{fill}" '
                     'stroke="#575757" shape-rendering="geometricPrecision"/>')
        parts.append(f'<path d="{path}" fill="{ink}" shape-rendering="geometricPrecision"/>')
    return svg(size * states, size, "\n".join(parts) + "\n")


def write(number, text):
    with open(os.path.join(OUT, f"{number}.svg"), "w") as out:
        out.write(text)


def main():
    write(154, bar_piece(2))
    write(155, bar_piece(1))
    write(156, bar_piece(2))
    write(299, area_button(pencil))
    write(300, area_button(magnifier))
    write(301, area_button(brain))
    right = [(11, 8), (20, 15), (11, 22)]
    left = [(19, 8), (10, 15), (19, 22)]
    write(307, arrow_strip([right], 3))
    write(308, arrow_strip([left], 3))
    up = [(8, 17), (15, 10), (22, 17)]
    down = [(8, 13), (15, 20), (22, 13)]
    write(309, arrow_strip([[(8, 13), (15, 6), (22, 13)], [(8, 21), (15, 14), (22, 21)]], 4))
    write(310, arrow_strip([up], 4))
    write(311, arrow_strip([down], 4))
    write(312, arrow_strip([[(8, 9), (15, 16), (22, 9)], [(8, 17), (15, 24), (22, 17)]], 4))
    write(313, svg(6, 20, f'<rect x="0" y="0" width="6" height="20" fill="{ACCENT}"/>\n'))


if __name__ == "__main__":
    main()
