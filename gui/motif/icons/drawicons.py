#!/usr/bin/env python3
"""Draws the graphical client's icon set and writes one 8-bit Windows bitmap
per icon beside this script (<name>.bmp). Shapes are described in units of
the icon's side (0..1) and rasterised at pixel centres with a one-pixel
outline, so every size comes from the same drawing. Pure cyan is the
transparent background; the other colours are the application's palette.
    drawicons.py [output folder]
"""
import math
import os
import struct
import sys

PALETTE = {
    ".": (0, 255, 255),      # background
    "black": (0, 0, 0), "white": (255, 255, 255), "red": (255, 0, 0),
    "green": (0, 255, 0), "blue": (0, 0, 255), "magenta": (255, 0, 255),
    "yellow": (255, 255, 0), "dgrey": (80, 80, 80), "grey": (128, 128, 128),
    "lgrey": (170, 170, 170), "lred": (255, 128, 128), "lgreen": (128, 255, 128),
    "lblue": (128, 128, 255), "lcyan": (128, 255, 255), "lyellow": (255, 255, 128),
    "lmagenta": (255, 128, 255), "dblue": (0, 0, 128),
}
NAMES = list(PALETTE)
GREY_OF = {"black": "black", "dblue": "dgrey", "blue": "dgrey", "red": "dgrey", "magenta": "dgrey",
           "dgrey": "dgrey", "grey": "grey", "green": "grey", "lblue": "grey", "lred": "grey",
           "lmagenta": "grey", "lgrey": "lgrey", "lgreen": "lgrey", "lcyan": "lgrey", "yellow": "lgrey",
           "lyellow": "white", "white": "white", ".": "."}


class Canvas:
    def __init__(self, w, h=None):
        self.w, self.h = w, h or w
        self.px = [["."] * self.w for _ in range(self.h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def shape(self, inside, fill, outline="black"):
        """Fills the pixels whose centre lies inside (unit coordinates);
        those with a neighbour outside take the outline colour."""
        s = float(min(self.w, self.h))
        mask = [[inside((x + 0.5) / s, (y + 0.5) / s) for x in range(self.w)] for y in range(self.h)]
        for y in range(self.h):
            for x in range(self.w):
                if not mask[y][x]:
                    continue
                edge = any(not (0 <= x + dx < self.w and 0 <= y + dy < self.h and mask[y + dy][x + dx])
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                c = outline if edge and outline else fill
                if c:
                    self.px[y][x] = c

    # Shapes in unit coordinates.
    def rect(self, x0, y0, x1, y1, fill, outline="black"):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, fill, outline)

    def ellipse(self, cx, cy, rx, ry, fill, outline="black"):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, fill, outline)

    def ring(self, cx, cy, r, width, fill, outline="black"):
        self.shape(lambda x, y: r - width <= math.hypot(x - cx, y - cy) <= r, fill, outline)

    def poly(self, pts, fill, outline="black"):
        self.shape(lambda x, y: inside_polygon(pts, x, y), fill, outline)

    def line(self, x0, y0, x1, y1, width, fill, outline=None):
        self.shape(lambda x, y: seg_dist(x, y, x0, y0, x1, y1) <= width / 2, fill, outline)

    def polyline(self, pts, width, fill, outline=None):
        self.shape(lambda x, y: min(seg_dist(x, y, *pts[i], *pts[i + 1]) for i in range(len(pts) - 1))
                   <= width / 2, fill, outline)

    def text(self, s, x0, y0, scale, colour):
        """Pixel text in the 5 x 7 font, at pixel position, scaled by an integer."""
        for ch in s:
            rows = FONT.get(ch, FONT[" "])
            for ry, row in enumerate(rows):
                for rx, bit in enumerate(row):
                    if bit == "#":
                        for a in range(scale):
                            for b in range(scale):
                                self.put(x0 + rx * scale + a, y0 + ry * scale + b, colour)
            x0 += 6 * scale

    def shifted(self, dx, dy):
        out = Canvas(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] != ".":
                    out.put(x + dx, y + dy, self.px[y][x])
        return out

    def greyed(self):
        out = Canvas(self.w, self.h)
        out.px = [[GREY_OF[c] for c in row] for row in self.px]
        return out

    def under(self, other):
        """This canvas with other drawn over it."""
        out = Canvas(self.w, self.h)
        out.px = [[o if o != "." else c for c, o in zip(r1, r2)] for r1, r2 in zip(self.px, other.px)]
        return out


def inside_polygon(pts, x, y):
    n, inside = len(pts), False
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            inside = not inside
    return inside


def seg_dist(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - x0 - t * dx, py - y0 - t * dy)


FONT = {
    " ": ["     "] * 7,
    "a": ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    "b": ["#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### "],
    "c": ["     ", "     ", " ### ", "#    ", "#    ", "#   #", " ### "],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    "h": ["#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    "i": ["  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "],
    "k": ["#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # "],
    "l": [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "n": ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    "p": ["     ", "     ", "#### ", "#   #", "#### ", "#    ", "#    "],
    "q": ["     ", " ####", "#   #", "#   #", " ####", "    #", "    #"],
    "r": ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    "t": [" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "],
    "u": ["     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"],
    "v": ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "z": ["     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####"],
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    "?": [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
}


# Symbols, each drawn into a canvas in unit coordinates.
def cylinder(c, x0, y0, x1, y1, fill="lgrey", band="grey"):
    ry = (y1 - y0) * 0.14
    c.rect(x0, y0 + ry, x1, y1 - ry, fill)
    c.ellipse((x0 + x1) / 2, y1 - ry, (x1 - x0) / 2, ry, fill)
    c.rect(x0 + 0.04, y0 + ry, x1 - 0.04, y1 - ry, fill, None)
    c.ellipse((x0 + x1) / 2, y0 + ry, (x1 - x0) / 2, ry, "white")
    c.rect(x1 - 0.22 * (x1 - x0), (y0 + y1) / 2, x1 - 0.1 * (x1 - x0), (y0 + y1) / 2 + 0.06, band, None)


def document(c, x0=0.18, y0=0.06, x1=0.82, y1=0.94, fill="white", lines=True):
    f = (x1 - x0) * 0.32
    c.poly([(x0, y0), (x1 - f, y0), (x1, y0 + f), (x1, y1), (x0, y1)], fill)
    c.poly([(x1 - f, y0), (x1 - f, y0 + f), (x1, y0 + f)], "lgrey")
    if lines:
        y = y0 + f + 0.08
        while y < y1 - 0.1:
            c.line(x0 + 0.1, y, x1 - 0.1, y, 0.04, "grey")
            y += 0.12


def folder(c, x0=0.06, y0=0.18, x1=0.94, y1=0.86, fill="yellow", open_=False):
    c.poly([(x0, y0), (x0 + 0.3, y0), (x0 + 0.38, y0 + 0.1), (x1, y0 + 0.1), (x1, y1), (x0, y1)], fill)
    if open_:
        c.poly([(x0 + 0.14, y0 + 0.3), (x1 + 0.02, y0 + 0.3), (x1 - 0.12, y1), (x0, y1)], "lyellow")


def monitor(c, x0=0.08, y0=0.08, x1=0.92, y1=0.7, screen="lblue"):
    c.rect(x0, y0, x1, y1, "lgrey")
    c.rect(x0 + 0.1, y0 + 0.1, x1 - 0.1, y1 - 0.1, screen)
    cx = (x0 + x1) / 2
    c.rect(cx - 0.08, y1, cx + 0.08, y1 + 0.12, "grey")
    c.rect(cx - 0.3, y1 + 0.12, cx + 0.3, y1 + 0.2, "lgrey")


def globe(c, cx=0.5, cy=0.5, r=0.42):
    c.ellipse(cx, cy, r, r, "lblue")
    c.shape(lambda x, y: math.hypot(x - cx, y - cy) <= r and (abs(x - cx) < 0.025 or abs(y - cy) < 0.025
            or abs(math.hypot((x - cx) * 2.2, y - cy) - r) < 0.04), "dblue", None)


def arrow(c, direction, cx, cy, size, fill="green"):
    """A thick arrow pointing 'down', 'up', 'left' or 'right'."""
    s, h = size, size / 2
    pts = [(-0.22 * s, -h), (0.22 * s, -h), (0.22 * s, 0), (0.48 * s, 0), (0, h), (-0.48 * s, 0), (-0.22 * s, 0)]
    rot = {"down": (1, 0, 0, 1), "up": (1, 0, 0, -1), "right": (0, -1, 1, 0), "left": (0, 1, -1, 0)}[direction]
    a, b, cc, d = rot
    c.poly([(cx + a * x + b * y, cy + cc * x + d * y) for x, y in pts], fill)


def check(c, x0=0.2, y0=0.5, colour="green", w=0.16):
    c.polyline([(x0, y0), (x0 + 0.2, y0 + 0.22), (x0 + 0.62, y0 - 0.3)], w, colour, "black")


def cross(c, cx=0.5, cy=0.5, r=0.3, colour="red", w=0.16):
    c.line(cx - r, cy - r, cx + r, cy + r, w, colour, "black")
    c.line(cx - r, cy + r, cx + r, cy - r, w, colour, "black")


def magnifier(c, cx=0.42, cy=0.42, r=0.3):
    c.ellipse(cx, cy, r, r, "lcyan")
    c.ring(cx, cy, r, 0.08, "dgrey")
    c.line(cx + r * 0.72, cy + r * 0.72, 0.9, 0.9, 0.16, "dgrey", "black")


def key(c, colour="yellow"):
    c.ring(0.3, 0.35, 0.22, 0.12, colour)
    c.poly([(0.42, 0.5), (0.5, 0.42), (0.92, 0.84), (0.84, 0.92)], colour)
    c.poly([(0.66, 0.74), (0.74, 0.66), (0.84, 0.76), (0.76, 0.84)], colour)


def clock(c, cx=0.5, cy=0.5, r=0.42):
    c.ellipse(cx, cy, r, r, "white")
    c.ring(cx, cy, r, 0.07, "dblue")
    c.line(cx, cy, cx, cy - r * 0.7, 0.07, "black")
    c.line(cx, cy, cx + r * 0.5, cy + r * 0.2, 0.07, "black")


def info(c, cx=0.5, cy=0.5, r=0.44):
    c.ellipse(cx, cy, r, r, "blue")
    c.rect(cx - 0.06, cy - 0.08, cx + 0.06, cy + 0.28, "white", None)
    c.ellipse(cx, cy - 0.22, 0.07, 0.07, "white", None)


def bubble(c, fill="lyellow"):
    c.poly([(0.06, 0.08), (0.94, 0.08), (0.94, 0.68), (0.46, 0.68), (0.22, 0.92), (0.26, 0.68), (0.06, 0.68)], fill)


def carton(c, x0=0.1, y0=0.3, x1=0.9, y1=0.9, fill="lyellow", lid="yellow"):
    c.rect(x0, y0, x1, y1, fill)
    c.rect(x0 - 0.04, y0 - 0.12, x1 + 0.04, y0 + 0.04, lid)
    c.rect((x0 + x1) / 2 - 0.12, y0 + 0.1, (x0 + x1) / 2 + 0.12, y0 + 0.18, "grey")


def funnel(c, colour="lblue"):
    c.poly([(0.1, 0.12), (0.9, 0.12), (0.58, 0.5), (0.58, 0.88), (0.42, 0.78), (0.42, 0.5)], colour)


def sliders(c):
    for i, (y, k) in enumerate(((0.25, 0.65), (0.5, 0.3), (0.75, 0.55))):
        c.line(0.12, y, 0.88, y, 0.06, "dgrey")
        c.rect(k - 0.08, y - 0.1, k + 0.08, y + 0.1, ("red", "green", "blue")[i])


def person(c, colour="lblue"):
    c.ellipse(0.5, 0.3, 0.17, 0.19, "lred")
    c.poly([(0.18, 0.92), (0.24, 0.6), (0.76, 0.6), (0.82, 0.92)], colour)


def traffic(c, lit):
    c.rect(0.3, 0.04, 0.7, 0.96, "dgrey")
    for (y, on, off) in ((0.2, "red", "grey"), (0.5, "yellow", "grey"), (0.8, "green", "grey")):
        c.ellipse(0.5, y, 0.13, 0.12, on if on in lit else off)


def checkbox(c, state):
    c.rect(0.08, 0.08, 0.92, 0.92, "white" if state != "full" else "dblue")
    if state == "all":
        check(c, 0.22, 0.5, "green", 0.2)
    elif state == "part":
        c.rect(0.3, 0.3, 0.7, 0.7, "grey", None)


def lines(c, x0=0.12, y0=0.2, x1=0.88, n=4, colour="dgrey"):
    for i in range(n):
        c.line(x0, y0 + i * 0.2, x1 - (0.25 if i == n - 1 else 0), y0 + i * 0.2, 0.08, colour)


def network(c):
    for (x, y) in ((0.22, 0.25), (0.78, 0.25), (0.5, 0.78)):
        c.line(0.5, 0.45, x, y, 0.06, "dgrey")
    c.ellipse(0.5, 0.45, 0.1, 0.1, "yellow")
    for (x, y) in ((0.22, 0.25), (0.78, 0.25), (0.5, 0.78)):
        c.rect(x - 0.16, y - 0.12, x + 0.16, y + 0.12, "lblue")


# Twelve-pixel icons are drawn pixel by pixel: the outline scheme is too
# coarse at that size.
TINY = {
    "k": "black", "w": "white", "g": "grey", "G": "green", "y": "yellow", "Y": "lyellow",
    "b": "lblue", "B": "dblue", "l": "lgrey", "d": "dgrey", "r": "red", ".": ".",
}
TWELVE = {
    "selecta": ["kkkkkkkkkkkk", "kwwwwwwwwwGk", "kwwwwwwwwGGk", "kwwwwwwwGGwk", "kwGwwwwGGwwk",
                "kwGGwwGGwwwk", "kwwGGGGwwwwk", "kwwwGGwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk",
                "kwwwwwwwwwwk", "kkkkkkkkkkkk"],
    "selectp": ["kkkkkkkkkkkk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwggggggwwk", "kwwggggggwwk",
                "kwwggggggwwk", "kwwggggggwwk", "kwwggggggwwk", "kwwggggggwwk", "kwwwwwwwwwwk",
                "kwwwwwwwwwwk", "kkkkkkkkkkkk"],
    "selectf": ["kkkkkkkkkkkk", "kBBBBBBBBBBk", "kBBBBBBBBBwk", "kBBBBBBBBwwk", "kBwBBBBBwwBk",
                "kBwwBBBwwBBk", "kBBwwBwwBBBk", "kBBBwwwBBBBk", "kBBBBwBBBBBk", "kBBBBBBBBBBk",
                "kBBBBBBBBBBk", "kkkkkkkkkkkk"],
    "selectn": ["kkkkkkkkkkkk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk",
                "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk",
                "kwwwwwwwwwwk", "kkkkkkkkkkkk"],
    "inact12": ["............", "...dddddd...", "..dllllllld.", ".dllllllllld", ".dlldllldlld", ".dllldldllld",
                ".dlllldlllld", ".dllldldllld", ".dlldllldlld", ".dllllllllld", "..dllllllld.", "...dddddd..."],
    "descrip": ["kkkkkkkkk...", "kwwwwwwwkk..", "kwddddwwkwk.", "kwwwwwwwkkkk", "kwdddddddwwk", "kwwwwwwwwwwk",
                "kwdddddddwwk", "kwwwwwwwwwwk", "kwddddddwwwk", "kwwwwwwwwwwk", "kwwwwwwwwwwk", "kkkkkkkkkkkk"],
    "drive": ["............", "............", "............", "kkkkkkkkkkkk", "kllllllllllk", "klllllllllGk",
              "kllllllllllk", "kddddddddddk", "kkkkkkkkkkkk", "............", "............", "............"],
    "file": ["..kkkkkk....", "..kwwwwkk...", "..kwwwwkwk..", "..kwwwwkkkk.", "..kwddddwwk.", "..kwwwwwwwk.",
             "..kwddddwwk.", "..kwwwwwwwk.", "..kwddddwwk.", "..kwwwwwwwk.", "..kwwwwwwwk.", "..kkkkkkkkk."],
    "machine": [".kkkkkkkkkk.", ".kllllllllk.", ".klbbbbbblk.", ".klbbbbbblk.", ".klbbbbbblk.", ".klbbbbbblk.",
                ".kllllllllk.", ".kkkkkkkkkk.", "....kddk....", "..kkkkkkkk..", "..kllllllk..", "..kkkkkkkk.."],
    "network": ["kkkk....kkkk", "kbbk....kbbk", "kkkk....kkkk", "..d......d..", "...d....d...", "....dkkd....",
                "....kyyk....", "....kkkk....", ".....dd.....", ".....dd.....", "....kkkk....", "....kbbk...."],
    "qivfold1": ["............", ".kkkk.......", "kyyyyk......", "kyyyyykkkkkk", "kyyyyyyyyyyk", "kyyyyyyyyyyk",
                 "kyyyyyyyyyyk", "kyyyyyyyyyyk", "kyyyyyyyyyyk", "kyyyyyyyyyyk", "kkkkkkkkkkkk", "............"],
    "qivfold2": ["............", ".kkkk.......", "kyyyyk......", "kyyyyykkkkk.", "kykkkkkkkkkk", "kykYYYYYYYYk",
                 "kykYYYYYYYk.", "kkYYYYYYYYk.", "kkYYYYYYYk..", "kYYYYYYYYk..", "kkkkkkkkkk..", "............"],
}


def tiny(rows):
    c = Canvas(12)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            c.put(x, y, TINY[ch])
    return c


def draw(size, *painters):
    c = Canvas(size)
    for p in painters:
        p(c)
    return c


def backup(c):
    cylinder(c, 0.12, 0.42, 0.88, 0.96)
    arrow(c, "down", 0.5, 0.24, 0.44, "green")


def restore(c):
    cylinder(c, 0.12, 0.42, 0.88, 0.96)
    arrow(c, "up", 0.5, 0.24, 0.44, "blue")


def archive(c):
    carton(c, 0.12, 0.5, 0.88, 0.96)
    arrow(c, "down", 0.5, 0.2, 0.38, "green")


def retrieve(c):
    carton(c, 0.12, 0.5, 0.88, 0.96)
    arrow(c, "up", 0.5, 0.2, 0.38, "blue")


def start(c):
    monitor(c, 0.06, 0.06, 0.94, 0.66, "lgreen")
    c.poly([(0.38, 0.18), (0.38, 0.54), (0.66, 0.36)], "green")


def pressed(painter):
    def paint(c):
        c.rect(0.0, 0.0, 1.0, 1.0, "lgrey", "dgrey")
        inner = draw(c.w, painter).shifted(1, 1)
        c.px = c.under(inner).px
    return paint


def framed(painter):
    def paint(c):
        c.rect(0.02, 0.02, 0.98, 0.98, "lyellow", "dgrey")
        c.px = c.under(draw(c.w, painter)).px
    return paint


def icons():
    out = {name: tiny(rows) for name, rows in TWELVE.items()}
    s = 24
    out.update({
        "tbinfo": draw(s, info), "tbmagnif": draw(s, magnifier),
        "tbsel": draw(s, lambda c: checkbox(c, "all")), "tbdesel": draw(s, lambda c: (checkbox(c, "none"), cross(c, 0.5, 0.5, 0.22, "red", 0.14))),
        "tbactiv": draw(s, lambda c: (c.ellipse(0.5, 0.5, 0.4, 0.4, "lgreen"), check(c))),
        "tbinact": draw(s, lambda c: (c.ellipse(0.5, 0.5, 0.4, 0.4, "lgrey"), cross(c, 0.5, 0.5, 0.2, "grey", 0.14))),
        "activ24": draw(s, lambda c: (document(c), check(c, 0.3, 0.62))),
        "point24": draw(s, clock), "option24": draw(s, sliders),
        "inact24": draw(s, lambda c: (document(c, fill="lgrey"), cross(c, 0.56, 0.6, 0.2, "grey", 0.14))),
        "rest24": draw(s, restore), "arch24": draw(s, archive),
        "adel24": draw(s, lambda c: (carton(c, 0.1, 0.42, 0.9, 0.94), cross(c, 0.5, 0.3, 0.22, "red", 0.16))),
        "bkup24": draw(s, backup),
        "est24": draw(s, lambda c: (document(c, lines=False), c.line(0.32, 0.5, 0.68, 0.5, 0.08, "dblue"), c.line(0.5, 0.32, 0.5, 0.68, 0.08, "dblue"),
                                    c.line(0.32, 0.8, 0.68, 0.8, 0.08, "dblue"))),
        "ret24": draw(s, retrieve),
        "filton24": draw(s, funnel),
        "fltoff24": draw(s, lambda c: (funnel(c, "lgrey"), cross(c, 0.66, 0.7, 0.2, "red", 0.14))),
    })
    s = 32
    out.update({
        "password": draw(s, key), "passold": draw(s, lambda c: (key(c, "lgrey"), clock(c, 0.74, 0.26, 0.22))),
        "option32": draw(s, sliders),
        "filedel": draw(s, lambda c: (document(c), cross(c, 0.6, 0.64, 0.22, "red", 0.14))),
        "rdest": draw(s, lambda c: (folder(c, 0.04, 0.34, 0.96, 0.94), arrow(c, "down", 0.5, 0.2, 0.36, "blue"))),
        "uview32": draw(s, person),
        "plcyinf": draw(s, lambda c: (document(c), info(c, 0.66, 0.7, 0.24))),
        "info32": draw(s, info), "search": draw(s, magnifier),
        "alist": draw(s, lambda c: (document(c), c.ring(0.66, 0.66, 0.16, 0.08, "yellow"),
                                    c.line(0.54, 0.78, 0.42, 0.9, 0.1, "yellow", "black"))),
        "coninfo": draw(s, lambda c: (network(c), info(c, 0.8, 0.8, 0.18))),
        "prompt": draw(s, lambda c: (bubble(c), c.text("?", 11, 4, 2, "dblue"))),
        "rrest": draw(s, lambda c: (cylinder(c, 0.12, 0.46, 0.88, 0.96), c.ring(0.5, 0.26, 0.2, 0.08, "blue"),
                                    c.poly([(0.66, 0.02), (0.8, 0.2), (0.6, 0.24)], "blue"))),
        "descrp32": draw(s, lambda c: (document(c, 0.1, 0.06, 0.9, 0.94),)),
        "drive32": draw(s, lambda c: cylinder(c, 0.1, 0.18, 0.9, 0.82)),
        "file32": draw(s, document), "machin32": draw(s, monitor), "netwrk32": draw(s, network),
        "fexist": draw(s, lambda c: (document(c, 0.06, 0.04, 0.6, 0.7), document(c, 0.4, 0.3, 0.94, 0.96),
                                     c.rect(0.63, 0.42, 0.71, 0.72, "red", None), c.rect(0.63, 0.78, 0.71, 0.86, "red", None))),
        "qivfld32": draw(s, folder),
        "lightneu": draw(s, lambda c: traffic(c, ())), "lightrcv": draw(s, lambda c: traffic(c, ("green",))),
        "lightsnd": draw(s, lambda c: traffic(c, ("yellow",))), "point32": draw(s, clock),
    })
    s = 40
    for base, painter in (("bkup", backup), ("rest", restore), ("arch", archive), ("ret", retrieve)):
        out[base] = draw(s, painter)
        out[base + "p"] = draw(s, pressed(painter))
        out[base + "x"] = draw(s, painter).greyed()
    out["start"] = draw(s, start)
    out["startp"] = draw(s, pressed(start))
    for name, painter in (("archive", archive), ("backup", backup), ("retriev", retrieve), ("restore", restore),
                          ("startup", start)):
        out[name] = draw(s, framed(painter))
        xname = {"retriev": "retrievx"}.get(name, name + "x")
        out[xname] = draw(s, framed(painter)).greyed()
    out["bkarch"] = draw(48, lambda c: (cylinder(c, 0.04, 0.44, 0.56, 0.96), carton(c, 0.5, 0.6, 0.96, 0.96),
                                        arrow(c, "down", 0.3, 0.2, 0.36, "green"), arrow(c, "down", 0.73, 0.3, 0.3, "green")))
    out["qivsplsh"] = splash()
    return out


def splash():
    c = Canvas(412, 90)
    for y in range(90):
        for x in range(412):
            c.px[y][x] = "dblue" if y < 60 else "lblue"
    for y in range(58, 62):
        for x in range(412):
            c.px[y][x] = "yellow"
    c.text("zqv", 24, 8, 6, "white")
    c.text("backup-archive client", 150, 26, 2, "lyellow")
    icon = draw(48, lambda c: (cylinder(c, 0.04, 0.44, 0.56, 0.96), carton(c, 0.5, 0.6, 0.96, 0.96),
                               arrow(c, "down", 0.3, 0.2, 0.36, "green"), arrow(c, "down", 0.73, 0.3, 0.3, "green")))
    for y in range(48):
        for x in range(48):
            if icon.px[y][x] != ".":
                c.px[y + 38][x + 350] = icon.px[y][x]
    return c


def write_bmp(path, canvas):
    """An uncompressed 8-bit bitmap with a 40-byte header and our palette."""
    w, h = canvas.w, canvas.h
    stride = (w + 3) & ~3
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE.values())
    offset = 14 + 40 + len(pal)
    rows = b""
    for y in range(h - 1, -1, -1):
        row = bytes(NAMES.index(ch) for ch in canvas.px[y])
        rows += row + b"\0" * (stride - w)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info_ = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, len(PALETTE), 0)
    with open(path, "wb") as f:
        f.write(head + info_ + pal + rows)


def main():
    folder_out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, canvas in sorted(icons().items()):
        write_bmp(os.path.join(folder_out, name + ".bmp"), canvas)


if __name__ == "__main__":
    main()
