#!/usr/bin/python3
"""Subsets the game's font to the glyphs of every text the game can show.

    /usr/bin/python3 tools/font_subset.py           # writes content/fonts/QuorvaneSans.otf
    /usr/bin/python3 tools/font_subset.py --check   # fails when a text has a glyph the font lacks

The texts are the string literals of the controllers' sources (game/, title/,
share/, backends/, and the engine's notices) and every string of the content files (content/*.json and
their fragments), plus basic Latin. Run it again whenever texts change; the
--check mode runs as a test so that a new text without its glyphs is caught.

Needs Debian's fonts-noto-cjk and python3-fonttools (under /usr/bin/python3).
"""

import argparse
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
SOURCE_INDEX = 0  # Noto Sans CJK JP; it carries the Hangul and Latin glyphs too
FAMILY = "Noto Sans CJK JP Regular"
LICENCE = pathlib.Path("/usr/share/doc/fonts-noto-cjk/copyright")
TARGET = ROOT / "content" / "fonts" / "QuorvaneSans.otf"
SOURCE_FOLDERS = ("game", "title", "share", "backends")
# The engine's own texts a player sees (the notice of a failed save).
SOURCE_FILES = ("engine/notices.cpp",)
SOURCE_SUFFIXES = (".cpp", ".h")

# Basic Latin, the no-break space and the ellipsis the text layout may use.
EXTRA = {chr(c) for c in range(0x20, 0x7F)} | {"\u00a0", "\u2026"}

# A C++ string literal with an optional u8/L/u/U prefix; raw strings are not used.
LITERAL = re.compile(r'(?:u8|[LuU])?"((?:[^"\\\n]|\\.)*)"')
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "r": "\r"}


def unescape(text):
    def replace(match):
        body = match.group(1)
        if body[0] in "uU":
            return chr(int(body[1:], 16))
        return ESCAPES.get(body, body)
    return re.sub(r"\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)", replace, text)


def source_files():
    for folder in SOURCE_FOLDERS:
        yield from sorted((ROOT / folder).rglob("*"))
    for name in SOURCE_FILES:
        yield ROOT / name


def source_texts():
    for path in source_files():
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        code = COMMENT.sub("", path.read_text(encoding="utf-8"))
        for match in LITERAL.finditer(code):
            yield path, unescape(match.group(1))


def json_strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            yield from json_strings(item)
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from json_strings(item)


def content_texts():
    for path in sorted((ROOT / "content").rglob("*.json")):
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except ValueError as error:
            sys.exit(f"{path}: not valid JSON: {error}")
        for text in json_strings(data):
            yield path, text


def wanted_characters():
    """Every character a text can show, with one place it comes from."""
    found = {}
    for path, text in list(source_texts()) + list(content_texts()):
        for char in text:
            if char.isprintable() or char == "\u3000":
                found.setdefault(char, path)
    for char in EXTRA:
        found.setdefault(char, None)
    return found


def build():
    from fontTools import subset
    from fontTools.ttLib import TTCollection

    font = TTCollection(str(SOURCE)).fonts[SOURCE_INDEX]
    characters = wanted_characters()
    cmap = font.getBestCmap()
    missing = sorted(c for c in characters if ord(c) not in cmap)
    if missing:
        for char in missing:
            print(f"{SOURCE}: lacks U+{ord(char):04X} {char!r} (from {characters[char]})", file=sys.stderr)
        return 1
    options = subset.Options()
    options.layout_features = ["kern", "palt", "vert", "liga"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in characters])
    subsetter.subset(font)
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    font.save(str(TARGET))
    (TARGET.parent / "LICENSE.txt").write_text(licence_text(font["name"].getDebugName(0)), encoding="utf-8")
    print(f"{TARGET.relative_to(ROOT)}: {len(characters)} characters, {TARGET.stat().st_size} bytes")
    return 0


def licence_text(copyright):
    text = LICENCE.read_text(encoding="utf-8")
    start = text.index("SIL OPEN FONT LICENSE Version 1.1")
    lines = [line[1:] if line.startswith(" ") else line for line in text[start:].splitlines()]
    body = "\n".join("" if line == "." else line for line in lines)
    return (f"QuorvaneSans.otf is a subset of {FAMILY}.\n{copyright}\n"
            "It is licensed under the SIL Open Font License, Version 1.1:\n\n" + body.strip() + "\n")


def check():
    from fontTools.ttLib import TTFont

    if not TARGET.is_file():
        print(f"{TARGET}: missing; run tools/font_subset.py", file=sys.stderr)
        return 1
    cmap = TTFont(str(TARGET)).getBestCmap()
    missing = {c: p for c, p in wanted_characters().items() if ord(c) not in cmap}
    by_place = {}
    for char, path in sorted(missing.items()):
        by_place.setdefault(path.relative_to(ROOT) if path else "basic Latin", []).append(char)
    for where, chars in sorted(by_place.items(), key=lambda item: str(item[0])):
        shown = "".join(chars[:40]) + (f" and {len(chars) - 40} more" if len(chars) > 40 else "")
        print(f"{TARGET.relative_to(ROOT)} lacks {len(chars)} characters of {where}: {shown}", file=sys.stderr)
    if missing:
        print("run /usr/bin/python3 tools/font_subset.py to add them", file=sys.stderr)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only check the committed font")
    args = parser.parse_args()
    return check() if args.check else build()


if __name__ == "__main__":
    sys.exit(main())
