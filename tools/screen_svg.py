#!/usr/bin/env python3
"""Renders a terminal screen captured by `tmux capture-pane -p -e -N` as SVG.

Each cell keeps its character, foreground, background and bold state; runs of
cells with the same colours become one <text> element over one background
<rect>, so the picture is text a reader can search and a diff can read.
Usage: screen_svg.py CAPTURE TITLE > picture.svg
"""
import html
import sys

COLUMNS, ROWS = 80, 25
CELL_W, CELL_H = 9, 18
# The xterm palette for the 16 standard colours, then the 256-colour cube.
BASE = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
        "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]
DEFAULT_FG, DEFAULT_BG = "e5e5e5", "000000"


def palette(n):
    if n < 16:
        return BASE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "%02x%02x%02x" % (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    grey = 8 + (n - 232) * 10
    return "%02x%02x%02x" % (grey, grey, grey)


def parse_row(line):
    """The cells of one captured row: (char, fg, bg, bold), fg/bg None for default."""
    cells, fg, bg, bold, reverse = [], None, None, False, False
    i = 0
    while i < len(line):
        if line[i] == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
            j = i + 2
            while j < len(line) and not line[j].isalpha():
                j += 1
            params, final = line[i + 2:j], line[j:j + 1]
            i = j + 1
            if final != "m":
                continue
            codes = [int(c) if c else 0 for c in params.split(";")] if params else [0]
            k = 0
            while k < len(codes):
                c = codes[k]
                if c == 0:
                    fg, bg, bold, reverse = None, None, False, False
                elif c == 1:
                    bold = True
                elif c == 22:
                    bold = False
                elif c == 7:
                    reverse = True
                elif c == 27:
                    reverse = False
                elif 30 <= c <= 37:
                    fg = c - 30
                elif c == 39:
                    fg = None
                elif 40 <= c <= 47:
                    bg = c - 40
                elif c == 49:
                    bg = None
                elif 90 <= c <= 97:
                    fg = c - 90 + 8
                elif 100 <= c <= 107:
                    bg = c - 100 + 8
                elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                    if c == 38:
                        fg = codes[k + 2]
                    else:
                        bg = codes[k + 2]
                    k += 2
                k += 1
            continue
        f = palette(fg) if fg is not None else DEFAULT_FG
        b = palette(bg) if bg is not None else DEFAULT_BG
        if reverse:
            f, b = b, f
        cells.append((line[i], f, b, bold))
        i += 1
    cells = cells[:COLUMNS]
    while len(cells) < COLUMNS:
        cells.append((" ", DEFAULT_FG, DEFAULT_BG, False))
    return cells


def render(rows, title):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="DejaVu Sans Mono, Consolas, monospace" font-size="15">'
           % (COLUMNS * CELL_W, ROWS * CELL_H),
           "<title>%s</title>" % html.escape(title)]
    for r, cells in enumerate(rows):
        c = 0
        while c < COLUMNS:
            start, (_, f, b, bold) = c, cells[c]
            while c < COLUMNS and cells[c][1:] == (f, b, bold):
                c += 1
            text = "".join(cell[0] for cell in cells[start:c])
            x, y = start * CELL_W, r * CELL_H
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#%s"/>'
                       % (x, y, (c - start) * CELL_W, CELL_H, b))
            if text.strip():
                weight = ' font-weight="bold"' if bold else ""
                out.append('<text x="%d" y="%d" fill="#%s"%s textLength="%d" '
                           'lengthAdjust="spacingAndGlyphs" xml:space="preserve">%s</text>'
                           % (x, y + CELL_H - 5, f, weight, (c - start) * CELL_W, html.escape(text)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    capture, title = sys.argv[1], sys.argv[2]
    with open(capture, encoding="utf-8") as f:
        lines = f.read().split("\n")[:ROWS]
    while len(lines) < ROWS:
        lines.append("")
    sys.stdout.write(render([parse_row(line) for line in lines], title))


if __name__ == "__main__":
    main()
