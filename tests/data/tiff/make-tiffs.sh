#!/bin/bash
# Remakes the TIFF fixtures of the libtiff path with independent tools: ImageMagick (convert),
# libtiff's tiffcp, netpbm's pamtotiff and Pillow. Each NAME.tif whose pixels are checked against
# a decoder's output gets NAME.ref.png beside it (ImageMagick's or Pillow's decode); the others
# are compared with the lossless source pictures source-rgb.png, source-grey.png and
# source-bw.png. Run it in this folder; the tests use the files, not the tools.
set -euo pipefail
cd "$(dirname "$0")"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
PY=/usr/bin/python3

# Sources: a 40 x 30 photo, its grey version, a bilevel version, and an RGBA one whose alpha
# runs from 0 to 255 across the picture.
convert rose: -resize '40x30!' -strip source-rgb.png
convert source-rgb.png -colorspace Gray -strip source-grey.png
convert source-rgb.png -colorspace Gray -threshold 50% -type Bilevel -strip source-bw.png
convert source-rgb.png -alpha set -channel A -fx 'i/(w-1)' +channel -strip "$T/rgba.png"
convert source-rgb.png -compress none "$T/rgb.tif"
convert source-grey.png -depth 8 -compress none "$T/grey.tif"
convert source-bw.png -depth 1 -compress none "$T/bw.tif"
convert source-rgb.png -compress none ppm:"$T/rgb.ppm"
convert source-bw.png pbm:"$T/bw.pbm"

# ImageMagick reports an error about the predictor field when it writes floating point, yet
# writes a good file.
convert_float() { convert "$@" 2>/dev/null || test -s "${@: -1}"; }
# ImageMagick's decode of a fixture, the reference for depths, number formats and colour models.
ref_im() { convert "$1.tif" -define png:color-type=6 -depth 8 "PNG32:$1.ref.png"; }
# Pillow's decode (for JPEG, where only a decoder of the same data is a fair reference).
ref_pillow() { $PY -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2])" "$1.tif" "$1.ref.png"; }

# Compressions of 8-bit RGB (exact against source-rgb.png).
tiffcp -c zip "$T/rgb.tif" deflate.tif
tiffcp -c zip:2 "$T/rgb.tif" deflate-predictor.tif
pamtotiff -adobeflate -truecolor "$T/rgb.ppm" > adobe-deflate.tif
tiffcp -c lzma:2 "$T/rgb.tif" lzma.tif
tiffcp -c zstd "$T/rgb.tif" zstd.tif
tiffcp -c lzw -f lsb2msb "$T/rgb.tif" lzw-fillorder2.tif
# JPEG: YCbCr with 2 x 2 subsampling (tiffcp's default), RGB, and grey.
tiffcp -c jpeg:90 "$T/rgb.tif" jpeg-ycbcr.tif && ref_pillow jpeg-ycbcr
tiffcp -c jpeg:90:r "$T/rgb.tif" jpeg-rgb.tif && ref_pillow jpeg-rgb
tiffcp -c jpeg:90 -t "$T/rgb.tif" jpeg-ycbcr-tiles.tif && ref_pillow jpeg-ycbcr-tiles
tiffcp -c jpeg:90 "$T/grey.tif" jpeg-grey.tif && ref_pillow jpeg-grey
# YCbCr without JPEG: ImageMagick's with Deflate, Pillow's uncompressed.
convert source-rgb.png -colorspace YCbCr -compress zip ycbcr-deflate.tif && ref_im ycbcr-deflate
$PY -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('YCbCr').save(sys.argv[2])" source-rgb.png ycbcr.tif
ref_im ycbcr
# Fax (exact against source-bw.png): modified Huffman, group 3 one- and two-dimensional,
# group 4, and group 4 with fill order 2.
$PY -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('1').save(sys.argv[2], compression='tiff_ccitt')" source-bw.png fax-mh.tif
tiffcp -c g3 "$T/bw.tif" fax-g3.tif
tiffcp -c g3:2d "$T/bw.tif" fax-g3-2d.tif
tiffcp -c g4 "$T/bw.tif" fax-g4.tif
tiffcp -c g4 -f lsb2msb "$T/bw.tif" fax-g4-fillorder2.tif
tiffcp -c none -f lsb2msb "$T/bw.tif" bw-fillorder2.tif
# Layouts (exact against source-rgb.png): tiles that overhang the picture, separate planes in
# strips and in tiles, BigTIFF.
tiffcp -t -w 16 -l 16 "$T/rgb.tif" tiles.tif
tiffcp -t -w 16 -l 16 -c zip "$T/rgb.tif" tiles-deflate.tif
tiffcp -p separate -r 7 "$T/rgb.tif" planar-strips.tif
tiffcp -p separate -t -w 16 -l 16 -c lzw "$T/rgb.tif" planar-tiles.tif
tiffcp -8 "$T/rgb.tif" bigtiff.tif
tiffcp -8 -B -c zip:2 "$T/rgb.tif" bigtiff-be-deflate.tif

# Depths 1 to 32 (against ImageMagick's decode).
for d in 2 3 5 6 7 10 12 14 32; do
  convert source-grey.png -depth $d -compress none grey-$d.tif && ref_im grey-$d
done
# ImageMagick misreads its own 24-bit file; it stores v * 65793, so the grey source is the
# reference.
convert source-grey.png -depth 24 -compress none grey-24.tif
for d in 2 12; do
  convert source-rgb.png -depth $d -compress none rgb-$d.tif && ref_im rgb-$d
done
convert source-rgb.png -depth 16 -compress zip rgb-16-deflate.tif && ref_im rgb-16-deflate
convert source-rgb.png -depth 16 -interlace plane -endian MSB -compress zip rgb-16-be-planar.tif && ref_im rgb-16-be-planar
# Signed integers and floating point.
# ImageMagick writes signed samples faithfully at 16 bits only. The 8-bit file is the grey
# picture with its samples declared signed: stored v means v - 256 from 128 on, so the picture
# must come out as v + 128 mod 256 (the reference is made so). Pillow writes 32-bit signed
# samples centred on zero, which must give the grey picture back.
convert source-grey.png -depth 16 -define quantum:format=signed -compress none grey-signed-16.tif && ref_im grey-signed-16
$PY -c "
from PIL import Image, TiffImagePlugin
g = Image.open('source-grey.png').convert('L')
signed = TiffImagePlugin.ImageFileDirectory_v2()
signed[339] = 2
signed.tagtype[339] = 3
g.save('grey-signed-8.tif', tiffinfo=signed)
g.point(lambda v: (v + 128) % 256).convert('RGBA').save('grey-signed-8.ref.png')
g.point(lambda v: v * 16777216 - 2147483648, 'I').save('grey-signed-32.tif')"
for d in 16 32 64; do
  convert_float source-rgb.png -depth $d -define quantum:format=floating-point -compress none rgb-float-$d.tif && ref_im rgb-float-$d
done
convert_float source-rgb.png -depth 32 -define quantum:format=floating-point -compress none "$T/f32.tif"
tiffcp -c zip:3 "$T/f32.tif" rgb-float-32-predictor.tif && ref_im rgb-float-32-predictor
# Colour models: L*a*b* (8 bits through Deflate, 16 bits), CMYK with Deflate and with an
# extra sample, palettes with alpha, grey with alpha.
convert source-rgb.png -colorspace Lab -compress zip lab-8-deflate.tif && ref_im lab-8-deflate
convert source-rgb.png -colorspace Lab -depth 16 -compress none lab-16.tif
convert source-rgb.png -colorspace CMYK -compress zip cmyk-deflate.tif && ref_im cmyk-deflate
convert "$T/rgba.png" -colorspace CMYK -compress none cmyk-alpha.tif && ref_im cmyk-alpha
convert "$T/rgba.png" -type PaletteAlpha -compress none palette-alpha.tif && ref_im palette-alpha
convert "$T/rgba.png" -colorspace Gray -compress zip grey-alpha.tif && ref_im grey-alpha
# Alpha: associated (premultiplied) and unassociated.
convert "$T/rgba.png" -define tiff:alpha=associated -compress zip rgba-associated.tif && ref_im rgba-associated
convert "$T/rgba.png" -define tiff:alpha=associated -compress none rgba-associated-none.tif && ref_im rgba-associated-none
convert "$T/rgba.png" -define tiff:alpha=unassociated -depth 16 -compress zip rgba-16-unassociated.tif && ref_im rgba-16-unassociated
# LogLuv and LogL from floating-point pictures (against ImageMagick's decode).
tiffcp -c sgilog "$T/f32.tif" logluv.tif
convert logluv.tif PNG32:logluv.ref.png
# LogL against ImageMagick's decode of the same grey picture as LogLuv (it misreads LogL).
convert_float source-grey.png -depth 32 -define quantum:format=floating-point -compress none "$T/gf32.tif"
tiffcp -c sgilog "$T/gf32.tif" logl.tif
convert_float source-grey.png -type TrueColor -depth 32 -define quantum:format=floating-point -compress none "$T/gf32rgb.tif"
tiffcp -c sgilog "$T/gf32rgb.tif" "$T/grey-logluv.tif"
convert "$T/grey-logluv.tif" PNG32:logl.ref.png
