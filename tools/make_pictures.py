#!/usr/bin/python3
"""Generate the menu pictures used by the game.

Makes two PNGs in pic/, and the programs' icon:
  pic/back.png   800x600 RGB  - dusk landscape: starry gradient sky, glowing
                                moon, sunset-lit layered mountains, a castle with
                                lit windows on a lake shore, the lake mirroring it
                                all with a moonlight path, pine-tree framing.
                                The choice-panel band (y 200..300) is calm sky.
  pic/select.png 700x50  RGBA - translucent navy menu-choice box: rounded
                                corners, vertical gradient, gloss, thin light
                                border, small gold diamond at the left end;
                                2px transparent rows at top and bottom.
  packaging/icons/hicolor/NxN/apps/practice.png  (N = 16 .. 256) RGBA - the
                                application icon: a square of the same dusk
                                scene with two choice boxes over its sky, one
                                opaque and one half transparent, rounded corners.

Everything is procedural with fixed seeds, so every run writes the same bytes
(for the same Pillow/NumPy versions). Output goes to pic/ and packaging/icons/
next to tools/, whatever the current directory.

Rerun from the repository root with Debian's Python (needs python3-pil and
python3-numpy: `apt-get install python3-pil python3-numpy`):

    python3 tools/make_pictures.py

(If `python3` on PATH is not Debian's, use /usr/bin/python3.)
"""

import os
import sys

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter
except ImportError as exc:  # pragma: no cover - friendly hint only
    sys.exit(f"{exc}: install with `apt-get install python3-pil python3-numpy`"
             " and run with Debian's /usr/bin/python3")

# --------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PIC_DIR = os.path.join(REPO_ROOT, "pic")
BACK_PATH = os.path.join(PIC_DIR, "back.png")
SELECT_PATH = os.path.join(PIC_DIR, "select.png")
ICON_DIR = os.path.join(REPO_ROOT, "packaging", "icons", "hicolor")
ICON_NAME = "practice"

SEED = 20240601           # base seed; each layer derives its own from it

# --------------------------------------------------------------------------
# Background: sizes and layout
# --------------------------------------------------------------------------
BACK_W, BACK_H = 800, 600
HORIZON_Y = 400           # where the sunset glow is brightest
LAKE_Y = 466              # water line of the lake
SUPERSAMPLE = 4           # for anti-aliased silhouettes drawn with ImageDraw

# Sky gradient stops: (y, colour), top to horizon.
SKY_STOPS = [
    (0,   (8, 10, 34)),
    (160, (20, 20, 62)),
    (260, (44, 34, 94)),
    (320, (100, 58, 122)),
    (360, (196, 106, 114)),
    (HORIZON_Y, (246, 164, 122)),
    (BACK_H, (250, 190, 140)),
]

STAR_COUNT = 420
STAR_BRIGHT_COUNT = 7     # stars that get a small cross-shaped sparkle
STAR_COLOUR = (255, 250, 235)

MOON_CENTRE = (628, 104)
MOON_RADIUS = 30
MOON_COLOUR = (255, 246, 222)
MOON_SHADE = (222, 212, 196)
MOON_GLOW_COLOUR = (190, 180, 255)

CLOUD_COLOUR_LIT = (236, 150, 150)    # underside lit by the sunset
CLOUD_COLOUR_DARK = (60, 44, 96)
CLOUD_COLOUR_MOONLIT = (150, 140, 196)

# Mountain layers, far to near: (base y, amplitude, colour, seed offset, roughness)
MOUNTAIN_LAYERS = [
    (384, 82, (150, 88, 138), 1, 0.58),
    (422, 62, (88, 52, 106), 2, 0.55),
    (LAKE_Y, 40, (40, 26, 66), 3, 0.5),
]
MIST_COLOUR = (214, 140, 150)

CASTLE_COLOUR = (20, 14, 36)
CASTLE_BASE = (190, 450)  # x of left edge, y of ground on the castle hill
CASTLE_HILL_LEFT_Y = 424  # the castle hill rises again towards the left edge
WINDOW_COLOUR = (255, 196, 110)
CASTLE_WINDOWS = [  # (x, y-above-ground, w, h) relative to CASTLE_BASE
    (15, 40, 3, 5), (48, 50, 3, 5), (60, 50, 3, 5), (55, 80, 3, 4),
    (92, 32, 3, 5), (117, 24, 2, 4), (30, 12, 2, 3), (78, 12, 2, 3),
    (48, 30, 3, 4), (104, 12, 2, 3),
]
TOWN_LIGHT_COUNT = 18
TOWN_X = (330, 470)

WATER_TINT = (30, 34, 80)
WATER_DARKEN = 0.55       # reflection brightness far from the shore

SHORE_Y = 566             # near shore height in the middle of the picture
GROUND_COLOUR = (10, 8, 22)
TREE_COLOUR = (6, 5, 16)
TREE_CLUSTERS = [  # (x from, x to, count, min height, max height)
    (-10, 110, 9, 90, 170),
    (110, 170, 3, 50, 90),
    (690, 810, 8, 80, 150),
    (640, 690, 2, 40, 70),
]
REED_CLUSTERS = [  # (x from, x to, count)
    (175, 260, 22),
    (470, 540, 16),
    (600, 640, 8),
]

VIGNETTE_STRENGTH = 0.38

# --------------------------------------------------------------------------
# Choice box: sizes and colours
# --------------------------------------------------------------------------
BOX_W, BOX_H = 700, 50
BOX_MARGIN_Y = 2          # transparent rows at top and bottom
BOX_MARGIN_X = 1
BOX_RADIUS = 11
BOX_TOP_COLOUR = (74, 104, 210)
BOX_BOTTOM_COLOUR = (18, 30, 96)
BOX_FILL_ALPHA = 236
BOX_GLOSS_ALPHA = 0.18    # extra white on the upper half
BOX_BORDER_COLOUR = (170, 190, 255)
BOX_BORDER_ALPHA = 240
BOX_HIGHLIGHT_ALPHA = 0.45  # 1px inner line just below the top border
BOX_ACCENT_COLOUR = (255, 214, 140)  # small diamond marker at the left end
BOX_ACCENT_CENTRE = (10, 27)
BOX_ACCENT_SIZE = 3.5

# --------------------------------------------------------------------------
# Icon: a square of the scene with two choice boxes
# --------------------------------------------------------------------------
ICON_SIZES = (16, 32, 48, 64, 128, 256)   # the hicolor theme's usual sizes
ICON_CROP = (80, 0, 680, 600)             # square of the background: castle, moon, lake
# The boxes over the sky, in crop pixels: (x, y, w, h, opacity). Taller than
# in the program so that they still read at 16 px; clear of the moon.
ICON_BOXES = [
    (40, 150, 440, 80, 1.0),
    (40, 250, 440, 80, 0.5),
]
ICON_RADIUS = 0.14                        # corner radius, as a fraction of the size


# ==========================================================================
# Helpers
# ==========================================================================
def rng_for(offset):
    """Deterministic random generator for one layer."""
    return np.random.default_rng(SEED + offset)


def colour(c):
    return np.array(c, dtype=np.float64) / 255.0


def blend(img, rgb, alpha):
    """Alpha-blend a colour (or HxWx3 array) over img with HxW alpha in [0,1]."""
    a = alpha[..., None]
    return img * (1.0 - a) + np.asarray(rgb) * a


def add_light(img, rgb, amount):
    """Screen-like additive light: brightens without clipping harshly."""
    light = np.asarray(rgb) * amount[..., None]
    return 1.0 - (1.0 - img) * (1.0 - light)


def blur(arr, radius):
    """Gaussian blur of a float HxW array in [0,1] via an 8-bit L image."""
    im = Image.fromarray(np.clip(arr * 255 + 0.5, 0, 255).astype(np.uint8), "L")
    out = im.filter(ImageFilter.GaussianBlur(radius))
    return np.asarray(out, dtype=np.float64) / 255.0


def mask_canvas():
    """A supersampled 1-bit-ish canvas for drawing shapes with ImageDraw."""
    im = Image.new("L", (BACK_W * SUPERSAMPLE, BACK_H * SUPERSAMPLE), 0)
    return im, ImageDraw.Draw(im)


def finish_mask(im):
    """Downsample a supersampled mask to an anti-aliased float alpha."""
    small = im.resize((BACK_W, BACK_H), Image.BOX)
    return np.asarray(small, dtype=np.float64) / 255.0


def fractal_line(rng, width, octaves, roughness, base_points=4):
    """1-D fractal noise in roughly [-1,1]: sum of linearly interpolated octaves."""
    x = np.arange(width, dtype=np.float64)
    total = np.zeros(width)
    amp, norm = 1.0, 0.0
    points = base_points
    for _ in range(octaves):
        knots = rng.uniform(-1.0, 1.0, points + 1)
        kx = np.linspace(0, width - 1, points + 1)
        total += amp * np.interp(x, kx, knots)
        norm += amp
        amp *= roughness
        points *= 2
    return total / norm


# ==========================================================================
# Background layers (each takes and returns an HxWx3 float image)
# ==========================================================================
def layer_sky():
    ys = np.arange(BACK_H, dtype=np.float64)
    stop_y = [s[0] for s in SKY_STOPS]
    rows = np.stack([np.interp(ys, stop_y, [s[1][ch] for s in SKY_STOPS])
                     for ch in range(3)], axis=1) / 255.0
    img = np.repeat(rows[:, None, :], BACK_W, axis=1)
    # Slightly warmer towards the left, where the sun went down.
    xs = np.linspace(0.0, 1.0, BACK_W)
    yy = np.clip((ys - 250) / (HORIZON_Y - 250), 0, 1) ** 2
    warm = np.outer(yy, (1.0 - xs) ** 1.5) * 0.22
    return add_light(img, colour((255, 150, 110)), warm)


def layer_stars(img):
    rng = rng_for(10)
    h, w = BACK_H, BACK_W
    stars = np.zeros((h, w))
    xs = rng.integers(0, w, STAR_COUNT)
    ys = (HORIZON_Y * 0.92 * rng.random(STAR_COUNT) ** 1.7).astype(int)
    bright = rng.random(STAR_COUNT) ** 3.0
    # Fade stars towards the horizon glow and around the moon.
    fade = np.clip(1.0 - ys / (HORIZON_Y * 0.85), 0.0, 1.0) ** 0.8
    mx, my = MOON_CENTRE
    dist_moon = np.hypot(xs - mx, ys - my)
    fade *= np.clip((dist_moon - MOON_RADIUS * 1.6) / 90.0, 0.0, 1.0)
    stars[ys, xs] = np.maximum(stars[ys, xs], 0.25 + 0.75 * bright * fade)
    stars[ys, xs] *= np.clip(fade + 0.05, 0, 1)
    # A soft halo makes the larger stars read as round points.
    halo = blur(stars, 1.0) * 1.6
    stars = np.clip(np.maximum(stars, halo), 0, 1)

    # A few sparkles: short cross-shaped rays, away from the choice panel.
    order = np.argsort(-(bright * fade))
    sparkles = np.zeros((h, w))
    placed = 0
    for i in order:
        if placed >= STAR_BRIGHT_COUNT:
            break
        x, y = int(xs[i]), int(ys[i])
        if 180 < y < 320 or x < 8 or x > w - 9 or y < 8:
            continue
        length = 4 + int(rng.integers(0, 4))
        for d in range(-length, length + 1):
            v = (1.0 - abs(d) / (length + 1)) ** 2
            sparkles[y, x + d] = max(sparkles[y, x + d], v)
            sparkles[y + d, x] = max(sparkles[y + d, x], v)
        placed += 1
    sparkles = np.maximum(sparkles, blur(sparkles, 1.2))
    total = np.clip(stars + sparkles, 0, 1)
    return add_light(img, colour(STAR_COLOUR), total * 0.95)


def layer_moon(img):
    h, w = BACK_H, BACK_W
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    mx, my = MOON_CENTRE
    r = np.hypot(xx - mx, yy - my)
    # Two glows: a wide faint one and a tighter bright one.
    wide = np.exp(-(r / 190.0) ** 2) * 0.30
    tight = np.exp(-(np.maximum(r - MOON_RADIUS, 0) / 34.0) ** 2) * 0.42
    img = add_light(img, colour(MOON_GLOW_COLOUR), wide + tight)
    # The disc, anti-aliased, with a few soft darker "maria".
    disc = np.clip(MOON_RADIUS + 0.5 - r, 0.0, 1.0)
    rng = rng_for(20)
    shade = np.zeros((h, w))
    for _ in range(7):
        ang = rng.uniform(0, 2 * np.pi)
        dist = rng.uniform(0, MOON_RADIUS * 0.65)
        cx, cy = mx + dist * np.cos(ang), my + dist * np.sin(ang)
        rad = rng.uniform(4, 10)
        shade = np.maximum(shade, np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2)
                                         / (2 * rad ** 2)) * rng.uniform(0.4, 0.8))
    # Limb darkening towards the lower right.
    limb = np.clip(((xx - mx) + (yy - my)) / (2.0 * MOON_RADIUS), 0, 1) * 0.25
    moon_rgb = (colour(MOON_COLOUR)[None, None, :] * (1 - shade[..., None] * 0.35)
                + colour(MOON_SHADE)[None, None, :] * shade[..., None] * 0.35)
    moon_rgb *= (1.0 - limb[..., None])
    return img * (1 - disc[..., None]) + moon_rgb * disc[..., None]


def layer_clouds(img):
    """Thin, soft cloud streaks near the horizon, lit from below."""
    rng = rng_for(30)
    h, w = BACK_H, BACK_W
    im, draw = mask_canvas()
    s = SUPERSAMPLE
    for _ in range(16):
        cy = rng.uniform(300, 352)
        cx = rng.uniform(-100, w + 100)
        half_w = rng.uniform(60, 190)
        half_h = rng.uniform(2.5, 6)
        draw.ellipse([(cx - half_w) * s, (cy - half_h) * s,
                      (cx + half_w) * s, (cy + half_h) * s], fill=255)
    shape = blur(finish_mask(im), 3.0)
    ys = np.arange(h, dtype=np.float64)[:, None]
    lit = np.clip((ys - 300) / 50.0, 0, 1)  # lower clouds catch more sunset
    rgb = (colour(CLOUD_COLOUR_DARK)[None, None, :] * (1 - lit[..., None])
           + colour(CLOUD_COLOUR_LIT)[None, None, :] * lit[..., None])
    img = blend(img, rgb, shape * 0.5)

    # Two faint moonlit wisps crossing the moon's lower half.
    im, draw = mask_canvas()
    mx, my = MOON_CENTRE
    for dx, dy, hw in ((-40, 16, 120), (34, 27, 80)):
        draw.ellipse([(mx + dx - hw) * s, (my + dy - 3) * s,
                      (mx + dx + hw) * s, (my + dy + 3) * s], fill=255)
    wisps = blur(finish_mask(im), 2.5)
    return blend(img, colour(CLOUD_COLOUR_MOONLIT), wisps * 0.45)


def ridge_mask(base_y, amplitude, seed_offset, roughness):
    rng = rng_for(40 + seed_offset)
    line = fractal_line(rng, BACK_W * SUPERSAMPLE, octaves=7, roughness=roughness)
    line = (line - line.min()) / (line.max() - line.min())   # stretch to [0,1]
    tops = (base_y - amplitude * line ** 1.3) * SUPERSAMPLE
    im, draw = mask_canvas()
    pts = [(x, float(t)) for x, t in enumerate(tops)]
    pts += [(BACK_W * SUPERSAMPLE, BACK_H * SUPERSAMPLE), (0, BACK_H * SUPERSAMPLE)]
    draw.polygon(pts, fill=255)
    return finish_mask(im)


def layer_mountains(img):
    """Three ridge lines, each followed by a band of sunset-tinted mist."""
    ys = np.arange(BACK_H, dtype=np.float64)[:, None]
    for base_y, amp, col, seed_offset, rough in MOUNTAIN_LAYERS:
        m = ridge_mask(base_y, amp, seed_offset, rough)
        # Tops of each layer are a touch lighter (rim light from the sky).
        rim = np.clip(m - blur(m, 2.0), 0, 1)
        rgb = colour(col)[None, None, :] * np.ones((BACK_H, 1, 1))
        img = blend(img, rgb, m)
        img = add_light(img, colour(MIST_COLOUR), rim * 0.25)
        mist = np.exp(-((ys - (base_y + 8)) / 16.0) ** 2) * 0.22
        img = blend(img, colour(MIST_COLOUR), np.broadcast_to(mist, (BACK_H, BACK_W)))
    return img


def castle_shapes(draw):
    """Draw the castle and its hill (output pixels, scaled by SUPERSAMPLE)."""
    s = SUPERSAMPLE
    x0, ground = CASTLE_BASE

    def rect(x, y, w, h):
        draw.rectangle([(x0 + x) * s, (ground - y - h) * s,
                        (x0 + x + w) * s - 1, (ground - y) * s], fill=255)

    def roof(x, y, w, h):
        draw.polygon([((x0 + x - 2) * s, (ground - y) * s),
                      ((x0 + x + w / 2) * s, (ground - y - h) * s),
                      ((x0 + x + w + 2) * s, (ground - y) * s)], fill=255)

    def battlements(x, y, w, step=4):
        for bx in range(0, w, step * 2):
            rect(x + bx, y, step, 3)

    # Hill under the castle: a plateau sloping down to the water on the right
    # and running off the left edge of the picture.
    pts = []
    for x in range(0, x0 + 260):
        if x < x0 - 10:
            t = (x0 - 10 - x) / (x0 - 10)
            y = ground + (CASTLE_HILL_LEFT_Y - ground) * t * t
        elif x <= x0 + 140:
            y = ground
        else:
            t = min((x - x0 - 140) / 110.0, 1.0)
            y = ground + (LAKE_Y + 2 - ground) * (3 * t * t - 2 * t * t * t)
        pts.append((x * s, (y + 1) * s))
    pts += [((x0 + 260) * s, (LAKE_Y + 2) * s), (0, (LAKE_Y + 2) * s)]
    draw.polygon(pts, fill=255)
    rect(0, 0, 130, 26)              # curtain wall
    battlements(0, 26, 130)
    rect(8, 0, 18, 58)               # left tower
    roof(8, 58, 18, 22)
    rect(40, 0, 34, 70)              # keep
    battlements(40, 70, 34)
    rect(50, 70, 14, 24)             # keep turret
    roof(50, 94, 14, 20)
    rect(86, 0, 16, 48)              # right tower
    roof(86, 48, 16, 18)
    rect(112, 0, 12, 38)             # small tower
    roof(112, 38, 12, 14)


def layer_castle(img):
    im, draw = mask_canvas()
    castle_shapes(draw)
    m = finish_mask(im)
    img = blend(img, colour(CASTLE_COLOUR), m)
    # Warm windows with a soft glow.
    win = np.zeros((BACK_H, BACK_W))
    x0, ground = CASTLE_BASE
    for x, y, w, h in CASTLE_WINDOWS:
        win[ground - y - h:ground - y, x0 + x:x0 + x + w] = 1.0
    glow = blur(win, 4.0) * 1.6
    img = add_light(img, colour(WINDOW_COLOUR), np.clip(glow, 0, 1) * 0.6)
    return blend(img, colour(WINDOW_COLOUR), win)


def layer_town_lights(img):
    """Small warm lights along the far shore, right of the castle."""
    rng = rng_for(50)
    lights = np.zeros((BACK_H, BACK_W))
    for _ in range(TOWN_LIGHT_COUNT):
        x = int(rng.uniform(TOWN_X[0], TOWN_X[1]))
        y = int(LAKE_Y - 2 - abs(rng.normal(0, 4)))
        lights[y, x] = rng.uniform(0.5, 1.0)
    glow = np.clip(blur(lights, 3.0) * 4.0, 0, 1)
    img = add_light(img, colour(WINDOW_COLOUR), glow * 0.5)
    return add_light(img, colour(WINDOW_COLOUR), lights)


def layer_lake(img):
    """Mirror everything above the water line, with ripples and moonlight."""
    rng = rng_for(70)
    out = img.copy()
    rows = np.arange(LAKE_Y, BACK_H)
    depth = rows - LAKE_Y
    for y, d in zip(rows, depth):
        src = max(LAKE_Y - 1 - d, 0)
        shift = int(round((0.4 + d * 0.025) * np.sin(d * 0.7 + rng.uniform(0, 0.8))))
        out[y] = np.roll(img[src], shift, axis=0)
    # Soften the mirror image horizontally: water is never a perfect mirror.
    water = out[LAKE_Y:]
    out[LAKE_Y:] = (np.roll(water, -1, axis=1) + 2 * water
                    + np.roll(water, 1, axis=1)) / 4.0
    # Darken and cool the reflection, more so further from the shore.
    fade = (WATER_DARKEN + (1 - WATER_DARKEN) * np.exp(-depth / 60.0))[:, None, None]
    water = out[LAKE_Y:] * fade * 0.8 + colour(WATER_TINT) * 0.2
    out[LAKE_Y:] = water
    # Thin horizontal ripple highlights.
    ripples = np.zeros((BACK_H, BACK_W))
    for _ in range(90):
        y = int(rng.uniform(LAKE_Y + 3, BACK_H))
        x = int(rng.uniform(0, BACK_W))
        length = int(rng.uniform(10, 60))
        ripples[y, x:x + length] = rng.uniform(0.05, 0.14)
    out = add_light(out, colour(MOON_GLOW_COLOUR), ripples)
    # Moonlight path: broken streaks below the moon, widening towards us.
    path = np.zeros((BACK_H, BACK_W))
    mx = MOON_CENTRE[0]
    for y in range(LAKE_Y + 2, BACK_H, 2):
        d = y - LAKE_Y
        spread = 8 + d * 0.45
        for _ in range(5):
            cx = mx + rng.normal(0, spread * 0.6)
            half = rng.uniform(2, 6 + d * 0.12)
            x0, x1 = int(cx - half), int(cx + half)
            path[y, max(x0, 0):min(x1, BACK_W)] = rng.uniform(0.45, 1.0) * \
                np.exp(-abs(cx - mx) / (spread * 1.2))
    path = np.maximum(path * 0.8, blur(path, 1.2) * 1.3)
    out = add_light(out, colour(MOON_COLOUR), np.clip(path, 0, 1) * 0.6)
    # Soft mist along the shore line.
    ys = np.arange(BACK_H, dtype=np.float64)[:, None]
    mist = np.exp(-((ys - LAKE_Y) / 6.0) ** 2) * 0.18
    return blend(out, colour(MIST_COLOUR), np.broadcast_to(mist, (BACK_H, BACK_W)))


def pine(draw, x, ground, height, rng):
    """A layered pine tree silhouette."""
    s = SUPERSAMPLE
    tiers = 4
    for t in range(tiers):
        top = ground - height + t * height * 0.2
        bottom = top + height * 0.42
        half = height * (0.16 + 0.07 * t) * rng.uniform(0.9, 1.1)
        draw.polygon([((x - half) * s, bottom * s), (x * s, top * s),
                      ((x + half) * s, bottom * s)], fill=255)
    draw.rectangle([(x - 1.5) * s, (ground - height * 0.2) * s,
                    (x + 1.5) * s, (ground + 4) * s], fill=255)


def shore_y(x):
    """Height of the near shore at column x: low in the middle, high at the sides."""
    t = (x - BACK_W / 2) / (BACK_W / 2)
    return SHORE_Y - 46 * t ** 4


def layer_foreground(img):
    rng = rng_for(60)
    im, draw = mask_canvas()
    s = SUPERSAMPLE
    line = fractal_line(rng, BACK_W * s, octaves=5, roughness=0.5)
    xs = np.arange(BACK_W * s) / s
    tops = (shore_y(xs) - 6 * line) * s
    pts = [(x, float(t)) for x, t in enumerate(tops)]
    pts += [(BACK_W * s, BACK_H * s), (0, BACK_H * s)]
    draw.polygon(pts, fill=255)
    ground = finish_mask(im)
    img = blend(img, colour(GROUND_COLOUR), ground)

    im, draw = mask_canvas()
    # Tree clusters framing both sides; the middle stays open to the lake.
    for x_lo, x_hi, count, h_lo, h_hi in TREE_CLUSTERS:
        for _ in range(count):
            x = rng.uniform(x_lo, x_hi)
            pine(draw, x, shore_y(x) + 6, rng.uniform(h_lo, h_hi), rng)
    # Reeds along the near shore.
    for x_lo, x_hi, count in REED_CLUSTERS:
        for _ in range(count):
            x = rng.uniform(x_lo, x_hi)
            base = shore_y(x) + 2
            height = rng.uniform(8, 22)
            lean = rng.uniform(-4, 4)
            draw.line([(x * s, base * s), ((x + lean) * s, (base - height) * s)],
                      fill=255, width=s)
    trees = finish_mask(im)
    return blend(img, colour(TREE_COLOUR), trees)


def layer_vignette(img):
    yy, xx = np.mgrid[0:BACK_H, 0:BACK_W].astype(np.float64)
    nx = (xx - BACK_W / 2) / (BACK_W / 2)
    ny = (yy - BACK_H * 0.45) / (BACK_H / 2)
    v = 1.0 - VIGNETTE_STRENGTH * np.clip((nx ** 2 + ny ** 2) / 2.0, 0, 1) ** 1.3
    return img * v[..., None]


def to_uint8_dithered(img):
    """Quantise with a 4x4 ordered dither to avoid banding in the gradients."""
    bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6],
                      [3, 11, 1, 9], [15, 7, 13, 5]], dtype=np.float64)
    bayer = (bayer + 0.5) / 16.0 - 0.5
    tile = np.tile(bayer, (BACK_H // 4 + 1, BACK_W // 4 + 1))[:BACK_H, :BACK_W]
    out = np.floor(np.clip(img, 0, 1) * 255.0 + 0.5 + tile[..., None] * 0.9)
    return np.clip(out, 0, 255).astype(np.uint8)


def make_back():
    img = layer_sky()
    img = layer_stars(img)
    img = layer_moon(img)
    img = layer_clouds(img)
    img = layer_mountains(img)
    img = layer_town_lights(img)
    img = layer_castle(img)
    img = layer_lake(img)
    img = layer_foreground(img)
    img = layer_vignette(img)
    return Image.fromarray(to_uint8_dithered(img), "RGB")


# ==========================================================================
# Choice box
# ==========================================================================
def rounded_rect_sdf(w, h, left, top, right, bottom, radius):
    """Signed distance (pixels, negative inside) to a rounded rectangle,
    sampled at pixel centres."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64) + 0.5
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0 - radius, (bottom - top) / 2.0 - radius
    qx = np.abs(xx - cx) - hx
    qy = np.abs(yy - cy) - hy
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - radius


def make_select():
    w, h = BOX_W, BOX_H
    top, bottom = BOX_MARGIN_Y, h - BOX_MARGIN_Y
    left, right = BOX_MARGIN_X, w - BOX_MARGIN_X
    sd = rounded_rect_sdf(w, h, left, top, right, bottom, BOX_RADIUS)
    cover = np.clip(0.5 - sd, 0, 1)                       # whole shape
    border = cover - np.clip(0.5 - (sd + 1.0), 0, 1)      # outer 1px ring
    inner = np.clip(0.5 - (sd + 1.0), 0, 1)               # inside the ring

    ys = np.arange(h, dtype=np.float64)[:, None]
    xs = np.arange(w, dtype=np.float64)[None, :]
    t = np.clip((ys - top) / (bottom - top), 0, 1)
    rgb = (colour(BOX_TOP_COLOUR) * (1 - t[..., None])
           + colour(BOX_BOTTOM_COLOUR) * t[..., None])
    rgb = np.broadcast_to(rgb, (h, w, 3)).copy()

    # Gloss: a soft white sheen over the upper half, fading out downwards
    # and slightly towards the right end.
    gloss = np.clip(1.0 - (ys - top) / ((bottom - top) * 0.5), 0, 1) ** 1.6
    gloss = gloss * (1.0 - 0.5 * xs / w) * BOX_GLOSS_ALPHA
    rgb = rgb * (1 - gloss[..., None]) + gloss[..., None]

    # 1px highlight just inside the top border, fading towards both ends.
    ends = np.clip(np.minimum(xs - left, right - xs) / 120.0, 0, 1)
    hl_row = np.clip(1.0 - np.abs(sd + 1.5), 0, 1) * (ys < h / 2)
    hl = hl_row * ends * BOX_HIGHLIGHT_ALPHA
    rgb = rgb * (1 - hl[..., None]) + hl[..., None]

    # Small diamond marker at the left end (left of the text position).
    ax, ay = BOX_ACCENT_CENTRE
    dia = np.abs(xs + 0.5 - ax) + np.abs(ys + 0.5 - ay)
    accent = np.clip(BOX_ACCENT_SIZE + 0.5 - dia, 0, 1)
    rgb = rgb * (1 - accent[..., None]) + colour(BOX_ACCENT_COLOUR) * accent[..., None]

    # Border colour over the ring; alpha combines fill and border.
    rgb = (rgb * (1 - border[..., None])
           + colour(BOX_BORDER_COLOUR) * border[..., None])
    alpha = inner * BOX_FILL_ALPHA + border * BOX_BORDER_ALPHA
    alpha = np.maximum(alpha, accent * inner * 255)

    out = np.zeros((h, w, 4), dtype=np.uint8)
    out[..., :3] = np.clip(rgb * 255 + 0.5, 0, 255).astype(np.uint8)
    out[..., 3] = np.clip(alpha + 0.5, 0, 255).astype(np.uint8)
    out[out[..., 3] == 0, :3] = 0   # clean fully transparent pixels
    return Image.fromarray(out, "RGBA")


# ==========================================================================
# Icon
# ==========================================================================
def make_icons(back, select):
    """The icon at each size: the scene's square with the boxes, scaled down
    from full resolution, then cut to a rounded square."""
    scene = back.crop(ICON_CROP).convert("RGBA")
    for x, y, w, h, opacity in ICON_BOXES:
        box = select.resize((w, h), Image.LANCZOS)
        if opacity < 1.0:
            alpha = np.asarray(box.getchannel("A"), dtype=np.float64) * opacity
            box.putalpha(Image.fromarray(np.clip(alpha + 0.5, 0, 255).astype(np.uint8), "L"))
        scene.alpha_composite(box, (x, y))
    icons = {}
    for n in ICON_SIZES:
        icon = scene.resize((n, n), Image.LANCZOS)
        sd = rounded_rect_sdf(n, n, 0, 0, n, n, max(n * ICON_RADIUS, 1.0))
        shape = np.clip(0.5 - sd, 0, 1)
        rgba = np.asarray(icon, dtype=np.float64).copy()
        rgba[..., 3] = np.clip(rgba[..., 3] * shape + 0.5, 0, 255)
        out = rgba.astype(np.uint8)
        out[out[..., 3] == 0, :3] = 0   # clean fully transparent pixels
        icons[n] = Image.fromarray(out, "RGBA")
    return icons


def icon_path(n):
    return os.path.join(ICON_DIR, f"{n}x{n}", "apps", f"{ICON_NAME}.png")


def main():
    os.makedirs(PIC_DIR, exist_ok=True)
    back = make_back()
    select = make_select()
    back.save(BACK_PATH, optimize=True)
    select.save(SELECT_PATH, optimize=True)
    paths = [BACK_PATH, SELECT_PATH]
    for n, icon in make_icons(back, select).items():
        os.makedirs(os.path.dirname(icon_path(n)), exist_ok=True)
        icon.save(icon_path(n), optimize=True)
        paths.append(icon_path(n))
    for path in paths:
        with Image.open(path) as im:
            print(f"{os.path.relpath(path, REPO_ROOT)}: {im.size[0]}x{im.size[1]} "
                  f"{im.mode}, {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
