# Decodes pictures with Pillow and writes "W H\n" followed by raw RGBA bytes to an output file.
#   decode_pillow.py SRC DST MODE                  one picture; fails if Pillow cannot read it
#   decode_pillow.py --many MODE OUTDIR SRC...     OUTDIR/<i>.raw for each SRC Pillow can read
import sys
from PIL import Image


def decode(src, dst, mode):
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


if sys.argv[1] == "--many":
    mode, out = sys.argv[2], sys.argv[3]
    for i, src in enumerate(sys.argv[4:]):
        try:
            decode(src, "%s/%d.raw" % (out, i), mode)
        except Exception:
            pass
else:
    decode(sys.argv[1], sys.argv[2], sys.argv[3])
