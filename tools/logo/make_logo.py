#!/usr/bin/python3
"""Draws the Orlenby logo (resources/orlenby-logo.png): a ring holding four stacked layer bars,
and the word ORLENBY in the embedded Michroma face. Drawn at 4x and scaled down for clean edges.

    /usr/bin/python3 tools/logo/make_logo.py      (Debian python3-pil)
"""
from pathlib import Path
from PIL import Image, ImageDraw, ImageFont

root = Path(__file__).resolve().parents[2]
scale = 4
width, height = 192, 48
accent = (111, 155, 255, 255)
text = (236, 231, 221, 255)

image = Image.new("RGBA", (width * scale, height * scale), (0, 0, 0, 0))
draw = ImageDraw.Draw(image)

# The mark: a ring with four bars of falling length, the layers stacked on the guide.
cx, cy, r = 24 * scale, 24 * scale, 20 * scale
draw.ellipse((cx - r, cy - r, cx + r, cy + r), outline=accent, width=4 * scale)
for i, length in enumerate((22, 18, 13, 8)):
    y = cy - 11 * scale + i * 7 * scale
    draw.rounded_rectangle((cx - 11 * scale, y, cx - 11 * scale + length * scale, y + 4 * scale),
                           radius=2 * scale, fill=text if i == 0 else accent)

font = ImageFont.truetype(str(root / "resources" / "Michroma-Regular.ttf"), 19 * scale)
draw.text((52 * scale, cy), "ORLENBY", font=font, fill=text, anchor="lm")

image = image.resize((width, height), Image.LANCZOS)
image.save(root / "resources" / "orlenby-logo.png", optimize=True)
