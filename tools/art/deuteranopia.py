#!/usr/bin/python3
"""Shows pictures as an eye without green cones sees them, to check that no
lock or clue rests on red against green.

    /usr/bin/python3 tools/art/deuteranopia.py OUT.png IN.png [IN.png ...]

Each picture is put beside its simulation (in a row per picture) in OUT.png.
The simulation is Machado, Oliveira and Fernandes's (2009) matrix for full
deuteranopia, applied to linear light. Needs python3-pil.
"""

import sys

MATRIX = ((0.367322, 0.860646, -0.227968),
          (0.280085, 0.672501, 0.047413),
          (-0.011820, 0.042940, 0.968881))


def to_linear(value):
    value /= 255
    return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4


def to_byte(value):
    value = min(max(value, 0.0), 1.0)
    value = value * 12.92 if value <= 0.0031308 else 1.055 * value ** (1 / 2.4) - 0.055
    return round(value * 255)


def simulate(picture):
    linear = [to_linear(v) for v in range(256)]
    # A table per output channel and input channel keeps it a few table look-ups a pixel.
    rgb = picture.convert("RGB")
    out = rgb.copy()
    pixels, target = rgb.load(), out.load()
    cache = {}
    for y in range(rgb.height):
        for x in range(rgb.width):
            colour = pixels[x, y]
            seen = cache.get(colour)
            if seen is None:
                r, g, b = (linear[c] for c in colour)
                seen = tuple(to_byte(row[0] * r + row[1] * g + row[2] * b) for row in MATRIX)
                cache[colour] = seen
            target[x, y] = seen
    return out


def main(arguments):
    from PIL import Image

    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    pictures = [Image.open(name) for name in arguments[1:]]
    width = max(p.width for p in pictures) * 2
    sheet = Image.new("RGB", (width, sum(p.height for p in pictures)), (0, 0, 0))
    y = 0
    for picture in pictures:
        sheet.paste(picture.convert("RGB"), (0, y))
        sheet.paste(simulate(picture), (width // 2, y))
        y += picture.height
    sheet.save(arguments[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
