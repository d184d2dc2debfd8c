#!/usr/bin/python3
"""Writes the program's skin images (SVG, pixel-aligned) into resources/skin/ and the resource file.

One dark theme: panels #2F2F2F, bars #2B2B2B..#363636, accent #1585B5 (stored as 0xB58515), text #CCCCCC.
Run from anywhere: python3 tools/skin/make_skin.py
"""
import math
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "skin")
ACCENT = "#1585B5"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">\n{body}</svg>\n')


def bar_gradient(gid):
    return (f'<defs><linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#3A3A3A"/><stop offset="1" stop-color="#2A2A2A"/></linearGradient></defs>\n')


def caption_piece(width):
    # The caption bar: a soft vertical gradient with an accent line at the bottom.
    return svg(width, 30, bar_gradient("g") +
               f'<rect x="0" y="0" width="{width}" height="29" fill="url(#g)"/>\n'
               f'<rect x="0" y="29" width="{width}" height="1" fill="{ACCENT}"/>\n')


def glyph_button_strip(glyph, hover_fill, pressed_fill, size=30):
    # Four states side by side: normal, hover, pressed, disabled.
    parts = []
    looks = [(None, "#C8C8C8"), (hover_fill, "#FFFFFF"), (pressed_fill, "#FFFFFF"), (None, "#5A5A5A")]
    for i, (fill, ink) in enumerate(looks):
        x = i * size
        if fill:
            parts.append(f'<rect x="{x}" y="0" width="{size}" height="{size - 1}" fill="{fill}"/>')
        parts.append(glyph(x, size, ink))
    return svg(size * 4, size, "\n".join(parts) + "\n")


def close_glyph(x, size, ink):
    c = size / 2
    d = 5
    return (f'<path d="M{x + c - d},{c - d} L{x + c + d},{c + d} M{x + c + d},{c - d} L{x + c - d},{c + d}" '
            f'stroke="{ink}" stroke-width="1.6" stroke-linecap="round" shape-rendering="geometricPrecision"/>')


def minimize_glyph(x, size, ink):
    c = size / 2
    return f'<rect x="{x + c - 5}" y="{c + 3}" width="10" height="2" fill="{ink}"/>'


def maximize_glyph(x, size, ink):
    c = size / 2
    return (f'<rect x="{x + c - 5.5}" y="{c - 5.5}" width="11" height="11" fill="none" stroke="{ink}" '
            f'stroke-width="1.5" shape-rendering="geometricPrecision"/>')


def restore_glyph(x, size, ink):
    c = size / 2
    return (f'<rect x="{x + c - 5.5}" y="{c - 3.5}" width="9" height="9" fill="none" stroke="{ink}" '
            f'stroke-width="1.5" shape-rendering="geometricPrecision"/>'
            f'<path d="M{x + c - 3},{c - 6} H{x + c + 6} V{c + 3}" fill="none" stroke="{ink}" stroke-width="1.5" '
            f'shape-rendering="geometricPrecision"/>')


def dialog_button_strip(width=88, height=28):
    looks = [("#3C3C3C", "#575757"), ("#474747", ACCENT), (ACCENT, ACCENT), ("#303030", "#3E3E3E")]
    parts = []
    for i, (fill, line) in enumerate(looks):
        x = i * width
        parts.append(f'<rect x="{x + 0.5}" y="0.5" width="{width - 1}" height="{height - 1}" rx="3" fill="{fill}" '
                     f'stroke="{line}" stroke-width="1" shape-rendering="geometricPrecision"/>')
    return svg(width * 4, height, "\n".join(parts) + "\n")


def caption_icon():
    # A lens in a housing: the program's mark, 16 by 16.
    return svg(16, 16,
               '<g shape-rendering="geometricPrecision">'
               f'<rect x="1.5" y="4.5" width="10" height="8" rx="1.5" fill="none" stroke="{ACCENT}" stroke-width="1.5"/>'
               f'<path d="M11.5,7.5 L14.5,5.5 V11.5 L11.5,9.5 Z" fill="{ACCENT}"/>'
               '<circle cx="6.5" cy="8.5" r="2" fill="#E0E0E0"/></g>\n')


def waiting_face(width=264, height=96):
    return svg(width, height,
               f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="4" fill="#262626" '
               f'stroke="{ACCENT}" stroke-width="1" shape-rendering="geometricPrecision"/>\n')


def waiting_frames(count=12, size=24):
    parts = ['<g shape-rendering="geometricPrecision">']
    for frame in range(count):
        ox = frame * size
        # The background of the face under each frame, so frames cover the previous one completely.
        parts.append(f'<rect x="{ox}" y="0" width="{size}" height="{size}" fill="#262626"/>')
        for dot in range(count):
            age = (frame - dot) % count
            opacity = max(0.18, 1.0 - age * 0.12)
            angle = 2 * math.pi * dot / count - math.pi / 2
            cx = ox + size / 2 + math.cos(angle) * 8.5
            cy = size / 2 + math.sin(angle) * 8.5
            colour = ACCENT if age == 0 else "#D0D0D0"
            parts.append(f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="1.9" fill="{colour}" fill-opacity="{opacity:.2f}"/>')
    parts.append("</g>")
    return svg(count * size, size, "\n".join(parts) + "\n")


def tab_strip3(fills, width=20, height=28, top_line=None):
    parts = []
    for i, fill in enumerate(fills):
        x = i * width
        parts.append(f'<rect x="{x}" y="0" width="{width}" height="{height}" fill="{fill}"/>')
        if top_line and i == 0:
            parts.append(f'<rect x="{x}" y="0" width="{width}" height="2" fill="{top_line}"/>')
        if i != 0:
            parts.append(f'<rect x="{x}" y="{height - 1}" width="{width}" height="1" fill="{ACCENT}"/>')
    return svg(width * len(fills), height, "\n".join(parts) + "\n")


def tab_line(colour, width=1, height=28, bottom=True):
    body = f'<rect x="0" y="3" width="{width}" height="{height - 6}" fill="{colour}"/>'
    if bottom:
        body += f'<rect x="0" y="{height - 1}" width="{width}" height="1" fill="{ACCENT}"/>'
    return svg(width, height, body + "\n")


def tab_close_strip(size=14):
    looks = [(None, "#9A9A9A"), ("#4A4A4A", "#FFFFFF"), (ACCENT, "#FFFFFF")]
    parts = ['<g shape-rendering="geometricPrecision">']
    for i, (fill, ink) in enumerate(looks):
        x = i * size
        if fill:
            parts.append(f'<rect x="{x}" y="0" width="{size}" height="{size}" rx="2" fill="{fill}"/>')
        parts.append(f'<path d="M{x + 4},4 L{x + 10},10 M{x + 10},4 L{x + 4},10" stroke="{ink}" '
                     f'stroke-width="1.4" stroke-linecap="round"/>')
    parts.append("</g>")
    return svg(size * 3, size, "\n".join(parts) + "\n")


IMAGES = {
    # caption bar of dialogs and message boxes: middle, left, right, close, icon
    145: caption_piece(4),
    146: caption_piece(6),
    147: caption_piece(6),
    148: glyph_button_strip(close_glyph, "#C42B1C", "#8E1F14"),
    128: caption_icon(),
    # message-box buttons (normal, hover, pressed, disabled)
    227: dialog_button_strip(),
    # waiting popup: face and 12 animation frames
    279: waiting_face(),
    288: waiting_frames(),
    # caption buttons of our own numbering: minimize, maximize, restore
    9001: glyph_button_strip(minimize_glyph, "#4A4A4A", ACCENT),
    9002: glyph_button_strip(maximize_glyph, "#4A4A4A", ACCENT),
    9003: glyph_button_strip(restore_glyph, "#4A4A4A", ACCENT),
    # tab pages: body (selected, normal, hovered), separators, strip ends, background, close button
    9010: tab_strip3(["#2F2F2F", "#232323", "#2A2A2A"], top_line=ACCENT),
    9011: tab_line("#3E3E3E"),
    9012: tab_line("#2F2F2F"),
    9013: tab_line("#2F2F2F"),
    9014: tab_strip3(["#2F2F2F", "#232323", "#2A2A2A"], width=1),
    9015: tab_strip3(["#2F2F2F", "#232323", "#2A2A2A"], width=1),
    9016: svg(4, 28, f'<rect x="0" y="0" width="4" height="27" fill="#1C1C1C"/>'
                    f'<rect x="0" y="27" width="4" height="1" fill="{ACCENT}"/>\n'),
    9017: tab_close_strip(),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, text in IMAGES.items():
        with open(os.path.join(OUT, f"{number}.svg"), "w", encoding="utf-8") as f:
            f.write(text)
    entries = "\n".join(f"    <file>skin/{n}.svg</file>" for n in sorted(IMAGES))
    with open(os.path.join(ROOT, "resources", "zem_ui.qrc"), "w", encoding="utf-8") as f:
        f.write(f'<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/">\n{entries}\n</qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
