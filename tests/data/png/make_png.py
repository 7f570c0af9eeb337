# Writes PNG files of every colour type and bit depth, plain and interlaced (Adam7), with and
# without a transparency chunk, straight from the PNG layout (signature, IHDR, PLTE, tRNS, IDAT,
# IEND), so the tests do not depend on any encoder's choices. For each file NAME.png it also writes
# NAME.rgba: "W H\n" and the encoded picture as 8-bit RGBA (16-bit samples: their high byte).
#
#   make_png.py OUTDIR
import random
import struct
import sys
import zlib

W, H = 37, 19  # odd sizes, so every Adam7 pass has partial blocks


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Samples of one row (already flattened) to bytes, most significant bits first."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def image_data(pixels, channels, depth, interlace):
    """pixels[y][x] is a tuple of `channels` samples; returns the filtered, uncompressed stream."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for n, (x0, y0, dx, dy) in enumerate(passes):
        xs = range(x0, W, dx)
        if not xs or not range(y0, H, dy):
            continue
        for y in range(y0, H, dy):
            row = [s for x in xs for s in pixels[y][x]]
            raw.append(0)  # no filter; libpng's filters are its own business
            raw += pack_row(row, depth)
    return bytes(raw)


def write_png(path, pixels, colour_type, depth, interlace, plte=None, trns=None):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 1 if interlace else 0))
    if plte:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(image_data(pixels, channels, depth, interlace), 9))
    out += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def write_truth(path, rgba):
    with open(path, "wb") as f:
        f.write(b"%d %d\n" % (W, H))
        f.write(bytes(v for row in rgba for px in row for v in px))


def make(outdir, name, colour_type, depth, interlace, with_trns, rnd):
    top = (1 << depth) - 1
    hi = (lambda v: v >> 8) if depth == 16 else (lambda v: v * 255 // top)
    plte = trns = None
    if colour_type == 3:
        n = 1 << depth
        plte = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(n)]
        alphas = [rnd.choice([0, 255, rnd.randrange(256)]) for _ in range(max(1, n // 2))]
        trns = bytes(alphas) if with_trns else None
        pixels = [[(rnd.randrange(n),) for _ in range(W)] for _ in range(H)]
        alpha_of = lambda i: alphas[i] if with_trns and i < len(alphas) else 255
        rgba = [[plte[p[0]] + (alpha_of(p[0]),) for p in row] for row in pixels]
    else:
        channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
        pixels = [[tuple(rnd.randrange(top + 1) for _ in range(channels)) for _ in range(W)] for _ in range(H)]
        key = None
        if with_trns:  # about one pixel in five has the transparent colour
            key = pixels[0][0][:channels]
            for y in range(H):
                for x in range(W):
                    if rnd.randrange(5) == 0:
                        pixels[y][x] = key
            trns = b"".join(struct.pack(">H", s) for s in key)
        rgba = []
        for row in pixels:
            out = []
            for p in row:
                colour = [hi(s) for s in p[:3]] if channels >= 3 else [hi(p[0])] * 3
                alpha = hi(p[-1]) if channels in (2, 4) else 255
                if key is not None and p == key:
                    alpha = 0
                out.append(tuple(colour) + (alpha,))
            rgba.append(out)
    write_png(f"{outdir}/{name}.png", pixels, colour_type, depth, interlace, plte, trns)
    write_truth(f"{outdir}/{name}.rgba", rgba)


def main():
    outdir = sys.argv[1]
    rnd = random.Random(1)
    kinds = [(0, d) for d in (1, 2, 4, 8, 16)] + [(2, 8), (2, 16)] + [(3, d) for d in (1, 2, 4, 8)] + \
            [(4, 8), (4, 16), (6, 8), (6, 16)]
    for colour_type, depth in kinds:
        for with_trns in ((False, True) if colour_type in (0, 2, 3) else (False,)):
            for interlace in (False, True):
                name = f"c{colour_type}d{depth}{'t' if with_trns else ''}{'i' if interlace else ''}"
                make(outdir, name, colour_type, depth, interlace, with_trns, rnd)


main()
