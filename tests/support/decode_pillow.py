# Decodes pictures with Pillow and writes "W H\n" followed by raw RGBA bytes to an output file.
# MODE: "rgba"; "over-white" (composited onto white); "srgb" (the pixels converted from the
# file's embedded colour profile to sRGB with lcms2's perceptual intent, as "rgba" without one).
#   decode_pillow.py SRC DST MODE                  one picture; fails if Pillow cannot read it
#   decode_pillow.py --many MODE OUTDIR SRC...     OUTDIR/<i>.raw for each SRC Pillow can read
import io
import sys
from PIL import Image


def to_srgb(im):
    icc = im.info.get("icc_profile")
    if not icc:
        return im
    from PIL import ImageCms
    if im.mode not in ("RGB", "RGBA", "CMYK", "L"):
        im = im.convert("RGBA" if "transparency" in im.info or "A" in im.mode else "RGB")
    source = ImageCms.ImageCmsProfile(io.BytesIO(icc))
    return ImageCms.profileToProfile(im, source, ImageCms.createProfile("sRGB"), renderingIntent=0,
                                     outputMode="RGBA" if im.mode == "RGBA" else "RGB")


def decode(src, dst, mode):
    im = Image.open(src)
    im.load()
    if mode == "srgb":
        im = to_srgb(im)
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
