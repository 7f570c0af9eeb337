#!/bin/bash
# Makes the small pictures the tests of today's formats read, with the formats' own tools, and
# beside each one the reference decode of that format's own decoder (*.ref.png). Run it from
# this folder; the results are kept in the repository, so the tests need none of these tools.
#   source.png     24 x 16 RGBA: colour ramps, a fully transparent corner, a half transparent band
#   orientation6.jpg  8 x 4 stored on its side (EXIF orientation 6), with an sRGB profile
#   photo.ppm      64 x 48 RGB, smooth content for the lossy encoders
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/python3 - <<'PY'
from PIL import Image
W, H = 24, 16
rgba = Image.new("RGBA", (W, H))
for y in range(H):
    for x in range(W):
        a = 255
        if x < 6 and y < 5: a = 0            # transparent corner, red hidden under it
        elif 10 <= y < 13: a = 128           # half transparent band
        r = 255 if (x < 6 and y < 5) else x * 10
        rgba.putpixel((x, y), (r, y * 15, 255 - x * 10, a))
rgba.save("source.png")
photo = Image.new("RGB", (64, 48))
for y in range(48):
    for x in range(64):
        photo.putpixel((x, y), (128 + int(100 * ((x - 32) / 32) ** 2 * (1 if y < 24 else -1)) // 1, 60 + y * 3, 200 - x * 2))
photo.save("photo.ppm")
# 8 x 4, stored lying on its side (EXIF orientation 6: turn a quarter clockwise to show it),
# red top-left, green top-right, blue bottom-left, white bottom-right as stored; with an sRGB
# profile (Pillow's own) embedded.
from PIL import ImageCms
side = Image.new("RGB", (8, 4), (128, 128, 128))
for (x, y), c in {(0, 0): (255, 0, 0), (7, 0): (0, 255, 0), (0, 3): (0, 0, 255), (7, 3): (255, 255, 255)}.items():
    side.putpixel((x, y), c)
exif = Image.Exif()
exif[0x0112] = 6
exif[0x010F] = "Kolwerra test"
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
side.save("orientation6.jpg", quality=100, subsampling=0, exif=exif.tobytes(), icc_profile=icc)
PY

cwebp -quiet -lossless -exact source.png -o lossless-alpha.webp
cwebp -quiet -q 90 photo.ppm -o lossy.webp
convert photo.ppm photo-src.png
heif-enc -q 90 photo-src.png -o photo.heic
heif-enc -q 90 source.png -o alpha.heic
avifenc --min 8 --max 16 -s 8 photo-src.png photo.avif >/dev/null
cjxl -q 100 source.png lossless-alpha.jxl >/dev/null 2>&1
cjxl -q 90 photo-src.png photo.jxl >/dev/null 2>&1

dwebp -quiet lossless-alpha.webp -o lossless-alpha.webp.ref.png
dwebp -quiet lossy.webp -o lossy.webp.ref.png
heif-convert photo.heic photo.heic.ref.png >/dev/null
heif-convert alpha.heic alpha.heic.ref.png >/dev/null
heif-convert photo.avif photo.avif.ref.png >/dev/null
djxl lossless-alpha.jxl lossless-alpha.jxl.ref.png >/dev/null 2>&1
djxl photo.jxl photo.jxl.ref.png >/dev/null 2>&1
rm -f photo-src.png photo.ppm

# Sources with alpha from another program, for the transparency of the designed targets.
convert source.png alpha32.tga
convert source.png -compress lzw alpha.tif
convert source.png alpha.bmp
convert source.png alpha.ico
