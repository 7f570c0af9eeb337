#!/usr/bin/python3
# Writes the small seed files of fuzz/seeds/<target>/ with independent encoders (Pillow,
# ImageMagick, netpbm, libtiff's tiffcp) and, where no tool writes a kind, from the format's
# published layout. Each seed is a tiny picture (a few hundred bytes), so the fuzzer spends its
# time on the structure rather than on pixels. The seeds are kept in the repository; run this
# again only to change them.
#
#   fuzz/make_seeds.py
import os
import random
import struct
import subprocess
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")
rnd = random.Random(7)


def path(target, name):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


def picture(mode, w=7, h=5):
    """Runs and noise, so both packet kinds of the run-length formats occur."""
    im = Image.new("RGB", (w, h))
    px = [(rnd.randrange(4) * 80, rnd.randrange(4) * 80, rnd.randrange(4) * 80) for _ in range(w * h // 2)]
    px += [(200, 10, 30)] * (w * h - len(px))
    im.putdata(px)
    if mode == "P":
        return im.quantize(5)
    return im.convert(mode)


def magick(src_im, target, name, *args):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.tif")
        src_im.save(src)
        subprocess.run(["convert", src, *args, path(target, name)], check=True)


def main():
    # TIFF: strips in every compression the reader takes, sample layouts, byte orders, tiles.
    for mode in ("RGB", "L", "1", "P", "RGBA", "CMYK"):
        for comp in ("raw", "tiff_lzw", "packbits"):
            picture(mode).save(path("tiff", f"{mode.lower()}-{comp}.tif"), compression=comp)
    picture("RGB").save(path("tiff", "rgb-deflate.tif"), compression="tiff_adobe_deflate")
    magick(picture("RGB"), "tiff", "rgb16-msb.tif", "-depth", "16", "-endian", "MSB")
    magick(picture("RGB"), "tiff", "planar-lzw.tif", "-interlace", "plane", "-compress", "lzw")
    magick(picture("L"), "tiff", "grey4.tif", "-depth", "4")
    magick(picture("RGB"), "tiff", "lab.tif", "-colorspace", "Lab")
    subprocess.run(["tiffcp", "-t", "-w", "16", "-l", "16", "-c", "lzw", path("tiff", "rgb-raw.tif"),
                    path("tiff", "rgb-tiled-lzw.tif")], check=True)
    subprocess.run(["tiffcp", "-r", "2", path("tiff", "rgb-packbits.tif"), path("tiff", "rgb-strips.tif")],
                   check=True)

    # Targa: every image type Pillow writes, with and without run-length packets, and a footer.
    for mode in ("RGB", "RGBA", "L", "P"):
        picture(mode).save(path("targa", f"{mode.lower()}.tga"))
        picture(mode).save(path("targa", f"{mode.lower()}-rle.tga"), compression="tga_rle")
    magick(picture("RGB"), "targa", "bottom-up-footer.tga", "-compress", "RLE", "-depth", "8")
    magick(picture("RGB"), "targa", "rgb16.tga", "-depth", "5", "-define", "tga:bits-per-pixel=16")

    # PCX: 1, 8 and 24 bits (ImageMagick writes planar 24-bit files) and 4 bit planes.
    for mode in ("1", "L", "P", "RGB"):
        picture(mode).save(path("pcx", f"{mode.lower()}.pcx"))
    magick(picture("P"), "pcx", "planes4.pcx", "-colors", "16", "-type", "palette")

    # SGI: verbatim and run-length, 1, 3 and 4 channels, 8 and 16 bits.
    for mode in ("L", "RGB", "RGBA"):
        picture(mode).save(path("sgi", f"{mode.lower()}-raw.sgi"))
        im = picture(mode)
        im.encoderinfo = {}
        im.save(path("sgi", f"{mode.lower()}-rle.rgb"), format="SGI", rle=True)
    magick(picture("RGB"), "sgi", "rgb16.sgi", "-depth", "16")
    magick(picture("RGB"), "sgi", "rgb16-rle.sgi", "-depth", "16", "-compress", "RLE")

    # GIF: global and local colour tables, interlace, transparency, two frames, tiny code sizes.
    picture("P").save(path("gif", "plain.gif"))
    picture("P").save(path("gif", "interlaced.gif"), interlace=True, transparency=2)
    picture("1").save(path("gif", "bilevel.gif"))
    frames = [picture("P"), picture("P")]
    frames[0].save(path("gif", "two-frames.gif"), save_all=True, append_images=frames[1:], duration=50,
                   loop=0)
    magick(picture("RGB", 9, 6), "gif", "local-table.gif", "-page", "12x8+2+1", "+repage")

    # Photoshop: ImageMagick writes merged images raw and in PackBits rows, with layers.
    for mode, name in (("RGB", "rgb"), ("L", "grey"), ("P", "indexed"), ("CMYK", "cmyk"), ("1", "bitmap")):
        magick(picture(mode), "psd", f"{name}.psd")
    magick(picture("RGB"), "psd", "rgb-rle.psd", "-compress", "RLE")
    magick(picture("RGB"), "psd", "rgb16.psd", "-depth", "16")
    magick(picture("RGBA"), "psd", "rgba-raw.psd", "-compress", "None")

    # Portable maps: every magic number, plain and raw, 8 and 16 bits, with a comment.
    for mode, ext in (("1", "pbm"), ("L", "pgm"), ("RGB", "ppm")):
        picture(mode).save(path("ppm", f"raw.{ext}"))
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, f"in.{ext}")
            picture(mode).save(src)
            plain = subprocess.run(["pnmtoplainpnm", src], check=True, capture_output=True).stdout
            with open(path("ppm", f"plain.{ext}"), "wb") as f:
                f.write(plain)
    with open(path("ppm", "comment16.ppm"), "wb") as f:
        f.write(b"P6\n# made by hand\n2 2\n65535\n" + bytes(rnd.randrange(256) for _ in range(24)))

    # Photo CD: the header and the smallest picture only (the larger ones lie beyond 64 KiB).
    pack = bytearray(8192 + 192 * 128 * 3 // 2)
    pack[2048:2055] = b"PCD_IPI"
    for i in range(8192, len(pack)):
        pack[i] = (i * 7) & 255
    with open(path("pcd", "base16.pcd"), "wb") as f:
        f.write(pack)

    # Windows bitmaps: every depth, both run-length kinds, bitfields, top-down, an OS/2 header.
    for mode, name in (("1", "mono"), ("P", "pal8"), ("RGB", "rgb24"), ("RGBA", "rgba32")):
        picture(mode).save(path("bmp", f"{name}.bmp"))
    subprocess.run(["convert", path("bmp", "pal8.bmp"), "-compress", "RLE", "BMP3:" + path("bmp", "rle8.bmp")],
                   check=True)
    subprocess.run(["convert", path("bmp", "pal8.bmp"), "-colors", "16", "-compress", "RLE",
                    "BMP3:" + path("bmp", "rle4.bmp")], check=True)
    subprocess.run(["convert", path("bmp", "rgb24.bmp"), "-define", "bmp:subtype=RGB565",
                    "BMP:" + path("bmp", "rgb565.bmp")], check=True)
    subprocess.run(["convert", path("bmp", "rgb24.bmp"), "BMP2:" + path("bmp", "os2.bmp")], check=True)

    # Icons: bitmap-packed and PNG-packed entries, several sizes.
    picture("RGBA", 16, 16).save(path("icon", "two-sizes.ico"), sizes=[(16, 16), (8, 8)])
    magick(picture("P", 16, 16), "icon", "pal.ico", "-colors", "16", "-type", "palette")
    big = picture("RGBA", 16, 16)
    big.save(path("icon", "png-packed.ico"), sizes=[(16, 16)], bitmap_format="png")

    # JPEG: baseline, progressive, greyscale, CMYK, restart markers, subsampling.
    picture("RGB", 16, 8).save(path("jpeg", "baseline.jpg"), quality=80)
    picture("RGB", 16, 8).save(path("jpeg", "progressive.jpg"), progressive=True)
    picture("L", 16, 8).save(path("jpeg", "grey.jpg"))
    picture("CMYK", 16, 8).save(path("jpeg", "cmyk.jpg"))
    magick(picture("RGB", 16, 8), "jpeg", "restart.jpg", "-define", "jpeg:restart-interval=1",
           "-sampling-factor", "2x2")

    # PNG: colour types and depths, interlace, palette transparency, a text chunk.
    for mode in ("1", "L", "P", "RGB", "RGBA", "LA"):
        picture(mode).save(path("png", f"{mode.lower().replace(';', '')}.png"))
    picture("RGB").save(path("png", "interlaced.png"), interlace=1)
    picture("P").save(path("png", "trns.png"), transparency=1)
    magick(picture("RGB"), "png", "rgb48.png", "-depth", "16")
    magick(picture("L"), "png", "grey16.png", "-depth", "16")

    # The decompressors: selector, output size (little-endian), parameter, packed bytes.
    def codec(name, kind, out, param, packed):
        with open(path("codecs", name), "wb") as f:
            f.write(bytes([kind]) + struct.pack("<H", out) + bytes([param]) + packed)
    codec("pcx", 0, 64, 0, bytes([0xC5, 7, 1, 2, 0xFF, 3]) * 6)
    codec("packbits", 1, 64, 0, bytes([2, 1, 2, 3, 0xFD, 9, 0x80]) * 6)
    codec("sgi8", 2, 64, 0, bytes([0x83, 1, 2, 3, 5, 9, 0]))
    codec("sgi16", 2, 64, 1, bytes([0, 0x82, 0, 1, 0, 2, 0, 4, 0, 9, 0, 0]))
    codec("tiff-lzw", 3, 64, 0, bytes([0x80, 0x00, 0x20, 0x20, 0x0C, 0x06, 0x81, 0x80, 0x80]))
    codec("gif-lzw", 4, 64, 2, bytes([0x8C, 0x2D, 0x99, 0x87, 0x2A, 0x1C, 0xDC, 0x33, 0xA0, 0x02]))
    codec("cut", 5, 64, 0, bytes([9, 0, 0x85, 7, 3, 1, 2, 3, 0]) * 3)
    codec("rla", 6, 64, 0, bytes([4, 9, 0xFD, 1, 2, 3]) * 4)
    codec("targa24", 7, 64, 3, bytes([0x83, 1, 2, 3, 2, 4, 5, 6, 7, 8, 9, 1, 2, 3]) * 2)
    codec("targa-pack", 8, 0, 2, bytes([1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7]))


if __name__ == "__main__":
    main()
