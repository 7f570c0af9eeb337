# Writes Wavefront RLA, Dr. Halo CUT (+ PAL) and old-style Autodesk CEL/PIC files from the formats'
# published layouts, and for each picture NAME.EXT the picture it encodes as NAME.rgba
# ("W H\n" and RGBA bytes, rows top down).
#
#   make_legacy.py OUTDIR
import random
import struct
import sys

rnd = random.Random(5)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_truth(path, w, h, rgba_rows):
    write(path, b"%d %d\n" % (w, h) + bytes(v for row in rgba_rows for px in row for v in px))


def channel_row(w):
    """A row with long runs, short runs and noise, so both packet kinds of every size occur."""
    row = []
    while len(row) < w:
        kind = rnd.randrange(3)
        n = rnd.choice([1, 2, 3, 50, 127, 128, 129, 200]) if kind else rnd.randrange(1, 140)
        row += [rnd.randrange(256)] * n if kind else [rnd.randrange(256) for _ in range(n)]
    return row[:w]


# --- Wavefront RLA: 740-byte big-endian header, line offsets, per line and channel a 16-bit count
# and run-length packets (count byte c >= 0: next byte c + 1 times; c < 0: -c literal bytes).

def rla_pack(data):
    out, i = bytearray(), 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 2:
            out += bytes([run - 1, data[i]])
            i += run
            continue
        j = i
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j + 1] == data[j]):
            j += 1
        j = max(j, i + 1)
        out += bytes([256 - (j - i)]) + bytes(data[i:j])
        i = j
    return bytes(out)


def rla_header(left, right, bottom, top, colour, matte):
    h = struct.pack(">hhhh", left, right, bottom, top)       # full window
    h += struct.pack(">hhhh", left, right, bottom, top)      # active window
    h += struct.pack(">hh", 0, 0)                            # frame, storage type
    h += struct.pack(">hh", colour, matte)                   # num_chan, num_matte
    h += struct.pack(">hh", 0, 0)                            # num_aux, revision
    h += b"2.2".ljust(16, b"\0") + b"\0" * 96                # gamma, red/green/blue/white points
    h += struct.pack(">i", 0)                                # job number
    h += b"test".ljust(128, b"\0") + b"\0" * 128 + b"make_legacy".ljust(64, b"\0")  # name, desc, program
    h += b"\0" * (32 + 32 + 20 + 24 + 8) + b"rgb".ljust(32, b"\0")  # machine .. aspect ratio, chan
    h += struct.pack(">h", 0) + b"\0" * (12 + 32)            # field, time, filter
    h += struct.pack(">hhhhh", 8, 0, 8, 0, 0)                # chan_bits, matte_type/bits, aux
    h += b"\0" * (32 + 36) + struct.pack(">i", 0)            # aux, space, next
    assert len(h) == 740
    return h


def make_rla(path, w, h, colour, matte, bottom_up, left=0, shuffle=False):
    channels = colour + matte
    planes = [[channel_row(w) for _ in range(channels)] for _ in range(h)]  # [row][channel]
    # The active window's y runs upward when bottom < top: the first stored line is the bottom row.
    bottom, top = (0, h - 1) if bottom_up else (h - 1, 0)
    stored = [planes[h - 1 - i] if bottom_up else planes[i] for i in range(h)]
    lines = []
    for chans in stored:
        line = b""
        for c in chans:
            packed = rla_pack(c)
            line += struct.pack(">H", len(packed)) + packed
        lines.append(line)
    order = list(range(h))
    if shuffle:
        rnd.shuffle(order)
    body_start = 740 + 4 * h
    offsets, body = [0] * h, b""
    for i in order:
        offsets[i] = body_start + len(body)
        body += lines[i]
    write(path, rla_header(left, left + w - 1, bottom, top, colour, matte) +
          b"".join(struct.pack(">I", o) for o in offsets) + body)
    alpha = lambda row, x: row[3][x] if matte else 255
    truth = [[(row[0][x], row[1][x], row[2][x], alpha(row, x)) for x in range(w)] for row in planes]
    write_truth(path.rsplit(".", 1)[0] + ".rgba", w, h, truth)


# --- Dr. Halo CUT: width, height, reserved (little-endian words), then per line a 2-byte count and
# packets (bit 7 set: run of the low 7 bits' count of the next byte; else that many literals), 0.
# PAL: a 40-byte header ("AH", ..., highest index at 12, "Dr. Halo"), then red, green, blue words
# in 512-byte blocks that no entry spans.

def cut_pack(row):
    out, i = bytearray(), 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 127 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out += bytes([0x80 | run, row[i]])
            i += run
        else:
            n = min(127, len(row) - i, rnd.randrange(1, 20))
            out += bytes([n]) + bytes(row[i:i + n])
            i += n
    return bytes(out) + b"\0"


def make_pal(path, colours):
    head = struct.pack("<2sHHBBHHHHHH", b"AH", 0xE3, 0, ord("A"), 0, 0, 0, len(colours) - 1, 255, 255, 255)
    head += b"Dr. Halo".ljust(20, b"\0")
    assert len(head) == 40
    blocks, block = [], bytearray(head)
    for r, g, b in colours:
        if len(block) + 6 > 512:
            blocks.append(bytes(block.ljust(512, b"\0")))
            block = bytearray()
        block += struct.pack("<HHH", r, g, b)
    blocks.append(bytes(block.ljust(512, b"\0")))
    write(path, b"".join(blocks))


def make_cut(path, w, h, colours, pal_path):
    n = min(len(colours), 256) if colours else 256
    rows = []
    for y in range(h):
        row = channel_row(w)
        rows.append([v % n for v in row])
    rows[0] = [x % n for x in range(w)]  # every index, across the palette's block boundaries
    data = struct.pack("<HHH", w, h, 0)
    for row in rows:
        packed = cut_pack(row)
        data += struct.pack("<H", len(packed)) + packed
    write(path, data)
    if colours:
        make_pal(pal_path, colours)
    colour = (lambda i: tuple(c & 0xFF for c in colours[i])) if colours else (lambda i: (i, i, i))
    write_truth(path.rsplit(".", 1)[0] + ".rgba", w, h, [[colour(i) + (255,) for i in row] for row in rows])


# --- old-style Autodesk cel/picture: magic 0x9119, width, height, x, y, depth, compression,
# data size, 16 reserved bytes; 256 palette entries of 6-bit red, green, blue; unpadded index rows.

def make_autodesk(path, w, h):
    palette = [(rnd.randrange(64), rnd.randrange(64), rnd.randrange(64)) for _ in range(256)]
    palette[1], palette[2] = (63, 32, 0), (0, 63, 32)
    pixels = [[rnd.randrange(256) for _ in range(w)] for _ in range(h)]
    head = struct.pack("<HHHHHBBI", 0x9119, w, h, 0, 0, 8, 0, w * h) + b"\0" * 16
    assert len(head) == 32
    write(path, head + bytes(v for c in palette for v in c) + bytes(v for row in pixels for v in row))
    truth = [[tuple(v * 4 for v in palette[i]) + (255,) for i in row] for row in pixels]
    write_truth(path.rsplit(".", 1)[0] + ".rgba", w, h, truth)


def main():
    out = sys.argv[1]
    make_rla(f"{out}/rgb_up.rla", 300, 7, 3, 0, bottom_up=True)
    make_rla(f"{out}/rgba_down.rpf", 41, 9, 3, 1, bottom_up=False, left=-20)
    make_rla(f"{out}/rgb4.rla", 23, 5, 4, 0, bottom_up=True)
    make_rla(f"{out}/shuffled.rla", 17, 11, 3, 1, bottom_up=True, shuffle=True)
    random_colour = lambda: (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
    make_cut(f"{out}/pal16.cut", 50, 6, [random_colour() for _ in range(16)], f"{out}/pal16.pal")
    make_cut(f"{out}/pal256.cut", 260, 4, [random_colour() for _ in range(256)], f"{out}/pal256.pal")
    make_cut(f"{out}/pal300.cut", 300, 3, [random_colour() for _ in range(300)], f"{out}/pal300.PAL")
    make_cut(f"{out}/grey.cut", 140, 5, None, None)
    make_autodesk(f"{out}/picture.cel", 33, 17)
    make_autodesk(f"{out}/small.pic", 3, 2)


main()
