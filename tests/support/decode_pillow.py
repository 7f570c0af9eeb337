# Decodes a picture with Pillow and writes "W H\n" followed by raw RGBA bytes to the output file.
import sys
from PIL import Image

src, dst, mode = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(src)
im.load()
rgba = im.convert("RGBA")
if mode == "over-white":
    bg = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    bg.alpha_composite(rgba)
    rgba = bg
with open(dst, "wb") as f:
    f.write(b"%d %d\n" % rgba.size)
    f.write(rgba.tobytes())
