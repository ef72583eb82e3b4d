#!/usr/bin/python3
"""Renders the game's sprites from a colour emoji font into one atlas.

    /usr/bin/python3 tools/make_atlas.py          # writes content/art/atlas.png and atlas.json

The atlas is a grid of square cells, one sprite each, named in SPRITES below by
what the sprite shows in the room; a scene names them in "sprite" looks and in
"pictures". The index, {"image": "atlas.png", "sprites": {"name": [x, y, w, h]}},
is read by the renderer relative to its own folder. Each emoji is drawn at the
font's bitmap size, cropped to what it paints and scaled into the cell with a
transparent border, so sampling at a sprite's edge never reads its neighbour.
Digits are drawn as tiles of their own so that the number pictures of the locks
read alike whatever the font does with keycaps.

Needs Debian's fonts-noto-color-emoji and python3-pil (under /usr/bin/python3).
Run it again when SPRITES changes, and commit both outputs.
"""

import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FONT = pathlib.Path("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
FONT_LICENCE = pathlib.Path("/usr/share/doc/fonts-noto-color-emoji/copyright")
DIGIT_FONT = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
TARGET = ROOT / "content" / "art"
CELL = 72      # pixels of one sprite's cell
BORDER = 2     # transparent pixels around each sprite inside its cell
COLUMNS = 16
BITMAP_SIZE = 109  # the one size the font's colour bitmaps come in

# name -> emoji. Grouped by where the room uses them; a name says what the
# sprite is, not which object shows it, so one sprite serves many objects.
SPRITES = {
    # first wall and the things on it
    "hat": "\U0001F3A9", "duck": "\U0001F986", "cookie": "\U0001F36A", "octopus": "\U0001F419",
    "apple": "\U0001F34E", "greenApple": "\U0001F34F", "horse": "\U0001F40E", "horseFace": "\U0001F434",
    "grass": "\U0001F33F", "herb": "\U0001F331", "champagne": "\U0001F37E", "glasses": "\U0001F942",
    "dog": "\U0001F415", "dogFace": "\U0001F436", "sleep": "\U0001F4A4", "balloon": "\U0001F388",
    "donut": "\U0001F369", "cheese": "\U0001F9C0", "rat": "\U0001F400", "mouseFace": "\U0001F42D",
    "coffee": "\u2615", "spoon": "\U0001F944", "plate": "\U0001F37D\uFE0F", "teapot": "\U0001FAD6",
    "wine": "\U0001F377", "cocktail": "\U0001F379", "milk": "\U0001F95B", "juice": "\U0001F9C3",
    "tea": "\U0001F375", "bottle": "\U0001F9F4", "babyBottle": "\U0001F37C", "flask": "\U0001F9EA",
    "skull": "\U0001F480", "skullBones": "\u2620\uFE0F",
    "flower": "\U0001F338", "tulip": "\U0001F337", "rose": "\U0001F339", "sunflower": "\U0001F33B",
    "blossom": "\U0001F33C", "hibiscus": "\U0001F33A", "hyacinth": "\U0001FABB", "bouquet": "\U0001F490",
    "wiltedFlower": "\U0001F940", "whiteFlower": "\U0001F4AE", "pottedPlant": "\U0001FAB4", "vase": "\U0001F3FA", "wheat": "\U0001F33E",
    "pie": "\U0001F967", "cake": "\U0001F370", "cupcake": "\U0001F9C1", "bread": "\U0001F35E",
    "boy": "\U0001F466", "girl": "\U0001F467", "angel": "\U0001F47C", "devil": "\U0001F608",
    "imp": "\U0001F47F", "ghost": "\U0001F47B", "halo": "\U0001F607",
    "brokenHeart": "\U0001F494", "sparklingHeart": "\U0001F496",
    "thread": "\U0001F9F5", "needle": "\U0001FAA1", "yarn": "\U0001F9F6", "scissors": "\u2702\uFE0F",
    "teddyBear": "\U0001F9F8", "key": "\U0001F511", "oldKey": "\U0001F5DD\uFE0F", "lock": "\U0001F512",
    "unlock": "\U0001F513", "sheep": "\U0001F411", "ram": "\U0001F40F", "unicorn": "\U0001F984",
    "sock": "\U0001F9E6", "emblem": "\U0001F3C5", "medal": "\U0001F396\uFE0F", "crown": "\U0001F451",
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
    # lock pictures: colours, shapes and suits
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
ALIASES = {"heart": "heartRed", "potion": "flask"}

# What each of the 32 items looks like, by its stem: the bar icon, the highlighted
# icon and the close-up of an item all show the sprite item<Stem>, so an item's
# picture is said here once.
ITEM_PICTURES = {
    "itemNeedle": "needle",
    "itemSun": "sun",
    "itemCockie": "cookie",
    "itemCloud": "cloud",
    "itemHasami": "scissors",
    "itemChampagne": "champagne",
    "itemOnPanel": "lightBulb",
    "itemApple": "apple",
    "itemFlower": "flower",
    "itemRainPanel": "rain",
    "itemDonuts": "donut",
    "itemCheese": "cheese",
    "itemAppleOn": "greenApple",
    "itemApplePeel": "ribbon",
    "itemWheat": "wheat",
    "itemPie": "pie",
    "itemSpoon": "spoon",
    "itemKey2": "key",
    "itemMoonPanel": "fullMoon",
    "itemAMemo": "memo",
    "itemStormPanel": "storm",
    "itemEmblem": "emblem",
    "itemDeathDrink": "skullBones",
    "itemDeathPie": "cake",
    "itemSpoonDeath": "spoon",
    "itemDarkFlower": "wiltedFlower",
    "itemKeyBreak": "oldKey",
    "itemHeart": "heart",
    "itemPortion": "potion",
    "itemSewing": "thread",
    "itemLastPanel": "star",
    "itemLastKey": "key",
}

# The locks' panel pictures, by the names the scene gives them, and what each
# shows. The room's clues name the same pictures, so a clue and its panel look
# alike. Banded locks give every panel the same kinds of picture; the flower
# panels' bands start one flower further on each, so the answer is no diagonal.
HAT_BAND = ["circleRed", "circleBlue", "circleYellow"]
FLOWERS = ["rose", "sunflower", "hyacinth", "tulip", "whiteFlower"]
DEVIL_BAND = ["heartRed", "heartBlue", "heartYellow", "heartGreen"]
LOCK_PICTURES = {
    "GP1": "milk", "GP2": "cocktail", "GP3": "wine",
    "OP1": "squareRed", "OP2": "squareBlue", "OP3": "squareYellow", "OP4": "squareGreen",
    "PP1": "girl", "PP2": "boy", "PP3": "unicorn", "PP4": "chair",
    "AP1": "sparkle", "AP2": "starOutline", "AP3": "diamondBlue", "AP4": "circleRing", "AP5": "triangleUp",
    "AP6": "diamondOrange",
    **{f"H{k}{j}": HAT_BAND[j - 1] for k in range(1, 6) for j in range(1, 4)},
    **{f"F{k}{j}": FLOWERS[(j + k - 2) % len(FLOWERS)] for k in range(1, 6) for j in range(1, 6)},
    **{f"D{k}{j}": DEVIL_BAND[j - 1] for k in range(1, 6) for j in range(1, 5)},
}
# The lantern's pictures count coffee spoons: LP1 is one spoon, LP4 four.
SPOON_COUNTS = {f"LP{count}": count for count in range(1, 5)}
# The nine-tile puzzle cuts one picture into nine pieces. Read row by row, the
# pieces are the panel pictures in the order that solves the puzzle.
PUZZLE_PICTURE = "\U0001F9F8"
PUZZLE_BACKGROUND = (0xF6, 0xE7, 0xC8, 0xFF)
PUZZLE_PIECES = ["DP8", "DP1", "DP4", "DP9", "DP2", "DP6", "DP7", "DP5", "DP3"]

# Number tiles for the locks that count: number0 .. number9.
DIGIT_TILE = (0x5B, 0x8D, 0xEF, 0xFF)
DIGIT_INK = (0xFF, 0xFF, 0xFF, 0xFF)


def emoji_sprite(font, text):
    from PIL import Image, ImageDraw

    canvas = Image.new("RGBA", (BITMAP_SIZE * 3, BITMAP_SIZE * 2), (0, 0, 0, 0))
    ImageDraw.Draw(canvas).text((BITMAP_SIZE // 2, BITMAP_SIZE // 4), text, font=font, embedded_color=True)
    box = canvas.getbbox()
    if box is None:
        return None
    return fit(canvas.crop(box))


def spoons_sprite(font, count):
    """count spoons, one to four, on a grid of two by two at one size whatever the count."""
    from PIL import Image

    inner = CELL - 2 * BORDER
    step = inner // 2
    spoon = emoji_sprite(font, SPRITES["spoon"]).resize((step, step), Image.LANCZOS)
    places = {1: [(0.5, 0.5)], 2: [(0, 0.5), (1, 0.5)], 3: [(0, 0), (1, 0), (0.5, 1)],
              4: [(0, 0), (1, 0), (0, 1), (1, 1)]}[count]
    grid = Image.new("RGBA", (inner, inner), (0, 0, 0, 0))
    for column, row in places:
        grid.alpha_composite(spoon, (round(column * step), round(row * step)))
    return fit(grid)


def puzzle_pieces(font):
    """The puzzle's picture on its background, cut into nine cells."""
    from PIL import Image

    inner = CELL - 2 * BORDER
    whole = Image.new("RGBA", (3 * inner, 3 * inner), PUZZLE_BACKGROUND)
    picture = emoji_sprite(font, PUZZLE_PICTURE).resize((3 * inner, 3 * inner), Image.LANCZOS)
    whole.alpha_composite(picture)  # the emoji's cell keeps its proportions
    pieces = []
    for i, name in enumerate(PUZZLE_PIECES):
        row, column = divmod(i, 3)
        cell = Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))
        cell.alpha_composite(whole.crop((column * inner, row * inner, (column + 1) * inner, (row + 1) * inner)),
                             (BORDER, BORDER))
        pieces.append((name, cell))
    return pieces


def digit_sprite(digit):
    from PIL import Image, ImageDraw, ImageFont

    size = BITMAP_SIZE
    tile = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(tile)
    draw.rounded_rectangle((0, 0, size - 1, size - 1), radius=size // 5, fill=DIGIT_TILE)
    font = ImageFont.truetype(str(DIGIT_FONT), int(size * 0.72))
    draw.text((size / 2, size / 2), str(digit), font=font, fill=DIGIT_INK, anchor="mm")
    return fit(tile)


def fit(picture):
    """Scales a picture into a cell, keeping its proportions, centred."""
    from PIL import Image

    inner = CELL - 2 * BORDER
    scale = inner / max(picture.width, picture.height)
    width, height = max(1, round(picture.width * scale)), max(1, round(picture.height * scale))
    scaled = picture.resize((width, height), Image.LANCZOS)
    cell = Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))
    cell.alpha_composite(scaled, ((CELL - width) // 2, (CELL - height) // 2))
    return cell


def licence_text():
    text = FONT_LICENCE.read_text(encoding="utf-8")
    start = text.index("SIL OPEN FONT LICENSE Version 1.1")
    lines = [line[1:] if line.startswith(" ") else line for line in text[start:].splitlines()]
    body = "\n".join("" if line == "." else line for line in lines)
    # The licence text runs until the next stanza of the copyright file.
    body = body.split("\nLicense:")[0]
    return ("atlas.png is drawn from Noto Color Emoji (Debian's fonts-noto-color-emoji).\n"
            "Copyright 2013-2017 Google Inc.\n"
            "The font is licensed under the SIL Open Font License, Version 1.1:\n\n" + body.strip() + "\n")


def main():
    from PIL import Image, ImageFont

    for needed in (FONT, DIGIT_FONT, FONT_LICENCE):
        if not needed.is_file():
            print(f"{needed}: missing; install fonts-noto-color-emoji and fonts-dejavu-core", file=sys.stderr)
            return 1
    font = ImageFont.truetype(str(FONT), BITMAP_SIZE)
    cells = []
    for name, text in SPRITES.items():
        sprite = emoji_sprite(font, text)
        if sprite is None:
            print(f"{FONT}: draws nothing for sprite {name} ({text!r})", file=sys.stderr)
            return 1
        cells.append((name, sprite))
    cells += [(f"number{digit}", digit_sprite(digit)) for digit in range(10)]
    cells += [(name, spoons_sprite(font, count)) for name, count in SPOON_COUNTS.items()]
    cells += puzzle_pieces(font)

    rows = (len(cells) + COLUMNS - 1) // COLUMNS
    atlas = Image.new("RGBA", (COLUMNS * CELL, rows * CELL), (0, 0, 0, 0))
    index = {}
    for i, (name, sprite) in enumerate(cells):
        x, y = (i % COLUMNS) * CELL, (i // COLUMNS) * CELL
        atlas.alpha_composite(sprite, (x, y))
        index[name] = [x + BORDER, y + BORDER, CELL - 2 * BORDER, CELL - 2 * BORDER]
    for alias, name in {**ALIASES, **LOCK_PICTURES}.items():
        index[alias] = index[name]
    for alias, name in ITEM_PICTURES.items():
        index[alias] = index[name]

    TARGET.mkdir(parents=True, exist_ok=True)
    # A palette of 256 colours keeps the file small enough for the web page;
    # the emoji are flat enough that no dithering is needed.
    atlas.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save(
        TARGET / "atlas.png", optimize=True)
    lines = ",\n".join(f"    {json.dumps(name)}: {json.dumps(box)}" for name, box in index.items())
    (TARGET / "atlas.json").write_text('{\n  "image": "atlas.png",\n  "sprites": {\n' + lines + "\n  }\n}\n",
                                       encoding="utf-8")
    (TARGET / "LICENSE.txt").write_text(licence_text(), encoding="utf-8")
    size = (TARGET / "atlas.png").stat().st_size
    print(f"{(TARGET / 'atlas.png').relative_to(ROOT)}: {len(cells)} sprites, {atlas.width}x{atlas.height}, {size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
