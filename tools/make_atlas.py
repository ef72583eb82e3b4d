#!/usr/bin/python3
"""Draws the game's sprites from SVG into the atlas pages of content/art/.

    /usr/bin/python3 tools/make_atlas.py          # writes content/art/atlas*.png and atlas.json
    /usr/bin/python3 tools/make_atlas.py --check  # fails when those files are not what it would write

Every sprite is a vector drawing: an emoji of Twemoji (npm's @twemoji/svg,
installed into tools/art by `npm ci`), one of our own drawings in
tools/art/svg/NAME.svg, or a picture composed below from those (a weather panel
is a tile with its weather on it, a poisoned dish carries a skull). Each is
rasterised by rsvg-convert at the most pixels the scenes cover with it on any
of SCREENS, read from the scene files (object sizes, their "pictures", the
scales of their animation clips, the canvas growing on a taller screen). So no
sprite is drawn larger than its pixels on any of them.

The index, content/art/atlas.json:
    {"scale": pixels per layout unit the sprites were drawn for,
     "pages": ["atlas0.png", ...],
     "sprites": {"name": [x, y, width, height, page]}, ...}
Boxes start on multiples of 8 with 8 clear pixels between them, so the
renderer's halved copies of a page (down to an eighth) keep sprites apart.

Needs Debian's librsvg2-bin, python3-pil, python3-fonttools and
fonts-dejavu-core, and `npm ci` in tools/art. Run it after changing a table
here, a drawing or a scene's sizes; commit what it writes. A test runs --check.
"""

import concurrent.futures
import hashlib
import json
import math
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOOL_DIR = ROOT / "tools" / "art"
EMOJI_DIR = TOOL_DIR / "node_modules" / "@twemoji" / "svg"
DRAWINGS = TOOL_DIR / "svg"
CONTENT = ROOT / "content"
TARGET = CONTENT / "art"
SCENES = ["QuorvaneGameScene.json", "QuorvaneTitleScene.json"]  # the one the game opens on last
DIGIT_FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
DIGIT_FONT_LICENCE = pathlib.Path("/usr/share/doc/fonts-dejavu-core/copyright")

# The screens, in device pixels, on which every sprite is drawn from at least
# a pixel of its own: a 360 x 800 CSS px phone at DPR 3, the snapshots' size,
# a 768 x 1024 CSS px tablet at DPR 2. Larger tablets draw a little soft.
SCREENS = [(1080, 2400), (1080, 2340), (1536, 2048)]
MIN_PIXELS = 48      # a sprite no scene names yet is drawn this large
MAX_PIXELS = 1024
PAGE = 2048          # pixels of a page's side; every GPU takes a texture this large
ALIGN = 8            # boxes start on multiples of this, with this much clear space between

def star_path(radius, tips=5, inner=0.45):
    """A star of `tips` points round (50, 50) on the square of 100."""
    points = []
    for i in range(2 * tips):
        r = radius if i % 2 == 0 else radius * inner
        angle = math.pi * (i / tips - 0.5)
        points.append(f"{50 + r * math.cos(angle):.2f} {50 + r * math.sin(angle):.2f}")
    return "M" + " L".join(points) + " Z"


# name -> emoji. Grouped by where the room uses them; a name says what the
# sprite is, not which object shows it, so one sprite serves many objects.
SPRITES = {
    # first wall and the things on it
    "hat": "\U0001F3A9", "duck": "\U0001F986", "cookie": "\U0001F36A", "octopus": "\U0001F419",
    "apple": "\U0001F34E", "greenApple": "\U0001F34F", "horse": "\U0001F40E", "horseFace": "\U0001F434",
    "grass": "\U0001F33F", "herb": "\U0001F331", "champagne": "\U0001F37E", "glasses": "\U0001F942",
    "dog": "\U0001F415", "poodle": "\U0001F429", "dogFace": "\U0001F436", "sleep": "\U0001F4A4", "balloon": "\U0001F388",
    "donut": "\U0001F369", "cheese": "\U0001F9C0", "rat": "\U0001F400", "mouseFace": "\U0001F42D",
    "coffee": "\u2615", "spoon": "\U0001F944", "plate": "\U0001F37D\uFE0F", "teapot": "\U0001FAD6",
    "wine": "\U0001F377", "cocktail": "\U0001F379", "milk": "\U0001F95B", "juice": "\U0001F9C3",
    "tea": "\U0001F375", "bottle": "\U0001F9F4", "babyBottle": "\U0001F37C", "flask": "\U0001F9EA",
    "skull": "\U0001F480", "skullBones": "\u2620\uFE0F", "tumbler": "\U0001F943",
    "flower": "\U0001F338", "tulip": "\U0001F337", "rose": "\U0001F339", "sunflower": "\U0001F33B",
    "blossom": "\U0001F33C", "hibiscus": "\U0001F33A", "hyacinth": "\U0001FABB", "bouquet": "\U0001F490",
    "wiltedFlower": "\U0001F940", "whiteFlower": "\U0001F4AE", "pottedPlant": "\U0001FAB4", "vase": "\U0001F3FA",
    "pie": "\U0001F967", "cake": "\U0001F370", "cupcake": "\U0001F9C1", "bread": "\U0001F35E",
    "boy": "\U0001F466", "girl": "\U0001F467", "angel": "\U0001F47C", "devil": "\U0001F608",
    "imp": "\U0001F47F", "ghost": "\U0001F47B", "halo": "\U0001F607",
    "brokenHeart": "\U0001F494", "sparklingHeart": "\U0001F496",
    "thread": "\U0001F9F5", "needle": "\U0001FAA1", "yarn": "\U0001F9F6", "scissors": "\u2702\uFE0F",
    "teddyBear": "\U0001F9F8", "key": "\U0001F511", "oldKey": "\U0001F5DD\uFE0F", "lock": "\U0001F512",
    "unlock": "\U0001F513", "sheep": "\U0001F411", "ram": "\U0001F40F", "unicorn": "\U0001F984",
    "sock": "\U0001F9E6", "sportsMedal": "\U0001F3C5", "medal": "\U0001F396\uFE0F", "crown": "\U0001F451",
    "trophy": "\U0001F3C6", "gear": "\u2699\uFE0F", "mixer": "\U0001F963", "cooking": "\U0001F373",
    "fire": "\U0001F525", "smoke": "\U0001F4A8", "sparkles": "\u2728", "cyclone": "\U0001F300",
    "door": "\U0001F6AA", "lantern": "\U0001F3EE", "lamp": "\U0001FA94", "candle": "\U0001F56F\uFE0F",
    "pictureFrame": "\U0001F5BC\uFE0F", "giftBox": "\U0001F381", "ribbon": "\U0001F380",
    "window": "\U0001FA9F", "mirror": "\U0001FA9E", "chair": "\U0001FA91", "couch": "\U0001F6CB\uFE0F",
    "bed": "\U0001F6CF\uFE0F", "house": "\U0001F3E0", "hut": "\U0001F6D6", "puzzle": "\U0001F9E9",
    "hand": "\u270B", "bigHand": "\U0001F590\uFE0F", "foot": "\U0001F9B6", "footprints": "\U0001F463",
    "shoe": "\U0001F45F", "memo": "\U0001F4DD", "paper": "\U0001F4C4", "scroll": "\U0001F4DC",
    "letter": "\u2709\uFE0F", "clipboard": "\U0001F4CB", "bird": "\U0001F426", "dove": "\U0001F54A\uFE0F",
    "parrot": "\U0001F99C", "chick": "\U0001F424", "snake": "\U0001F40D", "mountain": "\u26F0\uFE0F",
    "snowMountain": "\U0001F3D4\uFE0F", "rocket": "\U0001F680", "planet": "\U0001FA90",
    "hourglass": "\u231B", "clock": "\U0001F570\uFE0F", "magnifier": "\U0001F50D", "wing": "\U0001FABD",
    "lobster": "\U0001F99E",
    # sky and weather board
    "sun": "\u2600\uFE0F", "cloud": "\u2601\uFE0F", "rain": "\U0001F327\uFE0F", "storm": "\u26C8\uFE0F",
    "lightning": "\u26A1", "moon": "\U0001F319", "fullMoon": "\U0001F315", "newMoon": "\U0001F311",
    "star": "\u2B50", "glowingStar": "\U0001F31F", "shootingStar": "\U0001F320", "rainbow": "\U0001F308",
    "snowflake": "\u2744\uFE0F", "umbrella": "\u2614", "nightSky": "\U0001F30C", "sunBehindCloud": "\u26C5",
    "droplet": "\U0001F4A7", "wave": "\U0001F30A",
    # controls: arrows, menu, sound, hint, share, rating
    "arrowLeft": "\u2B05\uFE0F", "arrowRight": "\u27A1\uFE0F", "arrowUp": "\u2B06\uFE0F",
    "arrowDown": "\u2B07\uFE0F", "back": "\U0001F519", "playLeft": "\u25C0\uFE0F", "playRight": "\u25B6\uFE0F",
    "upButton": "\U0001F53C", "downButton": "\U0001F53D", "returnArrow": "\u21A9\uFE0F",
    "repeat": "\U0001F501", "cross": "\u274C", "check": "\u2705", "music": "\U0001F3B5",
    "notes": "\U0001F3B6", "headphones": "\U0001F3A7", "guitar": "\U0001F3B8", "disc": "\U0001F4BF",
    "microphone": "\U0001F3A4", "speaker": "\U0001F508", "speakerLoud": "\U0001F50A", "mute": "\U0001F507",
    "bell": "\U0001F514", "lightBulb": "\U0001F4A1", "question": "\u2753", "info": "\u2139\uFE0F",
    "share": "\U0001F4E4", "camera": "\U0001F4F7", "party": "\U0001F389", "confetti": "\U0001F38A",
    "thumbsUp": "\U0001F44D", "smile": "\U0001F60A", "speech": "\U0001F4AC", "book": "\U0001F4D6",
    "home": "\U0001F3E1", "people": "\U0001F465", "globe": "\U0001F30D", "link": "\U0001F517",
    "phone": "\U0001F4F1",
    # colours, shapes and suits
    "circleRed": "\U0001F534", "circleOrange": "\U0001F7E0", "circleYellow": "\U0001F7E1",
    "circleGreen": "\U0001F7E2", "circleBlue": "\U0001F535", "circlePurple": "\U0001F7E3",
    "circleBrown": "\U0001F7E4", "circleBlack": "\u26AB", "circleWhite": "\u26AA",
    "squareRed": "\U0001F7E5", "squareOrange": "\U0001F7E7", "squareYellow": "\U0001F7E8",
    "squareGreen": "\U0001F7E9", "squareBlue": "\U0001F7E6", "squarePurple": "\U0001F7EA",
    "squareBrown": "\U0001F7EB", "squareBlack": "\u2B1B", "squareWhite": "\u2B1C",
    "heartRed": "\u2764\uFE0F", "heartOrange": "\U0001F9E1", "heartYellow": "\U0001F49B",
    "heartGreen": "\U0001F49A", "heartBlue": "\U0001F499", "heartPurple": "\U0001F49C",
    "heartBrown": "\U0001F90E", "heartBlack": "\U0001F5A4", "heartWhite": "\U0001F90D",
    "triangleUp": "\U0001F53A", "triangleDown": "\U0001F53B", "diamondOrange": "\U0001F536",
    "diamondBlue": "\U0001F537",
    "spade": "\u2660\uFE0F", "club": "\u2663\uFE0F", "heartSuit": "\u2665\uFE0F", "diamondSuit": "\u2666\uFE0F",
    "starOutline": "\u2734\uFE0F", "sparkle": "\u2747\uFE0F",
    "circleRing": "\u2B55", "plus": "\u2795", "minus": "\u2796",
}

# Second names of sprites above, for the objects that say it plainly.
ALIASES = {"heart": "heartRed", "potion": "potionBottle"}

# Pictures composed of other sprites, on a square of 100 x 100: each layer is
# (sprite, x, y, size) with x, y its top-left corner, or a piece of SVG drawn
# on that square (a tile under the picture, a mark over it).
TILE = '<rect x="4" y="4" width="92" height="92" rx="14" fill="#e9d3a4" stroke="#8c6a3c" stroke-width="5"/>'
SKULL_BADGE = [('<circle cx="74" cy="74" r="24" fill="#3b2a4a" stroke="#b8f06a" stroke-width="4"/>'),
               ("skull", 58, 58, 32)]
COMPOSED = {
    # the weather panels: a wooden tile with its weather, as they hang on the board
    "panelSun": [TILE, ("sun", 14, 14, 72)],
    "panelCloud": [TILE, ("cloud", 12, 12, 76)],
    "panelRain": [TILE, ("rain", 12, 12, 76)],
    "panelMoon": [TILE, '<rect x="12" y="12" width="76" height="76" rx="10" fill="#27305a"/>',
                  ("moon", 18, 16, 66), ("star", 62, 18, 16)],
    "panelStorm": [TILE, '<rect x="12" y="12" width="76" height="76" rx="10" fill="#5b6478"/>',
                   ("storm", 14, 14, 72)],
    "panelLobster": [TILE, '<rect x="12" y="12" width="76" height="76" rx="10" fill="#9fd3e8"/>',
                     ("lobster", 14, 14, 72)],
    # the second half's poisoned dishes carry a skull
    # the skeleton bottle: a dark glass bottle with a skull on its label
    "poisonDrink": ['<rect x="38" y="4" width="20" height="12" rx="3" fill="#8a5a2b" stroke="#4a2e14" stroke-width="3"/>',
                    '<path d="M40 15 h16 v14 q20 8 20 28 v30 q0 10 -10 10 h-36 q-10 0 -10 -10 v-30 q0 -20 20 -28 z" fill="#3f7a4a" stroke="#1f3f26" stroke-width="4"/>',
                    '<rect x="26" y="50" width="44" height="36" rx="5" fill="#f4ecd8" stroke="#8c6f4a" stroke-width="2"/>',
                    ("skullBones", 30, 50, 36), '<rect x="30" y="24" width="6" height="26" rx="3" fill="#ffffff50"/>'],
    "poisonPie": [("pie", 0, 2, 84)] + SKULL_BADGE,
    "poisonSpoon": [("spoon", 0, 0, 84)] + SKULL_BADGE,
    "sewingKit": [("thread", 4, 18, 66), ("needle", 44, 4, 52), ("scissors", 46, 50, 48)],
    # the devil's emblem: a gold medal on its ribbon with the devil's face where
    # the medal's star was, the same in the room, the item bar and its close-up
    "emblem": [("sportsMedal", 0, 0, 100), '<circle cx="50.16" cy="70.37" r="22.5" fill="#ffd983"/>',
               ("devil", 31, 51.5, 38)],
    # the jelly dug open by the spoon, its key (whole, or broken in the second
    # half) lying in the hollow until it is taken
    "jellyOpenKey": [("jellyEaten", 0, 0, 100), ("key", 24, 30, 54)],
    "jellyOpenBrokenKey": [("jellyEaten", 0, 0, 100), ("brokenKey", 16, 22, 66)],
    # the last key: the old key on a golden medallion, so it reads on a dark card
    # (flat fills: the pages keep 256 colours, which band a gradient)
    "lastKey": ['<circle cx="48" cy="54" r="44" fill="#ffe680" stroke="#c99a1e" stroke-width="4"/>',
                ("oldKey", 8, 14, 78), ("sparkles", 62, 2, 34)],
}

# What each of the 32 items looks like, by its stem: the bar icon, the highlighted
# icon and the close-up of an item all show the sprite item<Stem>, so an item's
# picture is said here once.
ITEM_PICTURES = {
    "itemNeedle": "needle",
    "itemSun": "panelSun",
    "itemCockie": "cookie",
    "itemCloud": "panelCloud",
    "itemHasami": "scissors",
    "itemChampagne": "champagne",
    "itemOnPanel": "switch",
    "itemApple": "apple",
    "itemFlower": "flower",
    "itemRainPanel": "panelRain",
    "itemDonuts": "donut",
    "itemCheese": "cheese",
    "itemAppleOn": "peeledApple",
    "itemApplePeel": "applePeel",
    "itemWheat": "wheat",
    "itemPie": "pie",
    "itemSpoon": "spoon",
    "itemKey2": "key",
    "itemMoonPanel": "panelMoon",
    "itemAMemo": "memo",
    "itemStormPanel": "panelStorm",
    "itemEmblem": "emblem",
    "itemDeathDrink": "poisonDrink",
    "itemDeathPie": "poisonPie",
    "itemSpoonDeath": "poisonSpoon",
    "itemDarkFlower": "wiltedFlower",
    "itemKeyBreak": "brokenKey",
    "itemHeart": "heart",
    "itemPortion": "potion",
    "itemSewing": "sewingKit",
    "itemLastPanel": "panelLobster",
    "itemLastKey": "lastKey",
}

# Pictures that tell colours apart by shape too, for eyes that mix red and
# green: each colour has its own mark, the same wherever it appears. A "dot"
# is the mark itself in its colour; a heart or a tile carries it in white.
COLOUR_MARKS = {  # colour -> (fill, edge, mark)
    "Red": ("#dd2e44", "#8a1626", "circle"),
    "Blue": ("#3b88c3", "#1d4f7a", "triangle"),
    "Yellow": ("#fdcb58", "#a77c12", "square"),
    "Green": ("#5cb85c", "#2c6e2c", "star"),
    "Orange": ("#f4900c", "#9a5600", "cross"),
}
MARK_SHAPES = {  # on a square of 100 x 100, centred at (50, 50), about 44 across
    "circle": '<circle cx="50" cy="50" r="{r}"/>',
    "triangle": '<path d="M50 {top} L{right} {bottom} L{left} {bottom} Z"/>',
    "square": '<rect x="{x0}" y="{x0}" width="{side}" height="{side}"/>',
    "star": '<path d="{star}"/>',
    "cross": '<path d="M{p} {lo} H{q} V{p} H{hi} V{q} H{q} V{hi} H{p} V{q} H{lo} V{p} H{p} Z"/>',
}
HEART_PATH = "M50 90 C20 68 4 50 4 31 C4 16 16 6 29 6 C39 6 46 12 50 20 C54 12 61 6 71 6 C84 6 96 16 96 31 C96 50 80 68 50 90 Z"
COMPOSED["orangeStar"] = [f'<path d="{star_path(47, 8, 0.5)}" fill="#f4900c" stroke="#9a5600" stroke-width="4" '
                          'stroke-linejoin="round"/><circle cx="50" cy="50" r="9" fill="#ffcc4d"/>']
for _colour in COLOUR_MARKS:
    COMPOSED[f"dot{_colour}"] = [("mark", _colour, 1.9, "fill")]
    COMPOSED[f"markedHeart{_colour}"] = [("shape", "heart", _colour), ("mark", _colour, 0.75, "white")]
    COMPOSED[f"markedTile{_colour}"] = [("shape", "tile", _colour), ("mark", _colour, 1.0, "white")]
    COMPOSED[f"markedDiamond{_colour}"] = [("shape", "diamond", _colour), ("mark", _colour, 0.7, "white")]

# The locks' panel pictures, by the names the scene gives them, and what each
# shows. The room's clues name the same pictures, so a clue and its panel look
# alike. Banded locks give every panel the same kinds of picture; the flower
# panels' bands start one flower further on each, so the answer is no diagonal.
HAT_BAND = ["dotRed", "dotBlue", "dotYellow"]
FLOWERS = ["rose", "sunflower", "hyacinth", "tulip", "whiteFlower"]
DEVIL_BAND = ["markedHeartRed", "markedHeartBlue", "markedHeartYellow", "markedHeartGreen"]
LOCK_PICTURES = {
    "GP1": "milk", "GP2": "cocktail", "GP3": "wine",
    "OP1": "markedTileRed", "OP2": "markedTileBlue", "OP3": "markedTileYellow", "OP4": "markedTileGreen",
    "PP1": "girl", "PP2": "boy", "PP3": "unicorn", "PP4": "chair",
    "AP1": "sparkle", "AP2": "orangeStar", "AP3": "markedDiamondBlue", "AP4": "circleRing", "AP5": "triangleUp",
    "AP6": "markedDiamondOrange",
    **{f"H{k}{j}": HAT_BAND[j - 1] for k in range(1, 6) for j in range(1, 4)},
    **{f"F{k}{j}": FLOWERS[(j + k - 2) % len(FLOWERS)] for k in range(1, 6) for j in range(1, 6)},
    **{f"D{k}{j}": DEVIL_BAND[j - 1] for k in range(1, 6) for j in range(1, 5)},
}
# The lantern's pictures count coffee spoons: LP1 is one spoon, LP4 four.
SPOON_COUNTS = {f"LP{count}": count for count in range(1, 5)}
# The nine-tile puzzle cuts one picture into nine pieces: a teddy bear in a
# nursery. Each piece shows where it belongs: a wooden frame runs round the
# whole picture, so an edge piece carries it on its outer side only and a
# corner piece on two, with a brass boss in each corner; the floor meets the
# wall in a curve and the rug is round, so no straight line across a piece
# reads as the picture's edge; and every piece has a toy of its own.
# Read row by row, the pieces are the panel pictures in the order that solves it.
PUZZLE_PIECES = ["DP8", "DP1", "DP4", "DP9", "DP2", "DP6", "DP7", "DP5", "DP3"]
PUZZLE_SCENE = [
    '<rect width="100" height="100" fill="#bfe0f2"/>',
    *(f'<circle cx="{x}" cy="{y}" r="1.6" fill="#e6f3fb"/>'
      for x in range(14, 96, 12) for y in range(14 + (x // 12 % 2) * 6, 70, 12)),
    '<path d="M0 74 C30 62 70 62 100 74 V100 H0 Z" fill="#f2d49a" stroke="#b98a4a" stroke-width="1.5"/>',
    '<ellipse cx="50" cy="84" rx="34" ry="10" fill="#e07a5f" stroke="#a3452f" stroke-width="1.5"/>',
    '<ellipse cx="50" cy="84" rx="24" ry="6" fill="none" stroke="#f6c89f" stroke-width="1.5"/>',
    ("teddyBear", 19, 20, 62),
    ("balloon", 6, 6, 24), ("moon", 43, 6, 13), ("star", 72, 7, 20),
    ("chick", 6, 42, 17), ("blossom", 79, 42, 15),
    ("yarn", 6, 76, 19), ("sparkles", 56, 87, 9), ("giftBox", 75, 75, 19),
    '<rect x="2" y="2" width="96" height="96" rx="3" fill="none" stroke="#7a4a22" stroke-width="4"/>',
    '<rect x="5.5" y="5.5" width="89" height="89" rx="2" fill="none" stroke="#e3b34a" stroke-width="1.5"/>',
    *(f'<circle cx="{x}" cy="{y}" r="3.2" fill="#e3b34a" stroke="#7a4a22" stroke-width="1.2"/>'
      for x in (4, 96) for y in (4, 96)),
]

# Number tiles for the locks that count: number0 .. number9.
DIGIT_TILE = "#5b8def"
DIGIT_INK = "#ffffff"


def emoji_file(text):
    """Twemoji names a file by the code points in hex, without the variation
    selector unless the sequence joins emoji."""
    points = [f"{ord(c):x}" for c in text]
    if "200d" not in points:
        points = [p for p in points if p != "fe0f"]
    return EMOJI_DIR / ("-".join(points) + ".svg")


def svg_body(text, where):
    """The viewBox and the inside of an SVG file."""
    match = re.search(r"<svg\b([^>]*)>(.*)</svg>\s*$", text, re.S)
    view = re.search(r'viewBox="([^"]+)"', match.group(1)) if match else None
    if not match or not view:
        raise ValueError(f"{where}: not an SVG drawing with a viewBox")
    return view.group(1), match.group(2)


class Sources:
    """Finds the SVG of every sprite name, and remembers every file it read."""

    def __init__(self):
        self.read = {}
        self.uses = 0

    def file(self, path):
        text = path.read_text(encoding="utf-8")
        self.read[str(path.relative_to(ROOT))] = hashlib.sha256(text.encode()).hexdigest()
        return text

    def svg(self, name, where):
        """A whole drawing, {"viewBox", "body"}, for the sprite name."""
        drawing = DRAWINGS / f"{name}.svg"
        if drawing.is_file():
            return svg_body(self.file(drawing), str(drawing))
        if name in SPRITES:
            path = emoji_file(SPRITES[name])
            if not path.is_file():
                raise ValueError(f"{where}: sprite {name} ({SPRITES[name]!r}) has no Twemoji drawing {path.name}")
            return svg_body(self.file(path), str(path))
        if name in COMPOSED:
            return "0 0 100 100", self.compose(COMPOSED[name], f"composed sprite {name}")
        raise ValueError(f"{where}: no sprite {name} (no emoji, no drawing {drawing.name}, no composition)")

    def nested(self, name, x, y, size, where):
        view, body = self.svg(name, where)
        # Each copy's ids are its own, so two copies of one drawing never share a clip.
        self.uses += 1
        prefix = f"u{self.uses}-"
        body = re.sub(r'id="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', body)
        body = re.sub(r'(url\(#|href="#)([^")]+)', lambda m: m.group(1) + prefix + m.group(2), body)
        return f'<svg x="{x}" y="{y}" width="{size}" height="{size}" viewBox="{view}">{body}</svg>'

    def compose(self, layers, where):
        parts = []
        for layer in layers:
            if isinstance(layer, str):
                parts.append(layer)
            elif layer[0] == "mark":
                parts.append(mark(*layer[1:]))
            elif layer[0] == "shape":
                fill, edge, _ = COLOUR_MARKS[layer[2]]
                shape = {"heart": f'<path d="{HEART_PATH}"/>',
                         "tile": '<rect x="6" y="6" width="88" height="88" rx="16"/>',
                         "diamond": '<path d="M50 3 L97 50 L50 97 L3 50 Z"/>'}[layer[1]]
                parts.append(f'<g fill="{fill}" stroke="{edge}" stroke-width="5" stroke-linejoin="round">{shape}</g>')
            else:
                parts.append(self.nested(*layer, where))
        return "".join(parts)


def mark(colour, scale, paint):
    """The colour's mark, about 44 x scale across, in its colour (with its edge) or in white."""
    fill, edge, shape = COLOUR_MARKS[colour]
    half = 22 * scale
    values = {"r": half * 0.95, "top": 50 - half * 1.05, "bottom": 50 + half * 0.8,
              "left": 50 - half * 1.1, "right": 50 + half * 1.1,
              "x0": 50 - half * 0.85, "side": half * 1.7, "star": star_path(half * 1.15),
              "p": 50 - half * 0.32, "q": 50 + half * 0.32, "lo": 50 - half, "hi": 50 + half}
    element = MARK_SHAPES[shape].format(**{k: f"{v:.2f}" if isinstance(v, float) else v for k, v in values.items()})
    if paint == "white":
        return f'<g fill="#ffffff" stroke="#2b2b2b" stroke-width="3" stroke-linejoin="round">{element}</g>'
    return f'<g fill="{fill}" stroke="{edge}" stroke-width="4" stroke-linejoin="round">{element}</g>'


def digit_svg(digit):
    """A blue tile with the digit's outline from DejaVu Sans Bold, as a path,
    so the picture does not depend on which fonts a machine has."""
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.ttLib import TTFont

    font = TTFont(str(DIGIT_FONT))
    glyphs = font.getGlyphSet()
    name = font.getBestCmap()[ord(str(digit))]
    glyph = glyphs[name]
    units = font["head"].unitsPerEm
    size = 72 / units  # the digit's em on the square of 100
    box = font["glyf"][name]
    width, height = (box.xMax - box.xMin) * size, (box.yMax - box.yMin) * size
    dx, dy = 50 - width / 2 - box.xMin * size, 50 + height / 2 + box.yMin * size
    pen = SVGPathPen(glyphs)
    glyph.draw(TransformPen(pen, (size, 0, 0, -size, dx, dy)))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
            f'<rect x="1" y="1" width="98" height="98" rx="20" fill="{DIGIT_TILE}"/>'
            f'<path fill="{DIGIT_INK}" d="{pen.getCommands()}"/></svg>')


def spoons_layers(count):
    """count spoons, one to four, on a grid of two by two at one size whatever the count."""
    places = {1: [(0.5, 0.5)], 2: [(0, 0.5), (1, 0.5)], 3: [(0, 0), (1, 0), (0.5, 1)],
              4: [(0, 0), (1, 0), (0, 1), (1, 1)]}[count]
    return [("spoon", round(2 + column * 48, 2), round(2 + row * 48, 2), 48) for column, row in places]


def screen_views(scene):
    """For each of SCREENS, the scene's canvas there, as the engine lays it
    out (growing in height with a taller screen up to the scene's "tallest"),
    and the pixels of one layout unit on it (the canvas fitted whole)."""
    width, height = scene["size"]
    tallest = scene.get("tallest", height)
    for screen_width, screen_height in SCREENS:
        canvas = min(max(width * screen_height / screen_width, height), tallest)
        yield canvas - height, min(screen_width / width, screen_height / canvas)


def scene_pixels():
    """The most pixels, across or down, that the scenes cover with each sprite
    name on any of SCREENS: an object's size (a filling object grows with the
    canvas) times the largest scale its own and its parents' animation clips
    give it; and the names the first scene (the title) draws."""
    largest, first = {}, set()

    def clip_scale(source):
        scale = 1.0
        for clip in (source.get("animator") or {}).get("triggers", {}).values():
            for key in clip.get("keys", []):
                value = key.get("scale")
                if isinstance(value, (int, float)):
                    scale = max(scale, abs(value))
                elif isinstance(value, list):
                    scale = max(scale, *map(abs, value))
        return scale

    def walk(objects, grown, extra, pixels, title):
        for source in objects:
            if "include" in source:
                fragment = json.loads((CONTENT / source["include"]).read_text(encoding="utf-8"))
                walk(fragment["objects"], grown, extra, pixels, title)
                continue
            own = grown * clip_scale(source)
            own_extra = extra if source.get("anchor") == "fill" else 0
            width, height = source.get("size", [0, 0])
            side = max(width, height + own_extra) * own * pixels
            names = [source["look"]["sprite"]] if "sprite" in source.get("look", {}) else []
            for picture in source.get("pictures", []):
                if isinstance(picture, str):
                    names.append(picture)
                elif "sprite" in picture:
                    names.append(picture["sprite"])
            for name in names:
                largest[name] = max(largest.get(name, 0), side)
                if title:
                    first.add(name)
            walk(source.get("children", []), own, own_extra, pixels, title)

    for scene_file in SCENES:
        scene = json.loads((CONTENT / scene_file).read_text(encoding="utf-8"))
        for extra, pixels in screen_views(scene):
            walk(scene["objects"], 1.0, extra, pixels, scene_file == SCENES[-1])
    return largest, first


def device_scale():
    """Pixels per layout unit on the sharpest screen, a little over, so that
    rounding never leaves a sprite a pixel short."""
    scale = 0
    for scene in SCENES:
        for _, pixels in screen_views(json.loads((CONTENT / scene).read_text(encoding="utf-8"))):
            scale = max(scale, pixels)
    return math.ceil(scale * 10000) / 10000


def resolve(name):
    """The drawing a sprite name shows, through the tables of second names."""
    for table in (ITEM_PICTURES, LOCK_PICTURES, ALIASES):
        name = table.get(name, name)
    return ALIASES.get(name, name)


def rasterise(svg_text, pixels, out):
    source = out.with_suffix(".svg")
    source.write_text(svg_text, encoding="utf-8")
    subprocess.run(["rsvg-convert", "--width", str(pixels), "--height", str(pixels), "--keep-aspect-ratio",
                    "--output", str(out), str(source)], check=True)


def pack(sizes, early):
    """Places square sprites on pages of at most PAGE x PAGE, the `early` ones
    first (a page is read when one of its sprites is first drawn, so the
    first screen waits for one page), largest first, each into the free
    rectangle it fills best, the rest of which is cut in two; returns
    {name: [x, y, side, side, page]} and the pages' sizes."""
    def cell(side):
        return -(-(side + ALIGN) // ALIGN) * ALIGN

    boxes, pages, free = {}, [], []  # free: [page, x, y, w, h]
    for name in sorted(sizes, key=lambda name: (name not in early, -sizes[name], name)):
        side, need = sizes[name], cell(sizes[name])
        fits = [r for r in free if r[3] >= need and r[4] >= need]
        if not fits:
            pages.append([0, 0])
            free.append([len(pages) - 1, 0, 0, PAGE + ALIGN, PAGE + ALIGN])
            fits = free[-1:]
        best = min(fits, key=lambda r: (r[3] * r[4] - need * need, r[0], r[2], r[1]))
        free.remove(best)
        page, x, y, w, h = best
        boxes[name] = [x, y, side, side, page]
        pages[page] = [max(pages[page][0], x + side), max(pages[page][1], y + side)]
        # Cut along the longer leftover, so the larger piece stays whole.
        if w - need > h - need:
            free += [[page, x + need, y, w - need, h], [page, x, y + need, need, h - need]]
        else:
            free += [[page, x, y + need, w, h - need], [page, x + need, y, w - need, need]]
        free = [r for r in free if r[3] >= ALIGN * 2 and r[4] >= ALIGN * 2]
    return boxes, [[-(-w // ALIGN) * ALIGN, -(-h // ALIGN) * ALIGN] for w, h in pages]


def licence_text():
    copyright = DIGIT_FONT_LICENCE.read_text(encoding="utf-8")
    vera = copyright[copyright.index("Files: *"):copyright.index("Files: debian/*")]
    vera = "\n".join("" if line.strip() == "." else line.strip() for line in vera.splitlines()).strip()
    return """The sprites of atlas*.png are drawn from these sources:

Twemoji, the emoji drawings of npm's @twemoji/svg (installed into tools/art by
npm ci): Copyright 2019 Twitter, Inc and other contributors; Copyright 2023
jdecked and other contributors. The graphics are licensed under CC-BY 4.0,
https://creativecommons.org/licenses/by/4.0/ . The package that carries them is
MIT-licensed (Copyright (c) 2023 Samuel Kopp). Many sprites are Twemoji
drawings as they are; some (the weather panels, the poisoned dishes, the sewing
kit, the devil's emblem, the last key, the spoon counts, the puzzle's picture)
are composed of them with our own shapes.

The number tiles carry digits drawn from the outlines of DejaVu Sans Bold
(Debian's fonts-dejavu-core): Copyright (c) 2003 by Bitstream, Inc.; DejaVu
changes are in the public domain. From Debian's copyright file of the font:

""" + vera + """

Every other drawing (tools/art/svg/*.svg: the switch, the apple peel, the
peeled apple, the potion, the broken key, the jelly and what is left of it,
the wheat, the two doorways with arrows, the sheep; the colour marks) is this game's own.
"""


def build(work):
    """Draws every sprite into work/ and returns the index and the page pictures."""
    from PIL import Image

    sources = Sources()
    wanted, first = scene_pixels()
    drawings = {}   # drawing name -> svg text
    for path in sorted(DRAWINGS.glob("*.svg")):
        if path.stem in SPRITES or path.stem in COMPOSED:
            raise ValueError(f"{path}: sprite {path.stem} is also an emoji or a composition; give the drawing its own name")
    for name in list(SPRITES) + list(COMPOSED) + sorted(p.stem for p in DRAWINGS.glob("*.svg")):
        if name in drawings:
            continue
        if name in COMPOSED:
            body = sources.compose(COMPOSED[name], f"composed sprite {name}")
            drawings[name] = f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">{body}</svg>'
        else:
            view, body = sources.svg(name, "the sprite table")
            drawings[name] = f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{view}">{body}</svg>'
    for digit in range(10):
        drawings[f"number{digit}"] = digit_svg(digit)
    for name, count in SPOON_COUNTS.items():
        drawings[name] = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">' +
                          sources.compose(spoons_layers(count), name) + "</svg>")
    puzzle = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">' +
              sources.compose(PUZZLE_SCENE, "the puzzle's picture") + "</svg>")
    drawings["puzzlePicture"] = puzzle

    aliases = {**ALIASES, **LOCK_PICTURES, **ITEM_PICTURES}
    for alias in aliases:
        target = resolve(alias)
        if target not in drawings and target not in PUZZLE_PIECES:
            raise ValueError(f"sprite {alias} names {target}, which nothing draws")
    sizes = {}
    for name, side in wanted.items():
        target = resolve(name)
        if target in PUZZLE_PIECES:
            target = "puzzlePicture"
            side *= 3
        if target not in drawings:
            continue  # the atlas test names a scene's sprite that nothing draws
        sizes[target] = max(sizes.get(target, 0), side)
    # Whole pixels, and a hair more, so that a side that is a whole number of
    # pixels on a screen is never rounded below it.
    pixels = {name: min(MAX_PIXELS * (3 if name == "puzzlePicture" else 1),
                        max(MIN_PIXELS, math.ceil(sizes.get(name, 0) * 1.0005)))
              for name in drawings}
    # The puzzle's pieces are cut from one picture, so it divides by three.
    pixels["puzzlePicture"] = -(-pixels["puzzlePicture"] // 3) * 3

    files = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        jobs = {name: pool.submit(rasterise, svg, pixels[name], work / f"{name}.png") for name, svg in drawings.items()}
        for name, job in jobs.items():
            job.result()
            files[name] = work / f"{name}.png"
    pictures = {name: Image.open(path).convert("RGBA") for name, path in files.items()}
    whole = pictures.pop("puzzlePicture")
    piece = whole.width // 3
    for i, name in enumerate(PUZZLE_PIECES):
        row, column = divmod(i, 3)
        pictures[name] = whole.crop((column * piece, row * piece, (column + 1) * piece, (row + 1) * piece))
    pictures["puzzlePicture"] = whole.resize((piece, piece), Image.LANCZOS)

    boxes, page_sizes = pack({name: picture.width for name, picture in pictures.items()}, {resolve(n) for n in first})
    pages = [Image.new("RGBA", tuple(size), (0, 0, 0, 0)) for size in page_sizes]
    for name, (x, y, _, _, page) in boxes.items():
        pages[page].alpha_composite(pictures[name], (x, y))
    for alias in aliases:
        target = resolve(alias)
        boxes[alias] = boxes[target]
    inputs = {"tool": hashlib.sha256(pathlib.Path(__file__).read_bytes()).hexdigest(),
              "digits": hashlib.sha256(DIGIT_FONT.read_bytes()).hexdigest(),
              "rsvg-convert": subprocess.run(["rsvg-convert", "--version"], capture_output=True, text=True,
                                             check=True).stdout.strip(),
              "files": dict(sorted(sources.read.items())),
              "pixels": dict(sorted(pixels.items()))}
    return boxes, pages, hashlib.sha256(json.dumps(inputs, sort_keys=True).encode()).hexdigest()


def index_text(scale, boxes, page_names, digest, page_digests):
    lines = ",\n".join(f"    {json.dumps(name)}: {json.dumps(box)}" for name, box in sorted(boxes.items()))
    return ('{\n  "scale": ' + f"{scale:g}" + ',\n  "pages": ' + json.dumps(page_names) +
            ',\n  "sources": ' + json.dumps(digest) + ',\n  "pageDigests": ' + json.dumps(page_digests) +
            ',\n  "sprites": {\n' + lines + "\n  }\n}\n")


def check():
    """The atlas is what the tool would write: the same inputs, and pages
    that are the files it wrote from them."""
    index_file = TARGET / "atlas.json"
    try:
        index = json.loads(index_file.read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        print(f"{index_file}: {error}", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        _, _, digest = build(pathlib.Path(work))
    if digest != index.get("sources"):
        print(f"{index_file}: stale: the drawings, the tables of tools/make_atlas.py or the scenes' sprite sizes "
              "changed since it was written; run /usr/bin/python3 tools/make_atlas.py", file=sys.stderr)
        return 1
    for name, expected in zip(index.get("pages", []), index.get("pageDigests", [])):
        actual = hashlib.sha256((TARGET / name).read_bytes()).hexdigest()
        if actual != expected:
            print(f"{TARGET / name}: not the page tools/make_atlas.py wrote; run it again", file=sys.stderr)
            return 1
    print(f"{index_file}: up to date")
    return 0


def main():
    from PIL import Image

    for needed, how in ((EMOJI_DIR, "run npm ci in tools/art"), (DIGIT_FONT, "install fonts-dejavu-core"),
                        (DIGIT_FONT_LICENCE, "install fonts-dejavu-core")):
        if not needed.exists():
            print(f"{needed}: missing; {how}", file=sys.stderr)
            return 1
    if "--check" in sys.argv[1:]:
        return check()
    with tempfile.TemporaryDirectory() as work:
        boxes, pages, digest = build(pathlib.Path(work))
    TARGET.mkdir(parents=True, exist_ok=True)
    for old in TARGET.glob("atlas*.png"):
        old.unlink()
    names, digests = [], []
    for i, page in enumerate(pages):
        name = f"atlas{i}.png"
        # 256 colours a page keep the download small; the drawings are flat.
        page.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(TARGET / name, optimize=True)
        names.append(name)
        digests.append(hashlib.sha256((TARGET / name).read_bytes()).hexdigest())
    (TARGET / "atlas.json").write_text(index_text(device_scale(), boxes, names, digest, digests), encoding="utf-8")
    (TARGET / "LICENSE.txt").write_text(licence_text(), encoding="utf-8")
    total = sum((TARGET / name).stat().st_size for name in names)
    print(f"content/art: {len(boxes)} sprite names on {len(pages)} pages "
          f"({', '.join(f'{p.width}x{p.height}' for p in pages)}), {total} bytes")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ValueError, subprocess.CalledProcessError) as error:
        print(f"tools/make_atlas.py: {error}", file=sys.stderr)
        sys.exit(1)
