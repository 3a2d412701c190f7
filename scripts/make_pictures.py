#!/usr/bin/env python3
"""Draw Pizzadrop's two pictures: the background and the pizza sprite.

Usage: python3 scripts/make_pictures.py [output-dir]

       python3 scripts/make_pictures.py --icons output-dir

       python3 scripts/make_pictures.py --web-icons output-dir

Writes background.bmp (447 x 632) and pizza.bmp (94 x 92) as 24-bit
uncompressed BMP files into output-dir, by default the repository's data/
folder. With --icons it writes the application icon instead: the same pizza
on a transparent ground, as hicolor/SIZExSIZE/apps/pizzadrop.png for each
size of ICON_SIZES. With --web-icons it writes the web page's icons:
icon-192.png, icon-512.png and icon-maskable.png, with a palette. With --windows-icon it
writes the same pizza at each size of WINDOWS_ICON_SIZES into one Windows
.ico file. Only the standard library is used, and every random choice comes
from a fixed seed, so two runs write the same bytes.
"""

import math
import os
import random
import struct
import sys
import zlib

SEED = 20240611

# The toy's window is 415 x 600; the background shakes by up to 32 pixels
# on both axes, so it is that much larger to cover the window every frame.
BACKGROUND_W, BACKGROUND_H = 447, 632
# The sprite is centred under the pointer, 47 and 46 pixels from its corner.
PIZZA_W, PIZZA_H = 94, 92

# Pure magenta is never drawn: the sprite's empty area, and a colour the
# background must never hit by accident.
MAGENTA = (255, 0, 255)

# Subsamples per axis for every edge drawn inside the sprite.
PIZZA_SUBSAMPLES = 4
# Subsamples per axis for the wall's grout lines. The cloth's stripes need
# none: each pixel's footprint on the pattern is box-filtered exactly.
BACKGROUND_SUBSAMPLES = 4


# ---------------------------------------------------------------- helpers

def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def mix(a, b, t):
    """Linear mix of two colours, t = 0 gives a, t = 1 gives b."""
    return (a[0] + (b[0] - a[0]) * t,
            a[1] + (b[1] - a[1]) * t,
            a[2] + (b[2] - a[2]) * t)


def scale(c, f):
    return (c[0] * f, c[1] * f, c[2] * f)


def smoothstep(e0, e1, x):
    if x <= e0:
        return 0.0
    if x >= e1:
        return 1.0
    t = (x - e0) / (e1 - e0)
    return t * t * (3.0 - 2.0 * t)


class ValueNoise:
    """Smooth 2-D value noise in [0, 1], periodic over a size x size lattice."""

    def __init__(self, rng, size=64):
        self.size = size
        self.table = [rng.random() for _ in range(size * size)]

    def at(self, x, y):
        n = self.size
        x0 = math.floor(x)
        y0 = math.floor(y)
        fx = x - x0
        fy = y - y0
        fx = fx * fx * (3.0 - 2.0 * fx)
        fy = fy * fy * (3.0 - 2.0 * fy)
        xa = x0 % n
        xb = (x0 + 1) % n
        ya = (y0 % n) * n
        yb = ((y0 + 1) % n) * n
        t = self.table
        top = t[ya + xa] + (t[ya + xb] - t[ya + xa]) * fx
        bottom = t[yb + xa] + (t[yb + xb] - t[yb + xa]) * fx
        return top + (bottom - top) * fy

    def fractal(self, x, y, octaves=3):
        total = 0.0
        amplitude = 1.0
        norm = 0.0
        for _ in range(octaves):
            total += self.at(x, y) * amplitude
            norm += amplitude
            x *= 2.03
            y *= 2.03
            amplitude *= 0.5
        return total / norm


def write_bmp(path, width, height, pixels):
    """Write rows of (r, g, b) tuples, top row first, as a 24-bit BMP."""
    row_bytes = width * 3
    padding = (4 - row_bytes % 4) % 4
    image_size = (row_bytes + padding) * height
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + image_size, 0, 0, 14 + 40)
    # 2835 pixels a metre is 72 dots an inch; readers ignore it anyway.
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0,
                       image_size, 2835, 2835, 0, 0)
    body = bytearray()
    # A positive height means the file holds the bottom row first.
    for row in reversed(pixels):
        for r, g, b in row:
            body += bytes((b, g, r))
        body += b'\0' * padding
    with open(path, 'wb') as f:
        f.write(header + info + bytes(body))


def png_bytes(width, height, pixels, up_filter=False):
    """Rows of (r, g, b, a) tuples, top row first, as an 8-bit RGBA PNG.

    With up_filter each row is stored as its difference from the row above,
    which deflate packs a third smaller for large, detailed pictures."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data)))

    # Bit depth 8, colour type 6 (RGBA), deflate, adaptive filters, no interlace.
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    raw = bytearray()
    above = bytes(width * 4)
    for row in pixels:
        line = b''.join(bytes(pixel) for pixel in row)
        if up_filter:
            raw.append(2)
            raw += bytes((v - u) & 0xFF for v, u in zip(line, above))
            above = line
        else:
            raw.append(0)  # no filter: deflate alone keeps the small icons small
            raw += line
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def write_png(path, width, height, pixels, up_filter=False):
    with open(path, 'wb') as f:
        f.write(png_bytes(width, height, pixels, up_filter))


# ------------------------------------------------------------- background

# The scene: a mint tiled kitchen wall at the top, the far wooden edge of
# the table below it, then a red-and-white gingham tablecloth seen at a
# gentle slant, so its checks grow toward the viewer.
WALL_BOTTOM = 150          # first row of the table's wooden edge
TABLE_EDGE_BOTTOM = 174    # first row of the tablecloth
TILE = 38                  # tile pitch on the wall, grout included
GROUT = 2.5

TILE_COLOUR = (163, 206, 196)
GROUT_COLOUR = (222, 222, 210)
WOOD_LIGHT = (190, 128, 72)
WOOD_DARK = (132, 80, 42)
CLOTH_WHITE = (244, 236, 222)
CLOTH_RED = (198, 62, 54)
# One layer of red stripe over white; crossings show the full red.
STRIPE_STRENGTH = 0.5

# Perspective of the cloth: rows are measured from a horizon far above the
# picture, so the checks shrink only mildly toward the table's far edge.
HORIZON = -740.0
CHECK = 44.0               # check pitch, in screen pixels at the bottom row
STRIPE = 0.5               # share of the pitch that a stripe covers
CLOTH_TILT = 0.9           # checks are this much shorter than wide up close


def stripe_integral(t):
    """Integral of the stripe indicator (stripes on [0, STRIPE) of each unit)."""
    k = math.floor(t)
    return k * STRIPE + min(t - k, STRIPE)


def stripe_cover(a, b):
    """Share of [a, b] covered by stripes: an exact box filter of the pattern."""
    if b - a < 1e-9:
        return 1.0 if (a - math.floor(a)) < STRIPE else 0.0
    return (stripe_integral(b) - stripe_integral(a)) / (b - a)


def cloth_coordinates(x, y):
    """Cloth position (u, v), in checks, seen at screen position (x, y)."""
    depth = y - HORIZON
    near = BACKGROUND_H - HORIZON
    u = (x - BACKGROUND_W / 2.0) * near / depth / CHECK
    # v = a / depth makes the row spacing shrink with the square of the
    # distance, as a flat table does; a is chosen so that the bottom
    # row's check is CLOTH_TILT times as tall as it is wide.
    a = near * near * CLOTH_TILT / CHECK
    v = -a / depth
    return u, v


def draw_background(rng):
    w, h = BACKGROUND_W, BACKGROUND_H
    noise = ValueNoise(rng, 64)
    grain = ValueNoise(rng, 64)
    n = BACKGROUND_SUBSAMPLES
    offsets = [(i + 0.5) / n for i in range(n)]
    tile_shade = {}
    rows = []

    for y in range(h):
        row = []
        for x in range(w):
            if y < WALL_BOTTOM:
                colour = wall_pixel(x, y, offsets, tile_shade, rng, noise)
            elif y < TABLE_EDGE_BOTTOM:
                colour = wood_pixel(x, y, grain)
            else:
                colour = cloth_pixel(x, y, noise)
            # Soft vignette: keeps the corners quiet behind the pizzas.
            dx = (x - w / 2.0) / (w / 2.0)
            dy = (y - h * 0.55) / (h * 0.6)
            colour = scale(colour, 1.0 - 0.10 * (dx * dx + dy * dy))
            pixel = (clamp8(colour[0]), clamp8(colour[1]), clamp8(colour[2]))
            if pixel == MAGENTA:
                pixel = (254, 0, 255)
            row.append(pixel)
        rows.append(row)
    return rows


def wall_pixel(x, y, offsets, tile_shade, rng, noise):
    # The grid is shifted so that no grout line runs along a picture edge.
    tx = x + TILE / 2.0
    ty = y + 11.0
    col = math.floor(tx / TILE)
    line = math.floor(ty / TILE)
    key = (col, line)
    if key not in tile_shade:
        tile_shade[key] = 0.95 + 0.08 * rng.random()
    grout = 0.0
    for oy in offsets:
        for ox in offsets:
            fx = (tx + ox - 0.5) % TILE
            fy = (ty + oy - 0.5) % TILE
            if fx < GROUT or fy < GROUT:
                grout += 1.0
    grout /= len(offsets) ** 2
    fx = (tx % TILE) - GROUT
    fy = (ty % TILE) - GROUT
    inner = TILE - GROUT
    # Glazed tiles: a bright rim top-left, a darker rim bottom-right.
    bevel = 0.0
    if fx < 3.0 or fy < 3.0:
        bevel += 0.07
    if fx > inner - 3.0 or fy > inner - 3.0:
        bevel -= 0.07
    # A soft sheen across each tile from the top-left.
    sheen = 0.05 * (1.0 - (fx + fy) / (2.0 * inner))
    tile = scale(TILE_COLOUR, tile_shade[key] * (1.0 + bevel + sheen))
    colour = mix(tile, GROUT_COLOUR, grout)
    # The table's edge throws a short shadow onto the wall above it.
    shadow = smoothstep(WALL_BOTTOM - 14, WALL_BOTTOM, y) * 0.22
    speckle = (noise.at(x * 0.35, y * 0.35) - 0.5) * 0.04
    return scale(colour, 1.0 - shadow + speckle)


def wood_pixel(x, y, grain):
    t = (y - WALL_BOTTOM) / float(TABLE_EDGE_BOTTOM - WALL_BOTTOM)
    # Long streaks along the table's edge.
    g = grain.fractal(x * 0.025, y * 0.45, 3)
    streak = 0.5 + 0.5 * math.sin(g * 14.0 + x * 0.01)
    wood = mix(WOOD_LIGHT, WOOD_DARK, 0.25 + 0.5 * streak)
    # A rounded edge: lit on top, falling into shade toward the cloth.
    light = 1.12 - 0.35 * t * t
    if t < 0.12:
        light += 0.12
    return scale(wood, light)


def cloth_pixel(x, y, noise):
    # Box-filter each stripe family over the pixel's footprint on the cloth.
    u0, v0 = cloth_coordinates(x, y)
    u1, v1 = cloth_coordinates(x + 1.0, y + 1.0)
    # Columns of checks converge toward the middle; per row the u range of
    # a pixel is exact, the slight slant inside one pixel is ignored.
    vertical = stripe_cover(min(u0, u1), max(u0, u1))
    horizontal = stripe_cover(min(v0, v1), max(v0, v1))
    red = 1.0 - (1.0 - STRIPE_STRENGTH * vertical) * (1.0 - STRIPE_STRENGTH * horizontal)
    colour = mix(CLOTH_WHITE, CLOTH_RED, red)
    # Soft folds in the cloth and a faint weave keep it from looking flat.
    uc, vc = cloth_coordinates(x + 0.5, y + 0.5)
    fold = (0.06 * math.sin(uc * 0.8 + vc * 0.3 + 0.7)
            + 0.04 * math.sin(vc * 0.5 - uc * 0.25 + 2.1))
    weave = (noise.at(x * 0.9, y * 0.9) - 0.5) * 0.05
    # The table's far edge casts a soft shadow onto the cloth.
    shadow = (1.0 - smoothstep(TABLE_EDGE_BOTTOM, TABLE_EDGE_BOTTOM + 16, y)) * 0.18
    return scale(colour, 1.0 + fold + weave - shadow)


# ------------------------------------------------------------------ pizza

CENTRE_X, CENTRE_Y = PIZZA_W / 2.0, PIZZA_H / 2.0
RADIUS = 44.6              # a diameter of about 89 pixels
CRUST_WIDTH = 7.0

# Edge pixels are blended toward this, never toward magenta, so no pink
# fringe shows on any background.
EDGE_COLOUR = (96, 54, 24)
# Pixels covered less than this stay transparent.
MIN_COVERAGE = 0.25

CRUST_GOLD = (236, 178, 92)
CRUST_BROWN = (184, 112, 46)
SAUCE = (178, 40, 22)
CHEESE = (252, 206, 98)
CHEESE_BROWN = (222, 152, 66)
CHEESE_LIGHT = (255, 232, 150)
PEPPERONI = (168, 42, 30)
PEPPERONI_DARK = (118, 24, 18)
BASIL = (56, 122, 40)
BASIL_VEIN = (120, 176, 82)
OLIVE = (42, 38, 44)

# Light comes from the top left, as on the wall tiles.
LIGHT = (-0.5, -0.6, 0.62)


def normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def outer_radius(theta):
    # A hand-stretched base is never a perfect circle.
    return RADIUS - 0.45 + 0.35 * math.sin(5 * theta + 1.3) + 0.25 * math.sin(9 * theta + 0.4)


def plan_toppings(rng):
    """Place pepperoni, basil and olives; nothing overlaps much."""
    pepperoni = []
    # One slice near the middle, six on a ring.
    pepperoni.append((CENTRE_X + rng.uniform(-2, 2), CENTRE_Y + rng.uniform(-2, 2), 6.6))
    for i in range(6):
        a = i * math.pi / 3 + 0.35 + rng.uniform(-0.15, 0.15)
        d = 22.5 + rng.uniform(-1.5, 1.5)
        pepperoni.append((CENTRE_X + d * math.cos(a), CENTRE_Y + d * math.sin(a),
                          6.3 + rng.uniform(-0.4, 0.5)))
    basil = []
    for i in range(3):
        # Between two slices of the ring, so the leaves lie on cheese.
        a = i * 2 * math.pi / 3 + 0.35 + math.pi / 6 + rng.uniform(-0.1, 0.1)
        d = 20.0 + rng.uniform(-1.0, 1.5)
        basil.append((CENTRE_X + d * math.cos(a), CENTRE_Y + d * math.sin(a),
                      a + math.pi / 2 + rng.uniform(-0.6, 0.6)))
    olives = []
    for i in range(6):
        a = i * math.pi / 3 + 0.35 + math.pi / 6 + (0.5 if i % 2 else -0.5) * 0.4
        d = 31.0 if i % 2 else 11.5
        olives.append((CENTRE_X + d * math.cos(a) + rng.uniform(-0.8, 0.8),
                       CENTRE_Y + d * math.sin(a) + rng.uniform(-0.8, 0.8)))
    # A few spots where the sauce shows through the cheese.
    holes = []
    while len(holes) < 7:
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(8, 30)
        hx, hy = CENTRE_X + d * math.cos(a), CENTRE_Y + d * math.sin(a)
        if all(math.hypot(hx - px, hy - py) > pr + 3.0 for px, py, pr in pepperoni):
            holes.append((hx, hy, rng.uniform(1.2, 2.4)))
    return pepperoni, basil, olives, holes


def crust_colour(r, theta, rim, noise, light):
    # t runs from 0 on the outer edge to 1 where the crust meets the sauce.
    t = (rim - r) / CRUST_WIDTH
    # Treat the rim as a round bead; its slope gives the normal.
    slope = 1.6 * math.cos(math.pi * t)
    n = normalise((slope * math.cos(theta), slope * math.sin(theta), 1.0))
    diffuse = max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2])
    # Sampled by position, not by angle, so there is no seam where the
    # angle wraps around.
    toast = noise.fractal(math.cos(theta) * rim * 0.18 + 20.0,
                          math.sin(theta) * rim * 0.18 + 20.0 + t, 3)
    base = mix(CRUST_GOLD, CRUST_BROWN, 0.85 * smoothstep(0.42, 0.75, toast))
    # The very edge and the foot of the bead are baked darker.
    base = mix(base, CRUST_BROWN, 0.5 * (1.0 - smoothstep(0.0, 0.2, t)))
    shade = 0.7 + 0.42 * diffuse
    c = scale(base, shade)
    # A small glint on the lit side of the bead.
    glint = diffuse ** 12
    return mix(c, (255, 240, 200), 0.35 * glint)


def topping_colour(px, py, toppings, noise, base):
    """Cover a cheese-or-sauce colour with whatever topping lies at (px, py)."""
    pepperoni, basil, olives, _ = toppings
    colour = base
    # Shadows first, so a topping never shades itself.
    shadow = 0.0
    for cx, cy, cr in pepperoni:
        d = math.hypot(px - cx - 1.0, py - cy - 1.4)
        shadow = max(shadow, 1.0 - smoothstep(cr - 0.8, cr + 1.2, d))
    colour = scale(colour, 1.0 - 0.28 * shadow)

    for cx, cy, cr in pepperoni:
        d = math.hypot(px - cx, py - cy)
        if d < cr:
            rel = d / cr
            c = mix(PEPPERONI, PEPPERONI_DARK, smoothstep(0.7, 1.0, rel))
            spot = noise.at(px * 0.9 + cx, py * 0.9 + cy)
            c = mix(c, (202, 84, 58), 0.6 * smoothstep(0.62, 0.8, spot))
            c = mix(c, PEPPERONI_DARK, 0.5 * smoothstep(0.4, 0.25, spot))
            # Slices cup as they bake: lit rim on the top-left, shade below.
            lx = (px - cx) / cr
            ly = (py - cy) / cr
            light = -(lx * 0.6 + ly * 0.8) * smoothstep(0.5, 1.0, rel)
            colour = scale(c, 1.0 + 0.22 * light - 0.05 * rel)

    for cx, cy, a in basil:
        dx, dy = px - cx, py - cy
        along = dx * math.cos(a) + dy * math.sin(a)
        across = -dx * math.sin(a) + dy * math.cos(a)
        # A leaf: an ellipse pinched toward its tip.
        half_length = 6.0
        taper = 1.0 - 0.35 * (along / half_length)
        half_width = 3.3 * taper
        e = (along / half_length) ** 2 + (across / half_width) ** 2 if half_width > 0 else 2
        if e < 1.0:
            c = mix(BASIL, BASIL_VEIN, 0.6 * (1.0 - smoothstep(0.0, 0.45, abs(across))))
            c = scale(c, 1.0 - 0.25 * e - 0.06 * across / 3.0)
            colour = c

    for cx, cy in olives:
        d = math.hypot(px - cx, py - cy)
        if 1.0 < d < 2.9:
            c = OLIVE
            if px - cx < -0.3 and py - cy < -0.3:
                c = mix(OLIVE, (150, 146, 160), 0.45)
            colour = c
        elif d <= 1.0:
            # The hole shows a little darkened sauce.
            colour = scale(SAUCE, 0.7)
    return colour


def pizza_sample(px, py, toppings, noise, light):
    """Colour at (px, py), or None outside the pizza."""
    dx, dy = px - CENTRE_X, py - CENTRE_Y
    r = math.hypot(dx, dy)
    theta = math.atan2(dy, dx)
    rim = outer_radius(theta)
    if r >= rim:
        return None
    inner = rim - CRUST_WIDTH
    if r > inner - 0.6:
        crust = crust_colour(r, theta, rim, noise, light)
        if r > inner + 0.6:
            return crust
    else:
        crust = None

    # Sauce with a little variation, darker where it pools against the rim.
    s = noise.fractal(px * 0.3, py * 0.3, 2)
    sauce = scale(SAUCE, 0.9 + 0.2 * s - 0.18 * smoothstep(inner - 3.0, inner, r))
    # Melted cheese with a wavy edge that stops short of the crust.
    edge = inner - 2.8 + 1.6 * math.sin(7 * theta + 0.5) + 1.0 * math.sin(13 * theta + 2.0)
    cover = 1.0 - smoothstep(edge - 1.0, edge + 1.0, r)
    for hx, hy, hr in toppings[3]:
        dh = math.hypot(px - hx, py - hy)
        cover *= smoothstep(hr - 0.6, hr + 0.6, dh)
    c = noise.fractal(px * 0.18 + 7.0, py * 0.18 + 3.0, 3)
    cheese = mix(CHEESE, CHEESE_BROWN, 0.8 * smoothstep(0.55, 0.8, c))
    cheese = mix(cheese, CHEESE_LIGHT, 0.7 * smoothstep(0.45, 0.2, c))
    # An orange film where thin cheese lies over sauce.
    cheese = mix(cheese, (232, 120, 50), 0.5 * (1.0 - smoothstep(0.0, 0.8, cover)))
    base = mix(sauce, cheese, cover)
    base = topping_colour(px, py, toppings, noise, base)
    # The whole pie is lit a little more on its top-left.
    base = scale(base, 1.0 + 0.08 * (dx * light[0] + dy * light[1]) / RADIUS)

    if crust is not None:
        # Blend across the seam between the sauce and the crust.
        return mix(base, crust, smoothstep(inner - 0.6, inner + 0.6, r))
    return base


def pizza_recipe(rng):
    """Everything random about the pizza, drawn from rng in a fixed order."""
    toppings = plan_toppings(rng)
    noise = ValueNoise(rng, 64)
    return toppings, noise, normalise(LIGHT)


def subsampled(sample, offsets, miss=None):
    """Sums sample(ox, oy) over every pair of offsets: (r, g, b totals, hits).

    A sample that misses the pizza (None) adds the miss colour, or nothing
    when there is none."""
    total = [0.0, 0.0, 0.0]
    hits = 0
    for oy in offsets:
        for ox in offsets:
            c = sample(ox, oy)
            if c is None:
                if miss is None:
                    continue
                c = miss
            else:
                hits += 1
            total[0] += c[0]
            total[1] += c[1]
            total[2] += c[2]
    return total, hits


def draw_pizza(rng):
    toppings, noise, light = pizza_recipe(rng)
    n = PIZZA_SUBSAMPLES
    offsets = [(i + 0.5) / n for i in range(n)]
    rows = []
    for y in range(PIZZA_H):
        row = []
        for x in range(PIZZA_W):
            total, inside = subsampled(
                lambda ox, oy: pizza_sample(x + ox, y + oy, toppings, noise, light),
                offsets, EDGE_COLOUR)
            coverage = inside / float(n * n)
            if coverage < MIN_COVERAGE:
                row.append(MAGENTA)
                continue
            k = 1.0 / (n * n)
            pixel = (clamp8(total[0] * k), clamp8(total[1] * k), clamp8(total[2] * k))
            row.append(pixel)
        rows.append(row)
    return rows


def check_pizza(rows):
    """Refuse a sprite whose pizza pixels could pass for the mask."""
    for row in rows:
        for r, g, b in row:
            if (r, g, b) == MAGENTA:
                continue
            if r > 200 and g < 60 and b > 200:
                return False
    return True


# ------------------------------------------------------------------- icon

# The sizes a desktop's hicolor theme looks for first, in pixels.
ICON_SIZES = (48, 64, 128, 256)
# Share of the icon's width that the pizza's nominal diameter spans: the
# theme's application icons keep a narrow margin.
ICON_FILL = 0.9


def draw_icon(rng, size, fill=ICON_FILL):
    """The sprite's pizza at size x size, its edge in the alpha channel."""
    toppings, noise, light = pizza_recipe(rng)
    # Small icons take more subsamples a pixel, so every size sees the
    # rim at about the sprite's own sampling or finer.
    n = max(2, -(-PIZZA_SUBSAMPLES * PIZZA_W // size))
    offsets = [(i + 0.5) / n for i in range(n)]
    step = 2.0 * RADIUS / (fill * size)  # sprite pixels per icon pixel
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total, inside = subsampled(
                lambda ox, oy: pizza_sample(CENTRE_X + (x + ox - size / 2.0) * step,
                                            CENTRE_Y + (y + oy - size / 2.0) * step,
                                            toppings, noise, light),
                offsets)
            if inside == 0:
                row.append((0, 0, 0, 0))
                continue
            # The colour is the mean of the samples that hit the pizza and
            # the coverage is its opacity, so the edge fades over any panel.
            k = 1.0 / inside
            row.append((clamp8(total[0] * k), clamp8(total[1] * k), clamp8(total[2] * k),
                        clamp8(255.0 * inside / (n * n))))
        rows.append(row)
    return rows


def write_icons(out_dir):
    for size in ICON_SIZES:
        folder = os.path.join(out_dir, 'hicolor', '%dx%d' % (size, size), 'apps')
        os.makedirs(folder, exist_ok=True)
        # The same seed as the sprite's, so the icon is the same pizza.
        rows = draw_icon(random.Random(SEED + 1), size)
        write_png(os.path.join(folder, 'pizzadrop.png'), size, size, rows)


# The web page's icons, for a phone's home screen and an installed app. A
# launcher crops the maskable one to its own shape, keeping at least the
# middle circle of 80 per cent of the width: there the pizza lies, on the
# page's dark ground, which fills the rest.
WEB_ICON_SIZES = (192, 512)
MASKABLE_SIZE = 512
MASKABLE_FILL = 0.72
WEB_GROUND = (0x20, 0x20, 0x20)


# A page's icons travel with every first visit: drawn in full colour their
# fine texture makes PNGs that deflate cannot shrink. They are stored with a
# palette of WEB_ICON_COLOURS colours instead, and the two large ones are
# drawn at half their size, each pixel covering two by two: a launcher or a
# splash screen shows them far smaller anyway.
WEB_ICON_COLOURS = 40
WEB_ICON_DRAWN = {192: 192, 512: 256}
# The median cut's choice of box to split weighs its pixels this little, so
# that small toppings of their own colour (the olives) keep it.
PALETTE_POPULATION_WEIGHT = 0.25
PALETTE_REFINEMENTS = 2


def on_ground(rows, ground):
    """The icon over an opaque ground."""
    def over(pixel):
        t = pixel[3] / 255.0
        return tuple(clamp8(c * t + g * (1.0 - t)) for c, g in zip(pixel[:3], ground)) + (255,)
    return [[over(pixel) for pixel in row] for row in rows]


def doubled(rows):
    """Each pixel two by two."""
    out = []
    for row in rows:
        wide = [pixel for pixel in row for _ in (0, 1)]
        out += [wide, list(wide)]
    return out


def palette_of(rows, colours, pinned):
    """At most `colours` RGBA colours for the rows: the pinned ones exactly
    (the clear pixel, the maskable icon's ground), the rest by a median cut
    refined by a few rounds of nearest-colour averaging. Returns the palette
    and each colour's index in it."""
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    fixed = [c for c in pinned if c in counts]
    boxes = [sorted(c for c in counts if c not in fixed)]
    while len(boxes) + len(fixed) < colours:
        best = None
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            ranges = [max(c[k] for c in box) - min(c[k] for c in box) for k in range(4)]
            channel = max(range(4), key=lambda k: ranges[k])
            score = ranges[channel] * sum(counts[c] for c in box) ** PALETTE_POPULATION_WEIGHT
            if best is None or score > best[0]:
                best = (score, i, channel)
        if best is None:
            break
        _, i, channel = best
        box = sorted(boxes[i], key=lambda c: (c[channel], c))
        half = sum(counts[c] for c in box) / 2.0
        seen = 0
        for cut, c in enumerate(box):
            seen += counts[c]
            if seen >= half:
                break
        cut = max(1, min(len(box) - 1, cut + 1))
        boxes[i:i + 1] = [box[:cut], box[cut:]]

    def mean(members):
        total = sum(counts[c] for c in members)
        return tuple(clamp8(sum(c[k] * counts[c] for c in members) / total) for k in range(4))

    free = [mean(box) for box in boxes]
    movable = [c for c in counts if c not in fixed]
    for _ in range(PALETTE_REFINEMENTS + 1):
        groups = [[] for _ in free]
        nearest = {}
        for c in movable:
            j = min(range(len(free)), key=lambda j: sum((a - b) * (a - b) for a, b in zip(c, free[j])))
            groups[j].append(c)
            nearest[c] = j
        free = [mean(g) if g else p for g, p in zip(groups, free)]
    # Partly clear entries first: tRNS then lists only those.
    order = sorted(range(len(free)), key=lambda j: (free[j][3] == 255, free[j]))
    palette = fixed + [free[j] for j in order]
    place = {j: len(fixed) + k for k, j in enumerate(order)}
    index = {c: place[j] for c, j in nearest.items()}
    index.update({c: k for k, c in enumerate(fixed)})
    return palette, index


def palette_png_bytes(width, height, rows, colours, pinned=()):
    """Rows of (r, g, b, a) tuples as an 8-bit PNG with a palette."""
    palette, index = palette_of(rows, colours, pinned)
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data)))

    # Bit depth 8, colour type 3 (palette), deflate, adaptive filters, no interlace.
    header = struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0)
    alphas = [c[3] for c in palette]
    while alphas and alphas[-1] == 255:
        alphas.pop()
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter: the usual choice for palette indices
        raw += bytes(index[pixel] for pixel in row)
    packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    body = packer.compress(bytes(raw)) + packer.flush()
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
           + chunk(b'PLTE', b''.join(bytes(c[:3]) for c in palette)))
    if alphas:
        png += chunk(b'tRNS', bytes(alphas))
    return png + chunk(b'IDAT', body) + chunk(b'IEND', b'')


def web_icon(size, fill=ICON_FILL):
    drawn = WEB_ICON_DRAWN[size]
    rows = draw_icon(random.Random(SEED + 1), drawn, fill)
    return rows if drawn == size else doubled(rows)


def write_web_icons(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    clear = (0, 0, 0, 0)
    for size in WEB_ICON_SIZES:
        with open(os.path.join(out_dir, 'icon-%d.png' % size), 'wb') as f:
            f.write(palette_png_bytes(size, size, web_icon(size), WEB_ICON_COLOURS, [clear]))
    rows = on_ground(web_icon(MASKABLE_SIZE, MASKABLE_FILL), WEB_GROUND)
    with open(os.path.join(out_dir, 'icon-maskable.png'), 'wb') as f:
        f.write(palette_png_bytes(MASKABLE_SIZE, MASKABLE_SIZE, rows, WEB_ICON_COLOURS, [WEB_GROUND + (255,)]))


# The sizes Explorer, the Start menu and the taskbar pick from, in pixels.
WINDOWS_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# Entries this large are stored as PNG, as Windows Vista and later read
# them; the smaller ones as bitmaps, which every Windows reads.
ICO_PNG_FROM = 256


def ico_bitmap(size, rows):
    """An icon entry as a bitmap: a 32-bit BGRA image, then the 1-bit mask."""
    # The header's height counts the image and the mask together.
    info = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    image = bytearray()
    mask = bytearray()
    mask_row_bytes = (size + 31) // 32 * 4  # each mask row ends on 4 bytes
    for row in reversed(rows):  # bottom row first, like any bitmap
        bits = bytearray(mask_row_bytes)
        for x, (r, g, b, a) in enumerate(row):
            image += bytes((b, g, r, a))
            if a == 0:  # a set bit lets the ground show through
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return info + bytes(image) + bytes(mask)


def write_windows_icon(path):
    """The pizza at each of WINDOWS_ICON_SIZES in one .ico file."""
    entries = []
    for size in WINDOWS_ICON_SIZES:
        rows = draw_icon(random.Random(SEED + 1), size)
        data = png_bytes(size, size, rows) if size >= ICO_PNG_FROM else ico_bitmap(size, rows)
        entries.append((size, data))
    directory = struct.pack('<HHH', 0, 1, len(entries))  # reserved, type 1: icon
    offset = len(directory) + 16 * len(entries)
    body = b''
    for size, data in entries:
        # A width or height of 256 is written as 0; no palette; one plane of 32 bits.
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32,
                                 len(data), offset + len(body))
        body += data
    with open(path, 'wb') as f:
        f.write(directory + body)


def main(argv):
    if len(argv) == 3 and argv[1] == '--icons':
        write_icons(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == '--web-icons':
        write_web_icons(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == '--windows-icon':
        write_windows_icon(argv[2])
        return 0
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith('-')):
        sys.stderr.write('usage: make_pictures.py [output-dir]\n'
                         '       make_pictures.py --icons output-dir\n'
                         '       make_pictures.py --web-icons output-dir\n'
                         '       make_pictures.py --windows-icon output.ico\n')
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'data')
    os.makedirs(out_dir, exist_ok=True)

    # Separate streams, so retouching one picture leaves the other alone.
    background = draw_background(random.Random(SEED))
    pizza = draw_pizza(random.Random(SEED + 1))
    if not check_pizza(pizza):
        sys.stderr.write('make_pictures: a pizza pixel came out near magenta\n')
        return 1
    write_bmp(os.path.join(out_dir, 'background.bmp'), BACKGROUND_W, BACKGROUND_H, background)
    write_bmp(os.path.join(out_dir, 'pizza.bmp'), PIZZA_W, PIZZA_H, pizza)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
