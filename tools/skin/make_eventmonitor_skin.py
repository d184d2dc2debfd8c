#!/usr/bin/python3
"""Writes the event monitor's skin images (SVG) into resources/skin/ and its resource file.

The dark theme of the program's other skin images: bars #2B2B2B..#3A3A3A, accent #1585B5, text #CCCCCC.
Run from anywhere: python3 tools/skin/make_eventmonitor_skin.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_skin import ACCENT, OUT, ROOT, svg  # noqa: E402  the program's skin helpers

BAR_HEIGHT = 60


def bar_piece(width):
    # The tool bar's background: a soft vertical gradient with a dark line at the bottom.
    return svg(width, BAR_HEIGHT,
               '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#3A3A3A"/><stop offset="1" stop-color="#262626"/></linearGradient></defs>\n'
               f'<rect x="0" y="0" width="{width}" height="{BAR_HEIGHT - 1}" fill="url(#g)"/>\n'
               f'<rect x="0" y="{BAR_HEIGHT - 1}" width="{width}" height="1" fill="#141414"/>\n')


# Glyphs drawn in a 40 x 34 button at offset x, in the ink colour.
def grid_glyph(n):
    def draw(x, ink):
        size, top, left = 20, 7, x + 10
        step = size / n
        parts = []
        for r in range(n):
            for c in range(n):
                parts.append(f'<rect x="{left + c * step + 0.75:.2f}" y="{top + r * step + 0.75:.2f}" '
                             f'width="{step - 1.5:.2f}" height="{step - 1.5:.2f}" fill="{ink}"/>')
        return "".join(parts)
    return draw


def check_glyph(x, ink):
    return (f'<rect x="{x + 11.5}" y="9.5" width="15" height="15" rx="2" fill="none" stroke="{ink}" stroke-width="1.6"/>'
            f'<path d="M{x + 14},17 L{x + 18},21 L{x + 25},12" fill="none" stroke="{ink}" stroke-width="2"/>')


def check_choose_glyph(x, ink):
    return (f'<rect x="{x + 9.5}" y="9.5" width="15" height="15" rx="2" fill="none" stroke="{ink}" stroke-width="1.6"/>'
            f'<path d="M{x + 12},17 L{x + 16},21 L{x + 23},12" fill="none" stroke="{ink}" stroke-width="2"/>'
            f'<path d="M{x + 27},14 L{x + 33},14 L{x + 30},18 Z" fill="{ink}"/>')


def objects_glyph(x, ink):
    return (f'<rect x="{x + 10.5}" y="7.5" width="19" height="19" fill="none" stroke="{ink}" stroke-width="1.6" '
            f'stroke-dasharray="3 2"/><circle cx="{x + 20}" cy="13" r="2.6" fill="{ink}"/>'
            f'<path d="M{x + 15},24 C{x + 15},17 {x + 25},17 {x + 25},24 Z" fill="{ink}"/>')


def roi_glyph(x, ink):
    return (f'<path d="M{x + 11},22 L{x + 15},9 L{x + 28},11 L{x + 30},24 Z" fill="{ink}" fill-opacity="0.35" '
            f'stroke="{ink}" stroke-width="1.6"/>')


def groups_glyph(x, ink):
    return (f'<rect x="{x + 9.5}" y="12.5" width="12" height="10" rx="1.5" fill="none" stroke="{ink}" stroke-width="1.5"/>'
            f'<rect x="{x + 18.5}" y="9.5" width="12" height="10" rx="1.5" fill="{ink}" fill-opacity="0.5" '
            f'stroke="{ink}" stroke-width="1.5"/>')


def groups_on_glyph(x, ink):
    return groups_glyph(x, ink) + f'<circle cx="{x + 30}" cy="24" r="3.5" fill="{ACCENT}"/>'


def funnel_glyph(x, ink):
    return f'<path d="M{x + 10},9 H{x + 30} L{x + 22},18 V25 L{x + 18},27 V18 Z" fill="none" stroke="{ink}" stroke-width="1.6"/>'


def funnel_on_glyph(x, ink):
    return (f'<path d="M{x + 10},9 H{x + 30} L{x + 22},18 V25 L{x + 18},27 V18 Z" fill="{ink}" fill-opacity="0.45" '
            f'stroke="{ink}" stroke-width="1.6"/>')


def strip_glyph(x, ink):
    return (f'<rect x="{x + 9.5}" y="8.5" width="21" height="17" fill="none" stroke="{ink}" stroke-width="1.5"/>'
            f'<rect x="{x + 11}" y="10" width="6" height="4" fill="{ink}"/><rect x="{x + 11}" y="15" width="6" height="4" fill="{ink}"/>'
            f'<rect x="{x + 11}" y="20" width="6" height="4" fill="{ink}"/>')


def pause_glyph(x, ink):
    return (f'<circle cx="{x + 20}" cy="17" r="9.5" fill="none" stroke="{ink}" stroke-width="1.6"/>'
            f'<rect x="{x + 16}" y="12" width="2.8" height="10" fill="{ink}"/><rect x="{x + 21.2}" y="12" width="2.8" '
            f'height="10" fill="{ink}"/>')


def button_strip(glyph, states=4, width=40, height=34):
    # normal, hover, pressed (checked), disabled
    looks = [(None, "#C8C8C8"), ("#474747", "#FFFFFF"), (ACCENT, "#FFFFFF"), (None, "#5A5A5A")][:states]
    parts = ['<g shape-rendering="geometricPrecision">']
    for i, (fill, ink) in enumerate(looks):
        x = i * width
        if fill:
            parts.append(f'<rect x="{x + 1}" y="1" width="{width - 2}" height="{height - 2}" rx="3" fill="{fill}"/>')
        parts.append(glyph(x, ink))
    parts.append("</g>")
    return svg(width * states, height, "\n".join(parts) + "\n")


def info_glyph(x, ink):
    return (f'<circle cx="{x + 20}" cy="17" r="8.5" fill="none" stroke="{ink}" stroke-width="1.5"/>'
            f'<rect x="{x + 19}" y="15" width="2" height="7" fill="{ink}"/><rect x="{x + 19}" y="11" width="2" height="2" fill="{ink}"/>')


def gear_glyph(x, ink):
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        cx, cy = x + 20 + math.cos(a) * 8, 17 + math.sin(a) * 8
        teeth.append(f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="2" fill="{ink}"/>')
    return (f'<circle cx="{x + 20}" cy="17" r="7" fill="none" stroke="{ink}" stroke-width="2.5"/>' + "".join(teeth))


def page_button(glyph, states=3, width=120, height=22):
    looks = [("#333333", "#4A4A4A", "#C8C8C8"), ("#3E3E3E", ACCENT, "#FFFFFF"), (ACCENT, ACCENT, "#FFFFFF")][:states]
    parts = []
    for i, (fill, line, ink) in enumerate(looks):
        x = i * width
        parts.append(f'<rect x="{x + 0.5}" y="0.5" width="{width - 1}" height="{height - 1}" fill="{fill}" stroke="{line}" '
                     f'stroke-width="1"/>')
        parts.append(f'<g shape-rendering="geometricPrecision">{glyph(x + width / 2, height / 2, ink)}</g>')
    return svg(width * states, height, "\n".join(parts) + "\n")


def chevron(cx, cy, ink, up, double=False):
    d = -1 if up else 1
    paths = [f'M{cx - 5},{cy - 2 * d} L{cx},{cy + 2 * d} L{cx + 5},{cy - 2 * d}']
    if double:
        paths = [f'M{cx - 5},{cy - 4 * d} L{cx},{cy} L{cx + 5},{cy - 4 * d}',
                 f'M{cx - 5},{cy} L{cx},{cy + 4 * d} L{cx + 5},{cy}']
    return "".join(f'<path d="{p}" fill="none" stroke="{ink}" stroke-width="1.8"/>' for p in paths)


def refresh_glyph(cx, cy, ink):
    return (f'<path d="M{cx + 5},{cy - 2} A5.5,5.5 0 1 0 {cx + 4},{cy + 4}" fill="none" stroke="{ink}" stroke-width="1.6"/>'
            f'<path d="M{cx + 2},{cy - 3} L{cx + 6},{cy - 2} L{cx + 6},{cy - 6}" fill="none" stroke="{ink}" stroke-width="1.6"/>')


def gauge_frame():
    return svg(8, 24, '<rect x="0" y="0" width="8" height="24" fill="#1B1B1B"/><rect x="0" y="0" width="8" height="1" '
                      'fill="#101010"/><rect x="0" y="23" width="8" height="1" fill="#4A4A4A"/>\n')


def gauge_cap(left):
    edge = 0 if left else 3
    return svg(4, 24, f'<rect x="0" y="0" width="4" height="24" fill="#1B1B1B"/><rect x="{edge}" y="0" width="1" '
                      f'height="24" fill="#4A4A4A"/>\n')


def gauge_bar(colour_top, colour_bottom):
    return svg(4, 24, '<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1">'
                      f'<stop offset="0" stop-color="{colour_top}"/><stop offset="1" stop-color="{colour_bottom}"/>'
                      '</linearGradient></defs>\n<rect x="0" y="3" width="4" height="18" fill="url(#b)"/>\n')


def clock_face():
    return svg(200, 22, f'<rect x="0.5" y="0.5" width="199" height="21" rx="3" fill="#1E1E1E" stroke="#3E3E3E" '
                        f'stroke-width="1" shape-rendering="geometricPrecision"/>\n')


IMAGES = {
    # thumbnail strip: page buttons (normal, hover, pressed)
    # previous page, next page, first page, last page, refresh; each carries its caption in the middle, so its
    # glyph stands at the left end, clear of the text
    237: page_button(lambda cx, cy, ink: chevron(cx - 44, cy, ink, True)),
    238: page_button(lambda cx, cy, ink: chevron(cx - 44, cy, ink, False)),
    239: page_button(lambda cx, cy, ink: chevron(cx - 44, cy, ink, True, True)),
    240: page_button(lambda cx, cy, ink: chevron(cx - 44, cy, ink, False, True)),
    241: page_button(lambda cx, cy, ink: refresh_glyph(cx - 44, cy, ink)),
    # tool bar background: left, middle, right; separator
    249: bar_piece(8), 250: bar_piece(4), 251: bar_piece(8),
    252: svg(2, 23, '<rect x="0" y="0" width="1" height="23" fill="#1A1A1A"/><rect x="1" y="0" width="1" height="23" '
                    'fill="#4A4A4A"/>\n'),
    # layout buttons 2x2, 3x3, 4x4
    253: button_strip(grid_glyph(2)), 254: button_strip(grid_glyph(3)), 255: button_strip(grid_glyph(4)),
    # the clock face of the title bar
    256: clock_face(),
    # gauges: frame, normal bar, warning bar, caps
    257: gauge_frame(), 258: gauge_bar("#5FC05F", "#2E7D32"), 259: gauge_bar("#FF7A5C", "#C62828"),
    260: gauge_cap(True), 261: gauge_cap(False),
    # selection for closing, overlays, filters, strip, pause
    315: button_strip(check_glyph), 316: button_strip(check_choose_glyph),
    321: button_strip(objects_glyph), 322: button_strip(roi_glyph),
    348: button_strip(groups_glyph), 349: button_strip(groups_on_glyph),
    323: button_strip(funnel_glyph), 324: button_strip(funnel_on_glyph),
    236: button_strip(strip_glyph), 353: button_strip(pause_glyph),
    # about and settings (normal, hover, pressed)
    282: button_strip(info_glyph, states=3), 289: button_strip(gear_glyph, states=3),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, text in IMAGES.items():
        with open(os.path.join(OUT, f"{number}.svg"), "w", encoding="utf-8") as f:
            f.write(text)
    entries = "\n".join(f"    <file>skin/{n}.svg</file>" for n in sorted(IMAGES))
    with open(os.path.join(ROOT, "resources", "zem_eventmonitor.qrc"), "w", encoding="utf-8") as f:
        f.write(f'<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/">\n{entries}\n</qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
