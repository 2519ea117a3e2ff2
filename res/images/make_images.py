#!/usr/bin/env python3
"""Draws every picture of bbui's screens and writes them as 24-bit BMP files.

usage: make_images.py <images folder> <logo folder>

One palette for all: deep navy screens, a lighter header band, light-blue
accents, white text and icons. Pictures that sit over the live video (the
transparent status bar, the live-view buttons) use the video colour key
(240, 156, 200) wherever the video is to show through, with hard edges so no
blended pink fringe remains.
"""
import math
import os
import struct
import sys

import cairo

# Palette (r, g, b) in 0..1.
def C(hexrgb):
    return tuple(int(hexrgb[i:i + 2], 16) / 255.0 for i in (0, 2, 4))

BG_TOP, BG_BOTTOM = C("15253D"), C("0A1422")
BAND_TOP, BAND_BOTTOM = C("22406A"), C("172F50")
BAR_TOP, BAR_BOTTOM = C("0E1B2E"), C("08111E")
PANEL_TOP, PANEL_BOTTOM = C("20385A"), C("162942")
PANEL_EDGE = C("4A78A8")
ACCENT, ACCENT_DARK, ACCENT_DEEP = C("4FC3F7"), C("2A8BD0"), C("1B5E96")
WHITE, MUTED, DIM = C("FFFFFF"), C("9FB3C8"), C("5E7189")
GREEN, AMBER, RED = C("3DDC84"), C("FFB020"), C("F0524F")
OUTLINE = C("0B121C")
KEY = (240 / 255.0, 156 / 255.0, 200 / 255.0)
KEY8 = (240, 156, 200)

OUT = "."


# ---------------------------------------------------------------- writing

def write_bmp(surface, name):
    """Writes an RGB24/ARGB32 cairo surface as a bottom-up 24-bit BMP."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = surface.get_data()
    row_size = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        base = y * stride
        for x in range(w):
            b, g, r = data[base + 4 * x], data[base + 4 * x + 1], data[base + 4 * x + 2]
            row += bytes((b, g, r))
        row += b"\0" * (row_size - w * 3)
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + info + pixels)


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    return s, cairo.Context(s)


# ---------------------------------------------------------------- shapes

def rounded(ctx, x, y, w, h, r):
    r = min(r, w / 2.0, h / 2.0)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vgrad(ctx, y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    ctx.set_source(g)


def fill_bg(ctx, w, h, top=BG_TOP, bottom=BG_BOTTOM):
    vgrad(ctx, 0, h, top, bottom)
    ctx.rectangle(0, 0, w, h)
    ctx.fill()


def header_band(ctx, w):
    vgrad(ctx, 0, 55, BAND_TOP, BAND_BOTTOM)
    ctx.rectangle(0, 0, w, 55)
    ctx.fill()
    ctx.set_source_rgb(*ACCENT_DARK)
    ctx.rectangle(0, 53, w, 2)
    ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.rectangle(0, 0, w, 1)
    ctx.fill()


def panel(ctx, x, y, w, h, r=10, pressed=False, edge=PANEL_EDGE):
    rounded(ctx, x + 0.5, y + 0.5, w - 1, h - 1, r)
    if pressed:
        vgrad(ctx, y, y + h, ACCENT_DARK, ACCENT_DEEP)
    else:
        vgrad(ctx, y, y + h, PANEL_TOP, PANEL_BOTTOM)
    ctx.fill_preserve()
    ctx.set_line_width(1.5)
    ctx.set_source_rgb(*(ACCENT if pressed else edge))
    ctx.stroke()


def text(ctx, s, x, y, size, colour=WHITE, bold=False, anchor="center", face="Noto Sans CJK JP"):
    ctx.select_font_face(face, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(s)
    if anchor == "center":
        px = x - ext.width / 2 - ext.x_bearing
    elif anchor == "left":
        px = x - ext.x_bearing
    else:
        px = x - ext.width - ext.x_bearing
    ctx.move_to(px, y)
    ctx.set_source_rgb(*colour)
    ctx.show_text(s)


# ---------------------------------------------------------------- icons
# Each icon draws centred at (cx, cy) within a square of side s, in the
# current source colour, with strokes of width lw.

def stroke(ctx, lw):
    ctx.set_line_width(lw)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()



def icon_parking_p(c, cx, cy, size, radius, line, font):
    """A "P" in a rounded square of `size` centred on (cx, cy)."""
    rounded(c, cx - size / 2, cy - size / 2, size, size, radius)
    c.set_line_width(line)
    c.stroke()
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    c.set_font_size(font)
    e = c.text_extents("P")
    c.move_to(cx - e.width / 2 - e.x_bearing, cy + e.height / 2)
    c.show_text("P")

def icon_camera(ctx, cx, cy, s, lw):
    w, h = s * 0.78, s * 0.52
    rounded(ctx, cx - w / 2, cy - h / 2 + s * 0.05, w, h, s * 0.08)
    stroke(ctx, lw)
    ctx.arc(cx, cy + s * 0.05, s * 0.15, 0, 2 * math.pi)
    stroke(ctx, lw)
    ctx.move_to(cx - w * 0.22, cy - h / 2 + s * 0.05)
    ctx.line_to(cx - w * 0.14, cy - h / 2 - s * 0.06)
    ctx.line_to(cx + w * 0.14, cy - h / 2 - s * 0.06)
    ctx.line_to(cx + w * 0.22, cy - h / 2 + s * 0.05)
    stroke(ctx, lw)


def icon_play_triangle(ctx, cx, cy, s):
    ctx.move_to(cx - s * 0.3, cy - s * 0.36)
    ctx.line_to(cx + s * 0.38, cy)
    ctx.line_to(cx - s * 0.3, cy + s * 0.36)
    ctx.close_path()
    ctx.fill()


def icon_film(ctx, cx, cy, s, lw):
    w, h = s * 0.84, s * 0.64
    rounded(ctx, cx - w / 2, cy - h / 2, w, h, s * 0.07)
    stroke(ctx, lw)
    icon_play_triangle(ctx, cx + s * 0.02, cy, s * 0.38)


def icon_shield(ctx, cx, cy, s, lw):
    ctx.move_to(cx, cy - s * 0.44)
    ctx.curve_to(cx + s * 0.2, cy - s * 0.32, cx + s * 0.3, cy - s * 0.32, cx + s * 0.36, cy - s * 0.32)
    ctx.curve_to(cx + s * 0.36, cy + s * 0.08, cx + s * 0.24, cy + s * 0.3, cx, cy + s * 0.44)
    ctx.curve_to(cx - s * 0.24, cy + s * 0.3, cx - s * 0.36, cy + s * 0.08, cx - s * 0.36, cy - s * 0.32)
    ctx.curve_to(cx - s * 0.3, cy - s * 0.32, cx - s * 0.2, cy - s * 0.32, cx, cy - s * 0.44)
    ctx.close_path()
    stroke(ctx, lw)
    ctx.move_to(cx - s * 0.14, cy)
    ctx.line_to(cx - s * 0.03, cy + s * 0.12)
    ctx.line_to(cx + s * 0.17, cy - s * 0.12)
    stroke(ctx, lw)


def icon_speaker(ctx, cx, cy, s, lw, waves=2, muted=False):
    x0 = cx - s * 0.38
    ctx.move_to(x0, cy - s * 0.13)
    ctx.line_to(x0 + s * 0.16, cy - s * 0.13)
    ctx.line_to(x0 + s * 0.36, cy - s * 0.32)
    ctx.line_to(x0 + s * 0.36, cy + s * 0.32)
    ctx.line_to(x0 + s * 0.16, cy + s * 0.13)
    ctx.line_to(x0, cy + s * 0.13)
    ctx.close_path()
    ctx.fill()
    if muted:
        ctx.move_to(cx + s * 0.1, cy - s * 0.14)
        ctx.line_to(cx + s * 0.38, cy + s * 0.14)
        ctx.move_to(cx + s * 0.38, cy - s * 0.14)
        ctx.line_to(cx + s * 0.1, cy + s * 0.14)
        stroke(ctx, lw)
        return
    for i in range(waves):
        r = s * (0.16 + 0.14 * i)
        ctx.arc(x0 + s * 0.36, cy, r, -math.pi / 4, math.pi / 4)
        stroke(ctx, lw)


def icon_gsensor(ctx, cx, cy, s, lw):
    # A car seen from above with impact waves on both sides.
    w, h = s * 0.34, s * 0.62
    rounded(ctx, cx - w / 2, cy - h / 2, w, h, s * 0.1)
    stroke(ctx, lw)
    ctx.move_to(cx - w / 2 + lw, cy - h * 0.16)
    ctx.line_to(cx + w / 2 - lw, cy - h * 0.16)
    stroke(ctx, lw)
    for side in (-1, 1):
        for i in range(2):
            r = s * (0.28 + 0.12 * i)
            a0 = math.pi - math.pi / 5 if side < 0 else -math.pi / 5
            ctx.arc(cx, cy, r, a0, a0 + 2 * math.pi / 5)
            stroke(ctx, lw)


def icon_gear(ctx, cx, cy, s, lw):
    teeth, ro, ri = 8, s * 0.42, s * 0.31
    for i in range(teeth * 2):
        a0 = i * math.pi / teeth
        r = ro if i % 2 == 0 else ri
        a_start, a_end = a0 - math.pi / teeth / 2 + 0.08, a0 + math.pi / teeth / 2 - 0.08
        if i == 0:
            ctx.move_to(cx + r * math.cos(a_start), cy + r * math.sin(a_start))
        ctx.line_to(cx + r * math.cos(a_start), cy + r * math.sin(a_start))
        ctx.line_to(cx + r * math.cos(a_end), cy + r * math.sin(a_end))
    ctx.close_path()
    stroke(ctx, lw)
    ctx.arc(cx, cy, s * 0.13, 0, 2 * math.pi)
    stroke(ctx, lw)


def icon_thermometer(ctx, cx, cy, s, lw):
    ctx.arc(cx, cy + s * 0.24, s * 0.14, -math.pi * 0.3, math.pi * 1.3)
    ctx.line_to(cx - s * 0.07, cy - s * 0.32)
    ctx.arc(cx, cy - s * 0.32, s * 0.07, math.pi, 0)
    ctx.close_path()
    stroke(ctx, lw)
    ctx.arc(cx, cy + s * 0.24, s * 0.07, 0, 2 * math.pi)
    ctx.fill()
    ctx.rectangle(cx - s * 0.025, cy - s * 0.15, s * 0.05, s * 0.36)
    ctx.fill()
    for i in range(3):
        y = cy - s * 0.28 + i * s * 0.12
        ctx.move_to(cx + s * 0.14, y)
        ctx.line_to(cx + s * 0.24, y)
        stroke(ctx, lw * 0.7)


def icon_battery(ctx, cx, cy, s, lw, bolt=True):
    w, h = s * 0.72, s * 0.42
    rounded(ctx, cx - w / 2, cy - h / 2, w, h, s * 0.06)
    stroke(ctx, lw)
    ctx.rectangle(cx - w * 0.3, cy - h / 2 - s * 0.07, s * 0.1, s * 0.07)
    ctx.rectangle(cx + w * 0.3 - s * 0.1, cy - h / 2 - s * 0.07, s * 0.1, s * 0.07)
    ctx.fill()
    if bolt:
        ctx.move_to(cx + s * 0.03, cy - h * 0.38)
        ctx.line_to(cx - s * 0.09, cy + h * 0.05)
        ctx.line_to(cx + s * 0.01, cy + h * 0.05)
        ctx.line_to(cx - s * 0.03, cy + h * 0.38)
        ctx.line_to(cx + s * 0.09, cy - h * 0.05)
        ctx.line_to(cx - s * 0.01, cy - h * 0.05)
        ctx.close_path()
        ctx.fill()


def icon_mic(ctx, cx, cy, s, lw, muted=False):
    w = s * 0.24
    rounded(ctx, cx - w / 2, cy - s * 0.42, w, s * 0.5, w / 2)
    ctx.fill()
    ctx.arc(cx, cy - s * 0.06, s * 0.24, 0, math.pi)
    stroke(ctx, lw)
    ctx.move_to(cx, cy + s * 0.18)
    ctx.line_to(cx, cy + s * 0.34)
    ctx.move_to(cx - s * 0.14, cy + s * 0.36)
    ctx.line_to(cx + s * 0.14, cy + s * 0.36)
    stroke(ctx, lw)
    if muted:
        ctx.move_to(cx - s * 0.36, cy - s * 0.4)
        ctx.line_to(cx + s * 0.36, cy + s * 0.4)
        stroke(ctx, lw * 1.2)


def icon_sd(ctx, cx, cy, s, lw, filled=True):
    w, h = s * 0.56, s * 0.74
    x0, y0 = cx - w / 2, cy - h / 2
    ctx.move_to(x0 + w * 0.32, y0)
    ctx.line_to(x0 + w, y0)
    ctx.line_to(x0 + w, y0 + h)
    ctx.line_to(x0, y0 + h)
    ctx.line_to(x0, y0 + h * 0.26)
    ctx.close_path()
    if filled:
        ctx.fill()
    else:
        stroke(ctx, lw)


def icon_pin(ctx, cx, cy, s, lw):
    r = s * 0.24
    ctx.arc(cx, cy - s * 0.1, r, math.pi * 0.85, math.pi * 0.15)
    ctx.line_to(cx, cy + s * 0.42)
    ctx.close_path()
    ctx.fill()


def icon_parking(ctx, cx, cy, s, lw):
    rounded(ctx, cx - s * 0.4, cy - s * 0.4, s * 0.8, s * 0.8, s * 0.14)
    ctx.fill()


def icon_moon(ctx, cx, cy, s):
    ctx.arc(cx, cy, s * 0.36, 0, 2 * math.pi)
    ctx.new_sub_path()
    ctx.arc_negative(cx + s * 0.16, cy - s * 0.12, s * 0.3, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def icon_grid(ctx, cx, cy, s, lw):
    q = s * 0.3
    for dx in (-1, 1):
        for dy in (-1, 1):
            rounded(ctx, cx + dx * q * 0.6 - q / 2, cy + dy * q * 0.6 - q / 2, q * 0.86, q * 0.86, q * 0.18)
            ctx.fill()


def chevron(ctx, cx, cy, s, lw, direction):
    d = {"left": (-1, 0), "right": (1, 0), "up": (0, -1), "down": (0, 1)}[direction]
    a = s * 0.22
    if d[1] == 0:
        ctx.move_to(cx - d[0] * a * 0.5, cy - a)
        ctx.line_to(cx + d[0] * a * 0.5, cy)
        ctx.line_to(cx - d[0] * a * 0.5, cy + a)
    else:
        ctx.move_to(cx - a, cy - d[1] * a * 0.5)
        ctx.line_to(cx, cy + d[1] * a * 0.5)
        ctx.line_to(cx + a, cy - d[1] * a * 0.5)
    stroke(ctx, lw)


def icon_check(ctx, cx, cy, s, lw):
    ctx.move_to(cx - s * 0.28, cy)
    ctx.line_to(cx - s * 0.08, cy + s * 0.2)
    ctx.line_to(cx + s * 0.3, cy - s * 0.2)
    stroke(ctx, lw)


def icon_home(ctx, cx, cy, s, lw):
    ctx.move_to(cx - s * 0.36, cy - s * 0.02)
    ctx.line_to(cx, cy - s * 0.36)
    ctx.line_to(cx + s * 0.36, cy - s * 0.02)
    stroke(ctx, lw)
    ctx.move_to(cx - s * 0.24, cy - s * 0.1)
    ctx.line_to(cx - s * 0.24, cy + s * 0.32)
    ctx.line_to(cx + s * 0.24, cy + s * 0.32)
    ctx.line_to(cx + s * 0.24, cy - s * 0.1)
    stroke(ctx, lw)


def icon_list(ctx, cx, cy, s, lw):
    for i in range(3):
        y = cy - s * 0.22 + i * s * 0.22
        ctx.arc(cx - s * 0.28, y, lw * 0.8, 0, 2 * math.pi)
        ctx.fill()
        ctx.move_to(cx - s * 0.14, y)
        ctx.line_to(cx + s * 0.32, y)
        stroke(ctx, lw)


def icon_skip(ctx, cx, cy, s, forward):
    sign = 1 if forward else -1
    for i in range(2):
        x = cx + sign * (i * s * 0.28 - s * 0.14)
        ctx.move_to(x - sign * s * 0.16, cy - s * 0.24)
        ctx.line_to(x + sign * s * 0.16, cy)
        ctx.line_to(x - sign * s * 0.16, cy + s * 0.24)
        ctx.close_path()
        ctx.fill()
    ctx.rectangle(cx + sign * s * 0.3 - s * 0.04, cy - s * 0.24, s * 0.08, s * 0.48)
    ctx.fill()


def icon_pause(ctx, cx, cy, s):
    for dx in (-1, 1):
        rounded(ctx, cx + dx * s * 0.13 - s * 0.07, cy - s * 0.26, s * 0.14, s * 0.52, s * 0.03)
        ctx.fill()


def icon_minus_plus(ctx, cx, cy, s, lw, plus):
    ctx.move_to(cx - s * 0.24, cy)
    ctx.line_to(cx + s * 0.24, cy)
    if plus:
        ctx.move_to(cx, cy - s * 0.24)
        ctx.line_to(cx, cy + s * 0.24)
    stroke(ctx, lw)


# ---------------------------------------------------------------- key masks

def on_key(w, h, draw, threshold=0.5, under=PANEL_BOTTOM):
    """A picture for use over the video: `draw(ctx)` paints on a transparent
    canvas; where it left less than `threshold` coverage the result is the
    colour key exactly, elsewhere the painting over `under`."""
    art = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    draw(cairo.Context(art))
    art.flush()
    out, ctx = surface(w, h)
    ctx.set_source_rgb(*under)
    ctx.paint()
    ctx.set_source_surface(art)
    ctx.paint()
    out.flush()
    a_data, o_data = art.get_data(), out.get_data()
    for y in range(h):
        for x in range(w):
            i = y * art.get_stride() + 4 * x
            if a_data[i + 3] < threshold * 255:
                j = y * out.get_stride() + 4 * x
                o_data[j], o_data[j + 1], o_data[j + 2] = KEY8[2], KEY8[1], KEY8[0]
    out.mark_dirty()
    return out


def outlined(draw_glyph, w, h, colour):
    """Draw a glyph in `colour` with a dark outline one pixel wide (for
    icons over the video)."""
    def draw(ctx):
        mask = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        m = cairo.Context(mask)
        m.set_source_rgb(1, 1, 1)
        draw_glyph(m)
        mask.flush()
        for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)):
            ctx.set_source_rgb(*OUTLINE)
            ctx.mask_surface(mask, dx, dy)
        ctx.set_source_rgb(*colour)
        ctx.mask_surface(mask, 0, 0)
    return draw


# ---------------------------------------------------------------- pictures

def status_bar_images():
    s, ctx = surface(480, 26)
    fill_bg(ctx, 480, 26, BAR_TOP, BAR_BOTTOM)
    ctx.set_source_rgb(*ACCENT_DEEP)
    ctx.rectangle(0, 25, 480, 1)
    ctx.fill()
    write_bmp(s, "in-bg.bmp")
    bar = s
    s, ctx = surface(480, 26)
    ctx.set_source_rgb(*KEY)
    ctx.paint()
    write_bmp(s, "in-bg-1.bmp")

    def glyphs(w):
        cx, cy, sz = w / 2.0, 10.0, 19.0
        return {
            "p": (lambda c: parking_glyph(c, cx, cy, sz), ACCENT),
            "gps": (lambda c: icon_pin(c, cx, cy + 0.5, sz, 2), GREEN),
            "back": (lambda c: icon_camera(c, cx, cy, sz, 1.8), WHITE),
            "sd-on": (lambda c: icon_sd(c, cx, cy, sz, 1.6, True), WHITE),
            "sd-off": (lambda c: sd_off_glyph(c, cx, cy, sz), RED),
            "m-on": (lambda c: icon_mic(c, cx, cy, sz, 1.8), WHITE),
            "m-off": (lambda c: icon_mic(c, cx, cy, sz, 1.8, True), MUTED),
        }

    def parking_glyph(c, cx, cy, sz):
        icon_parking(c, cx, cy, sz, 2)
        c.set_operator(cairo.OPERATOR_CLEAR)
        c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        c.set_font_size(13)
        e = c.text_extents("P")
        c.move_to(cx - e.width / 2 - e.x_bearing, cy + e.height / 2)
        c.show_text("P")
        c.set_operator(cairo.OPERATOR_OVER)

    def sd_off_glyph(c, cx, cy, sz):
        icon_sd(c, cx, cy, sz, 1.6, False)
        c.move_to(cx - sz * 0.38, cy - sz * 0.38)
        c.line_to(cx + sz * 0.38, cy + sz * 0.38)
        stroke(c, 2)

    def write_pair(name_opaque, name_trans, w, draw_glyph, colour, x_on_bar):
        # Opaque: the glyph over the bar's own pixels at its place.
        s, ctx = surface(w, 20)
        ctx.set_source_surface(bar, -x_on_bar, -3)
        ctx.paint()
        ctx.set_source_rgb(*colour)
        draw_glyph(ctx)
        write_bmp(s, name_opaque)
        write_bmp(on_key(w, 20, outlined(draw_glyph, w, 20, colour), 0.4, OUTLINE), name_trans)

    g = glyphs(22)
    write_pair("p-03.bmp", "p-04.bmp", 22, g["p"][0], g["p"][1], 234)
    write_pair("gps-03.bmp", "gps-04.bmp", 22, g["gps"][0], g["gps"][1], 260)
    write_pair("back-03.bmp", "back-04.bmp", 22, g["back"][0], g["back"][1], 286)
    write_pair("sd-03.bmp", "sd-04.bmp", 22, g["sd-on"][0], g["sd-on"][1], 312)
    write_pair("sd-01.bmp", "sd-02.bmp", 22, g["sd-off"][0], g["sd-off"][1], 312)
    write_pair("m-03.bmp", "m-04.bmp", 22, g["m-on"][0], g["m-on"][1], 338)
    write_pair("m-01.bmp", "m-02.bmp", 22, g["m-off"][0], g["m-off"][1], 338)

    def volume_glyph(level):
        def draw(c):
            icon_speaker(c, 8, 10, 17, 1.6, waves=0, muted=(level == 0))
            if level == 0:
                return
            for i in range(5):
                h = 4 + i * 3
                x = 13 + i * 3
                c.rectangle(x, 18 - h, 2, h)
                if i < level:
                    c.fill()
                else:
                    c.save()
                    c.set_source_rgba(0.6, 0.7, 0.8, 0.35)
                    c.fill()
                    c.restore()
        return draw

    write_pair("s-01.bmp", "s-02.bmp", 28, volume_glyph(0), MUTED, 364)
    for level in range(1, 6):
        write_pair("v-%d-1.bmp" % level, "v-%d-2.bmp" % level, 28, volume_glyph(level), WHITE, 364)


def screen_backgrounds():
    s, ctx = surface(480, 294)
    fill_bg(ctx, 480, 294)
    header_band(ctx, 480)
    write_bmp(s, "bg.bmp")
    base = s

    s, ctx = surface(480, 294)
    fill_bg(ctx, 480, 294)
    write_bmp(s, "bg_menu.bmp")

    s, ctx = surface(480, 294)
    ctx.set_source_surface(base)
    ctx.paint()
    panel(ctx, 30, 80, 420, 186, 14)
    ctx.set_source_rgba(*MUTED, 0.9)
    for x in (116, 182, 385):  # the separators between the value columns
        pass
    write_bmp(s, "bg_time.bmp")

    s, ctx = surface(428, 239)
    fill_bg(ctx, 428, 239, C("122036"), C("0C172A"))
    ctx.set_source_rgba(*PANEL_EDGE, 0.35)
    for i in range(1, 6):
        y = 4 + 42 * i - 0.5
        ctx.move_to(14, y)
        ctx.line_to(414, y)
    ctx.set_line_width(1)
    ctx.stroke()
    write_bmp(s, "bg_list.bmp")

    for name in ("head_1btn.bmp", "head_2btn.bmp"):
        s, ctx = surface(294, 55)
        ctx.set_source_surface(base, -93, 0)
        ctx.paint()
        g = cairo.RadialGradient(147, 27, 10, 147, 27, 160)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.10)
        g.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        ctx.set_source(g)
        ctx.rectangle(0, 0, 294, 53)
        ctx.fill()
        write_bmp(s, name)

    for pressed in (False, True):
        for name, icon in (("head_l_back", "back"), ("head_right", "check")):
            s, ctx = surface(93, 55)
            ctx.set_source_surface(base, -(0 if icon == "back" else 387), 0)
            ctx.paint()
            rounded(ctx, 8.5, 7.5, 76, 40, 9)
            if pressed:
                vgrad(ctx, 7, 48, ACCENT_DARK, ACCENT_DEEP)
            else:
                ctx.set_source_rgba(1, 1, 1, 0.08)
            ctx.fill_preserve()
            ctx.set_source_rgb(*(ACCENT if pressed else PANEL_EDGE))
            ctx.set_line_width(1.5)
            ctx.stroke()
            ctx.set_source_rgb(*WHITE)
            if icon == "back":
                chevron(ctx, 46, 27, 40, 3.2, "left")
            else:
                icon_check(ctx, 46, 27, 40, 3.2)
            write_bmp(s, name + ("_p.bmp" if pressed else ".bmp"))

    s, ctx = surface(480, 320)
    ctx.set_source_rgb(0.02, 0.03, 0.05)
    ctx.paint()
    ctx.set_source_rgb(*MUTED)
    icon_moon(ctx, 240, 100, 70)
    write_bmp(s, "5-bg.bmp")


def popups():
    def frame(ctx, w, h, title_band=0):
        # A popup is a rectangular window over any screen: a square outer
        # frame, so no corner of foreign colour shows, with a softened inner edge.
        ctx.set_source_rgb(*ACCENT_DARK)
        ctx.paint()
        rounded(ctx, 2, 2, w - 4, h - 4, 5)
        vgrad(ctx, 0, h, C("243F64"), C("172B47"))
        ctx.fill()
        if title_band:
            ctx.save()
            rounded(ctx, 2, 2, w - 4, h - 4, 5)
            ctx.clip()
            vgrad(ctx, 0, title_band, C("2D5888"), C("1F4470"))
            ctx.rectangle(0, 0, w, title_band)
            ctx.fill()
            ctx.restore()
            ctx.set_source_rgb(*ACCENT_DARK)
            ctx.rectangle(2, title_band - 1, w - 4, 2)
            ctx.fill()

    s, ctx = surface(365, 243)
    frame(ctx, 365, 243)
    ctx.set_source_rgba(*PANEL_EDGE, 0.5)
    ctx.rectangle(24, 160, 317, 1)
    ctx.fill()
    # An information mark above the text.
    ctx.set_source_rgb(*ACCENT)
    ctx.arc(182.5, 44, 20, 0, 2 * math.pi)
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.rectangle(180.5, 40, 4, 15)
    ctx.fill()
    ctx.arc(182.5, 33, 2.6, 0, 2 * math.pi)
    ctx.fill()
    write_bmp(s, "popup_b.bmp")

    s, ctx = surface(365, 243)
    frame(ctx, 365, 243, title_band=42)
    for i, y in enumerate((42, 74, 106, 138)):
        ctx.set_source_rgba(1, 1, 1, 0.05 if i % 2 == 0 else 0.0)
        ctx.rectangle(20, y + 1, 325, 31)
        ctx.fill()
        ctx.set_source_rgba(*PANEL_EDGE, 0.35)
        ctx.rectangle(20, y + 31, 325, 1)
        ctx.fill()
    ctx.set_source_rgba(*PANEL_EDGE, 0.5)
    ctx.rectangle(132, 48, 1, 118)
    ctx.fill()
    write_bmp(s, "popup_enm_2.bmp")

    s, ctx = surface(307, 150)
    frame(ctx, 307, 150)
    write_bmp(s, "popup_s_icon.bmp")

    for pressed in (False, True):
        s, ctx = surface(107, 49)
        ctx.set_source_rgb(*C("1D3453"))
        ctx.paint()
        rounded(ctx, 1.5, 1.5, 104, 46, 10)
        if pressed:
            vgrad(ctx, 0, 49, ACCENT_DEEP, C("123E66"))
        else:
            vgrad(ctx, 0, 49, C("3AA0E8"), ACCENT_DEEP)
        ctx.fill_preserve()
        ctx.set_source_rgb(*(ACCENT if not pressed else ACCENT_DARK))
        ctx.set_line_width(1.2)
        ctx.stroke()
        if not pressed:
            rounded(ctx, 4, 3, 99, 20, 8)
            ctx.set_source_rgba(1, 1, 1, 0.12)
            ctx.fill()
        write_bmp(s, "button_p.bmp" if pressed else "button.bmp")

    for i in range(1, 6):
        s, ctx = surface(54, 7)
        ctx.set_source_rgb(*C("1D3453"))
        ctx.paint()
        for d in range(5):
            x = 3 + d * 10
            lit = (d == i - 1)
            near = abs(d - (i - 1)) == 1
            ctx.set_source_rgb(*(ACCENT if lit else ACCENT_DEEP if near else DIM))
            rounded(ctx, x, 1, 8, 5, 2)
            ctx.fill()
        write_bmp(s, "loading_%d.bmp" % i)


def menu_tiles():
    icons = {
        1: lambda c: icon_camera(c, 75, 52, 62, 3.6),
        2: lambda c: icon_film(c, 75, 52, 62, 3.6),
        3: lambda c: icon_shield(c, 75, 52, 62, 3.6),
        4: lambda c: icon_speaker(c, 79, 52, 62, 3.6, waves=2),
        5: lambda c: icon_gsensor(c, 75, 52, 62, 3.4),
        6: lambda c: icon_gear(c, 75, 52, 62, 3.6),
    }
    for i, draw in icons.items():
        for pressed in (False, True):
            s, ctx = surface(150, 135)
            # The menu background under the tile's corners.
            fill_bg(ctx, 150, 135, BG_TOP, BG_TOP)
            panel(ctx, 0, 0, 150, 135, 14, pressed)
            ctx.set_source_rgb(*(WHITE if pressed else ACCENT))
            draw(ctx)
            write_bmp(s, "menu%d%s.bmp" % (i, "-p" if pressed else ""))


def live_view_buttons():
    glyphs = {
        "dvr_menu": lambda c: icon_grid(c, 20, 22, 22, 2),
        "dvr_park": lambda c: icon_parking_p(c, 20, 22, 22, 5, 2.2, 15),
        "dvr_mic": lambda c: icon_mic(c, 20, 23, 24, 2.2),
        "dvr_off": lambda c: icon_moon(c, 20, 22, 24),
    }

    for name, glyph in glyphs.items():
        for pressed in (False, True):
            def draw(c, glyph=glyph, pressed=pressed):
                rounded(c, 0.5, 0.5, 111, 43, 10)
                c.set_source_rgba(*(ACCENT_DARK if pressed else C("13233A")), 1.0)
                c.fill_preserve()
                c.set_source_rgb(*(ACCENT if pressed else PANEL_EDGE))
                c.set_line_width(1.5)
                c.stroke()
                c.set_source_rgb(*WHITE)
                glyph(c)
            write_bmp(on_key(112, 44, draw), "%s%s.bmp" % (name, "_p" if pressed else ""))

    for name, glyph in (("button_vol_spk", lambda c: icon_speaker(c, 29, 22, 30, 2.4, waves=2)),
                        ("button_vol_down", lambda c: icon_minus_plus(c, 27, 22, 34, 3.4, False)),
                        ("button_vol_up", lambda c: icon_minus_plus(c, 27, 22, 34, 3.4, True))):
        for pressed in (False, True):
            def draw(c, glyph=glyph, pressed=pressed):
                rounded(c, 0.5, 0.5, 53, 43, 10)
                c.set_source_rgb(*(ACCENT_DARK if pressed else C("13233A")))
                c.fill_preserve()
                c.set_source_rgb(*(ACCENT if pressed else PANEL_EDGE))
                c.set_line_width(1.5)
                c.stroke()
                c.set_source_rgb(*WHITE)
                glyph(c)
            write_bmp(on_key(54, 44, draw), "%s%s.bmp" % (name, "_p" if pressed else ""))


def player_buttons():
    def bar_button(w, glyph, pressed, name):
        s, ctx = surface(w, 53)
        vgrad(ctx, 0, 53, C("1A2E4A") if not pressed else ACCENT_DARK, C("0E1A2C") if not pressed else ACCENT_DEEP)
        ctx.paint()
        ctx.set_source_rgba(*PANEL_EDGE, 0.6)
        ctx.rectangle(0, 0, w, 1)
        ctx.fill()
        ctx.rectangle(w - 1, 6, 1, 41)
        ctx.fill()
        ctx.set_source_rgb(*WHITE)
        glyph(ctx)
        write_bmp(s, name + ("_p.bmp" if pressed else ".bmp"))

    glyphs = {
        "button_play_exit": lambda c: icon_list(c, 38, 26, 34, 2.6),
        "button_play_home": lambda c: icon_home(c, 38, 26, 34, 2.6),
        "button_play_back": lambda c: icon_skip(c, 38, 26, 32, False),
        "button_play_fast": lambda c: icon_skip(c, 38, 26, 32, True),
        "button_play_stop": lambda c: icon_pause(c, 38, 26, 34),
        "button_play_play": lambda c: icon_play_triangle(c, 40, 26, 30),
        "button_play_backplay": lambda c: icon_camera(c, 47, 26, 30, 2.4),
    }
    for name, glyph in glyphs.items():
        for pressed in (False, True):
            bar_button(77, glyph, pressed, name)
    for pressed in (False, True):
        bar_button(95, lambda c: None, pressed, "button_play")


def controls():
    def arrow_button(w, h, direction, pressed, name):
        s, ctx = surface(w, h)
        ctx.set_source_rgb(*BG_TOP)
        ctx.paint()
        panel(ctx, 1, 1, w - 2, h - 2, 9, pressed)
        ctx.set_source_rgb(*(WHITE if pressed else ACCENT))
        chevron(ctx, w / 2.0, h / 2.0, min(w, h), 3.4, direction)
        write_bmp(s, name)

    for pressed in (False, True):
        sfx = "_p.bmp" if pressed else ".bmp"
        arrow_button(49, 49, "left", pressed, "button_left" + sfx)
        arrow_button(49, 49, "right", pressed, "button_right" + sfx)
        arrow_button(52, 48, "up", pressed, "button_up" + sfx)
        arrow_button(52, 48, "down", pressed, "button_down" + sfx)
        arrow_button(49, 50, "up", pressed, "button_up_s" + sfx)
        arrow_button(49, 50, "down", pressed, "button_down_s" + sfx)
        s, ctx = surface(52, 48)
        ctx.set_source_rgb(*C("101C2E"))
        ctx.paint()
        rounded(ctx, 14, 3, 24, 42, 10)
        ctx.set_source_rgb(*(ACCENT if pressed else C("3D6690")))
        ctx.fill()
        write_bmp(s, "scroll" + sfx)

    for w, h, name in ((120, 49, "bar.bmp"), (49, 63, "bar_2.bmp"), (64, 63, "bar_year.bmp"), (228, 49, "bar_info.bmp")):
        s, ctx = surface(w, h)
        ctx.set_source_rgb(*BG_TOP)
        ctx.paint()
        rounded(ctx, 1, 1, w - 2, h - 2, 8)
        ctx.set_source_rgb(*C("0B1627"))
        ctx.fill_preserve()
        ctx.set_source_rgb(*PANEL_EDGE)
        ctx.set_line_width(1.2)
        ctx.stroke()
        write_bmp(s, name)

    for kind in ("t", "v"):
        for pressed in (False, True):
            s, ctx = surface(240, 240)
            fill_bg(ctx, 240, 240, C("12213A"), C("0E1B30"))
            panel(ctx, 14, 14, 212, 212, 18, pressed)
            ctx.set_source_rgb(*(WHITE if pressed else ACCENT))
            if kind == "t":
                icon_thermometer(ctx, 120, 92, 110, 5)
            else:
                icon_battery(ctx, 120, 96, 120, 5)
            write_bmp(s, "button_%s%s.bmp" % (kind, "_p" if pressed else ""))

    modes = {"playmode_normal": lambda c: icon_film(c, 72, 70, 76, 4),
             "playmode_event": lambda c: icon_gsensor(c, 72, 70, 76, 4),
             "playmode_parking": lambda c: icon_parking_p(c, 72, 70, 60, 12, 4, 40)}

    for name, draw in modes.items():
        for pressed in (False, True):
            s, ctx = surface(144, 196)
            fill_bg(ctx, 144, 196, C("132339"), C("0E1A2D"))
            panel(ctx, 0, 0, 144, 196, 16, pressed)
            ctx.set_source_rgb(*(WHITE if pressed else ACCENT))
            draw(ctx)
            write_bmp(s, name + ("_p.bmp" if pressed else ".bmp"))

    names = ["한국어", "English", "Русский", "中文", "Español", "日本語"]
    for i, n in enumerate(names):
        s, ctx = surface(120, 49)
        ctx.set_source_rgb(*BG_TOP)
        ctx.paint()
        rounded(ctx, 1, 1, 118, 47, 8)
        ctx.set_source_rgb(*C("0B1627"))
        ctx.fill_preserve()
        ctx.set_source_rgb(*PANEL_EDGE)
        ctx.set_line_width(1.2)
        ctx.stroke()
        text(ctx, n, 60, 32, 19, ACCENT)
        write_bmp(s, "panel_lang_%d.bmp" % i)


BOOT = {
    "K": "2채널 블랙박스",
    "E": "Two-channel dashboard camera",
    "R": "Двухканальный видеорегистратор",
    "C": "双路行车记录仪",
    "S": "Cámara de dos canales para coche",
    "J": "2カメラ ドライブレコーダー",
}


def boot_picture(tagline):
    s, ctx = surface(480, 320)
    g = cairo.RadialGradient(240, 130, 20, 240, 160, 330)
    g.add_color_stop_rgb(0, *C("1E3A60"))
    g.add_color_stop_rgb(1, *C("060C16"))
    ctx.set_source(g)
    ctx.paint()
    # A lens: rings around the mark.
    for r, a in ((62, 0.9), (50, 0.45), (38, 0.25)):
        ctx.arc(240, 118, r, 0, 2 * math.pi)
        ctx.set_source_rgba(*ACCENT, a)
        ctx.set_line_width(3 if r == 62 else 2)
        ctx.stroke()
    ctx.arc(240, 118, 24, 0, 2 * math.pi)
    ctx.set_source_rgb(*ACCENT)
    ctx.fill()
    ctx.arc(231, 109, 7, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, 0.7)
    ctx.fill()
    text(ctx, "ZELVRA", 240, 226, 38, WHITE, bold=True, face="DejaVu Sans")
    text(ctx, tagline, 240, 258, 17, MUTED)
    ctx.set_source_rgba(*ACCENT, 0.8)
    ctx.rectangle(200, 272, 80, 2)
    ctx.fill()
    text(ctx, "X52", 240, 300, 14, DIM, face="DejaVu Sans")
    return s


def boot_pictures(logo_dir):
    for k, tagline in BOOT.items():
        write_bmp(boot_picture(tagline), "start-bg%s.bmp" % k)
    # The boot loader's logos: the Korean and the international picture.
    global OUT
    saved, OUT = OUT, logo_dir
    write_bmp(boot_picture(BOOT["K"]), "logo_kor.bin")
    write_bmp(boot_picture(BOOT["E"]), "logo_eng.bin")
    OUT = saved


def main():
    global OUT
    if len(sys.argv) != 3:
        sys.exit("usage: make_images.py <images folder> <logo folder>")
    OUT = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(sys.argv[2], exist_ok=True)
    status_bar_images()
    screen_backgrounds()
    popups()
    menu_tiles()
    live_view_buttons()
    player_buttons()
    controls()
    boot_pictures(sys.argv[2])


if __name__ == "__main__":
    main()
