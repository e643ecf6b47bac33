#!/usr/bin/env python3
"""Writes the small hostile image files kept as regression inputs:
    fuzz/tools/HostileImages.py <fuzz/regressions directory>

Each is a few hundred bytes whose header declares a picture of the size cap
(16384 x 16384) or one that a reader sizes far beyond its data, over almost
no data: plain and interlaced PNG and GIF, BMP, a progressive JPEG (the scans
of an 8 x 8 picture behind a frame of 16000 x 16000 or 16384 x 16384), and
TIFFs in each layout the library reads differently: one strip and one tile of
CMYK, separate planes, tiles of RGB, one deflate strip of RGB, and 3000
samples of 16 bits a pixel; grey LZW in tiles of 16 x 65536 whose first
tile is flat and whose others are a byte, or as many bytes as their samples
may need, of no stream; strips that all name one deflate block, and
JPEG-compressed strips and tiles whose streams end a few bytes into their
scan (grey, RGB and YCbCr), or whose whole, valid streams cost far more than
their piece (a last strip's progressive frame of 16384 x 65500, coded
arithmetically in a few bytes, or one 65500 wide; strips of 30 scans each).
And JPEG streams that libjpeg reads otherwise than a careless walk over their
markers would: an application segment of length 0 before scans that pass
the budget (the arithmetic-coded files libjpeg wrote, kept beside them),
colour pictures that no scan gives chroma (sequential, progressive, and the
arithmetic-coded luma scans of a flat 16384 x 16384), as .jpg files and as
TIFF strips; flat arithmetic-coded frames of 16384 x 16384 in many scans
(grey and colour progressive, colour sequential a scan a component) whose
scans make the picture whole before a segment libjpeg stops at, which it
reads, decoding every scan, before the first row. Made from their bytes with the standard library alone, so that
each says exactly what it holds; the output is the same every time.
"""
import math
import os
import struct
import sys
import zlib

SIDE = 16384


def png(interlace):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    # 8-bit RGB, the form the reader takes; the data, a stream that never
    # ends, stops a little into the second row.
    header = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, interlace)
    rows = zlib.compressobj(9)
    data = rows.compress(b"\0" + bytes(range(256)) * (SIDE * 3 // 256) + b"\0\x80" * 1000)
    data += rows.flush(zlib.Z_SYNC_FLUSH)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def gif(interlace):
    # A screen and a first image of 16384 x 16384 with a two-colour map,
    # whose LZW data ends after a few codes.
    screen = b"GIF89a" + struct.pack("<HHBBB", SIDE, SIDE, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, SIDE, SIDE, 0x40 if interlace else 0)
    # Minimum code size 2: three-bit codes, a clear (4) before every two
    # indices, so that the table never grows to need a fourth bit.
    codes = [4, 1, 0] * 6
    bits, count, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return screen + image + b"\x02" + bytes([len(out)]) + bytes(out) + b"\0;"


def bmp():
    # A 24-bit picture of 16384 x 16384 with 16 bytes of pixels.
    pixels = bytes(16)
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return header + info + pixels


# TIFF field types.
SHORT, LONG, UNDEFINED = 3, 4, 7


def tiff(fields, data=b""):
    """A little-endian TIFF of one directory: fields maps tag -> (type,
    values); data follows the directory, and values "@data" in offsets are
    its start ("@data+n" n bytes into it); values of UNDEFINED are bytes."""
    count = len(fields)
    directory_end = 8 + 2 + 12 * count + 4
    extra = bytearray()
    entries = []
    for tag in sorted(fields):
        kind, values = fields[tag]
        values = [directory_end + int(v[6:] or 0) if isinstance(v, str) else v for v in values]
        if kind == UNDEFINED:
            packed = bytes(values)
        else:
            packed = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
        if len(packed) <= 4:
            entries.append(struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0"))
        else:
            entries.append((tag, kind, len(values), packed))
    # Values too long for their entry follow the data.
    extra_at = directory_end + len(data)
    out = []
    for e in entries:
        if isinstance(e, tuple):
            tag, kind, n, packed = e
            out.append(struct.pack("<HHII", tag, kind, n, extra_at + len(extra)))
            extra += packed
            if len(extra) % 2:
                extra += b"\0"
        else:
            out.append(e)
    return b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", count) + b"".join(out) + b"\0\0\0\0" + data + extra


def tiff_cmyk_strip():
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8, 8]), 259: (SHORT, [1]),
        262: (SHORT, [5]), 273: (LONG, ["@data"]), 277: (SHORT, [4]), 278: (LONG, [SIDE]),
        279: (LONG, [16]), 284: (SHORT, [1]), 332: (SHORT, [1]),
    }, bytes(16))


def tiff_cmyk_tile():
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8, 8]), 259: (SHORT, [1]),
        262: (SHORT, [5]), 277: (SHORT, [4]), 284: (SHORT, [1]), 322: (LONG, [SIDE]), 323: (LONG, [SIDE]),
        324: (LONG, ["@data"]), 325: (LONG, [16]), 332: (SHORT, [1]),
    }, bytes(16))


def tiff_separate_planes():
    # RGB in three planes of one strip each, all pointing at the same bytes.
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [1]),
        262: (SHORT, [2]), 273: (LONG, ["@data"] * 3), 277: (SHORT, [3]), 278: (LONG, [SIDE]),
        279: (LONG, [16] * 3), 284: (SHORT, [2]),
    }, bytes(16))


def tiff_rgb_tiles():
    # Sixteen tiles of 4096 x 4096, all pointing at the same bytes.
    tiles = (SIDE // 4096) ** 2
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [1]),
        262: (SHORT, [2]), 277: (SHORT, [3]), 284: (SHORT, [1]), 322: (LONG, [4096]), 323: (LONG, [4096]),
        324: (LONG, ["@data"] * tiles), 325: (LONG, [16] * tiles),
    }, bytes(16))


def tiff_rgb_deflate_strip(orientation=None):
    # One deflate strip for the whole picture; its stream stops a little into
    # the second row and never ends.
    rows = zlib.compressobj(9)
    data = rows.compress(bytes(range(256)) * (SIDE * 3 // 256) + b"\x40" * 2000) + rows.flush(zlib.Z_SYNC_FLUSH)
    fields = {
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
        262: (SHORT, [2]), 273: (LONG, ["@data"]), 277: (SHORT, [3]), 278: (LONG, [SIDE]),
        279: (LONG, [len(data)]), 284: (SHORT, [1]),
    }
    if orientation:
        fields[274] = (SHORT, [orientation])
    return tiff(fields, data)


def tiff_ycbcr_deflate_strip():
    # YCbCr subsampled two by two in one deflate strip for the whole picture;
    # its stream stops a little into the first block row and never ends.
    rows = zlib.compressobj(9)
    data = rows.compress(b"\x80" * 3000) + rows.flush(zlib.Z_SYNC_FLUSH)
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
        262: (SHORT, [6]), 273: (LONG, ["@data"]), 277: (SHORT, [3]), 278: (LONG, [SIDE]),
        279: (LONG, [len(data)]), 284: (SHORT, [1]), 530: (SHORT, [2, 2]),
    }, data)


def tiff_rgb_deflate_tiles_bottom_right():
    # Sixteen deflate tiles of 4096 x 4096 stored last row and column first,
    # each stream stopping in its first row.
    tile = zlib.compressobj(9)
    stream = tile.compress(b"\x80" * 3000) + tile.flush(zlib.Z_SYNC_FLUSH)
    tiles = (SIDE // 4096) ** 2
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
        262: (SHORT, [2]), 274: (SHORT, [3]), 277: (SHORT, [3]), 284: (SHORT, [1]), 322: (LONG, [4096]),
        323: (LONG, [4096]), 324: (LONG, ["@data+%d" % (k * len(stream)) for k in range(tiles)]),
        325: (LONG, [len(stream)] * tiles),
    }, stream * tiles)


def tiff_16bit_3000_samples():
    # Grey with 2999 extra samples of 16 bits: one strip of 256 rows of 1000
    # pixels is 1.5 GB to the library, over 16 bytes of data.
    return tiff({
        256: (LONG, [1000]), 257: (LONG, [60000]), 258: (SHORT, [16]), 259: (SHORT, [1]),
        262: (SHORT, [1]), 273: (LONG, ["@data"] * 4), 277: (SHORT, [3000]), 278: (LONG, [256]),
        279: (LONG, [16] * 4), 284: (SHORT, [1]),
    }, bytes(16))


def tiff_separate_planes_deflate():
    # RGB in three planes of one deflate strip each, their own bytes, whose
    # streams stop a little into their first row.
    rows = zlib.compressobj(9)
    data = rows.compress(bytes(range(256)) * 2) + rows.flush(zlib.Z_SYNC_FLUSH)
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
        262: (SHORT, [2]), 273: (LONG, ["@data+%d" % (k * len(data)) for k in range(3)]), 277: (SHORT, [3]),
        278: (LONG, [SIDE]), 279: (LONG, [len(data)] * 3), 284: (SHORT, [2]),
    }, data * 3)


def tiff_cmyk16_deflate_tile():
    # 16-bit CMYK in one deflate tile of 16384 x 16384 (2 GB), whose stream
    # stops a little into it.
    rows = zlib.compressobj(9)
    data = rows.compress(bytes(range(256)) * 2) + rows.flush(zlib.Z_SYNC_FLUSH)
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [16] * 4), 259: (SHORT, [8]),
        262: (SHORT, [5]), 277: (SHORT, [4]), 284: (SHORT, [1]), 322: (LONG, [SIDE]), 323: (LONG, [SIDE]),
        324: (LONG, ["@data"]), 325: (LONG, [len(data)]), 332: (SHORT, [1]),
    }, data)


def tiff_deflate_65535_samples():
    # Grey with 65534 more samples of 16 bits, in one deflate strip whose
    # stream stops a little into its first row: a row of 1280 pixels is
    # 168 MB, of which the data fills a few.
    rows = zlib.compressobj(9)
    data = rows.compress(bytes(range(256)) * 64) + rows.flush(zlib.Z_SYNC_FLUSH)
    return tiff({
        256: (LONG, [1280]), 257: (LONG, [64]), 258: (SHORT, [16]), 259: (SHORT, [8]),
        262: (SHORT, [1]), 273: (LONG, ["@data"]), 277: (SHORT, [65535]), 278: (LONG, [64]),
        279: (LONG, [len(data)]), 284: (SHORT, [1]),
    }, data)


def tiff_shared_deflate_strips():
    # Grey in 64 strips of 256 rows, every one pointing at the same deflate
    # block of one strip of zeros (4 KB): the file stands for one strip, the
    # picture for a gigabyte.
    strip = zlib.compress(bytes(SIDE * 256), 9)
    strips = SIDE // 256
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8]), 259: (SHORT, [8]),
        262: (SHORT, [1]), 273: (LONG, ["@data"] * strips), 277: (SHORT, [1]), 278: (LONG, [256]),
        279: (LONG, [len(strip)] * strips), 284: (SHORT, [1]),
    }, strip)


def tiff_jpeg_pieces(photometric, tile, rows, subsampled, tables, stream):
    """16384 x 16384 JPEG-compressed pieces (tiles of tile x tile, or strips
    of rows), each its own copy of stream; the tables they share in the JPEG
    tables tag."""
    components = 1 if photometric == 1 else 3
    pieces = (SIDE // tile) ** 2 if tile else SIDE // rows
    fields = {
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8] * components), 259: (SHORT, [7]),
        262: (SHORT, [photometric]), 277: (SHORT, [components]), 284: (SHORT, [1]),
        347: (UNDEFINED, tables),
    }
    offsets = ["@data+%d" % (k * len(stream)) for k in range(pieces)]
    counts = [len(stream)] * pieces
    if tile:
        fields.update({322: (LONG, [tile]), 323: (LONG, [tile]), 324: (LONG, offsets), 325: (LONG, counts)})
    else:
        fields.update({273: (LONG, offsets), 278: (LONG, [rows]), 279: (LONG, counts)})
    if photometric == 6:
        fields[530] = (SHORT, [2, 2] if subsampled else [1, 1])
    return tiff(fields, stream * pieces)


def tiff_jpeg_cut(photometric, tile, rows, subsampled=False):
    """JPEG pieces, each a flat picture's stream of its own cut a few bytes
    into its scan."""
    components = 1 if photometric == 1 else 3
    width, height = (tile, tile) if tile else (SIDE, rows)
    tables, stream = baseline_jpeg(width, height, components, subsampled, 6)
    return tiff_jpeg_pieces(photometric, tile, rows, subsampled, tables, stream)


def tiff_jpeg_small_frames(photometric, tile, frame_width, frame_height, subsampled=False):
    """JPEG pieces (tiles of tile x tile, or one strip), each holding a
    whole, valid stream of a flat picture of frame_width x frame_height,
    smaller than its piece."""
    components = 1 if photometric == 1 else 3
    mcu = 16 if subsampled else 8
    blocks = ((frame_width + mcu - 1) // mcu) * ((frame_height + mcu - 1) // mcu) * (
        (4 + 2) if subsampled else components)
    tables, stream = baseline_jpeg(frame_width, frame_height, components, subsampled, (blocks * 2 + 7) // 8)
    return tiff_jpeg_pieces(photometric, tile, SIDE, subsampled, tables, stream + b"\xff\xd9")


def tiff_jpeg_progressive_without_dc():
    """A JPEG-compressed TIFF of 16384 x 16384 YCbCr in one strip whose
    progressive stream lacks its DC scan: only the AC scans of an 8 x 8
    picture, which libjpeg reads with a warning and fills by rule."""
    stream = progressive_jpeg(SIDE, SIDE)
    first = stream.index(b"\xff\xda")
    second = stream.index(b"\xff\xda", first + 2)
    stream = stream[:first] + stream[second:]
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [7]),
        262: (SHORT, [6]), 273: (LONG, ["@data"]), 277: (SHORT, [3]), 278: (LONG, [SIDE]),
        279: (LONG, [len(stream)]), 284: (SHORT, [1]), 530: (SHORT, [2, 2]),
    }, stream)


def tiff_jpeg_strips(photometric, width, height, rows, streams, planes=1):
    """JPEG-compressed strips of rows rows (each plane's, for planes
    separate planes of one sample each) holding the given streams, which
    bring their own tables."""
    components = 1 if photometric == 1 else 3
    data = b"".join(streams)
    offsets, at = [], 0
    for s in streams:
        offsets.append("@data+%d" % at)
        at += len(s)
    fields = {
        256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [8] * components), 259: (SHORT, [7]),
        262: (SHORT, [photometric]), 273: (LONG, offsets), 277: (SHORT, [components]), 278: (LONG, [rows]),
        279: (LONG, [len(s) for s in streams]), 284: (SHORT, [2 if planes > 1 else 1]),
    }
    if photometric == 6:
        fields[530] = (SHORT, [1, 1])
    return tiff(fields, data)


def tiff_jpeg_tall_last_strip(photometric, height, rows):
    """A picture 16384 wide in strips of rows rows, the last holding a whole,
    valid progressive stream of 16384 x 65500 (its others flat baseline
    streams of their own rows): the coefficients of its whole frame are made
    and filled before a row comes out."""
    components = 1 if photometric == 1 else 3
    tables, flat = baseline_jpeg(SIDE, rows, components, False, (SIDE // 8) * ((rows + 7) // 8) * components // 4)
    whole = b"\xff\xd8" + tables[2:-2] + flat[2:] + b"\xff\xd9"
    streams = [whole] * ((height - 1) // rows) + [arithmetic_flat(SIDE, 65500, components)]
    return tiff_jpeg_strips(photometric, SIDE, height, rows, streams)


def tiff_jpeg_ycbcr_planes_tall_strips():
    """16384 x 8 YCbCr in three planes of one strip each (which the
    library's codec decodes), each holding the progressive stream of
    16384 x 65500 above."""
    return tiff_jpeg_strips(6, SIDE, 8, 8, [arithmetic_flat(SIDE, 65500, 1)] * 3, 3)


def tiff_jpeg_wide_strip():
    """A grey picture 16 pixels wide in one strip of 16384 rows, whose whole,
    valid progressive stream is 65500 pixels wide."""
    return tiff_jpeg_strips(1, 16, SIDE, SIDE, [arithmetic_flat(65500, SIDE, 1)])


def tiff_jpeg_strips_of_30_scans(photometric, planes):
    """16384 x 16384 in strips of 1024 rows (of each of planes planes), each
    a whole, valid progressive stream of 30 scans: a DC scan and 29 bands of
    AC coefficients, each a pass over the strip's 2^18 blocks. 13 strips'
    scans are what a picture may cost; the fourteenth passes it."""
    bands = [(k, k) for k in range(1, 29)] + [(29, 63)]
    stream = arithmetic_flat(SIDE, 1024, 1, bands)
    return tiff_jpeg_strips(photometric, SIDE, SIDE, 1024, [stream] * (SIDE // 1024 * planes), planes)


def tiff_old_style_jpeg_cut(marked=False):
    """An old-style JPEG TIFF of 16384 x 16384 YCbCr subsampled two by two,
    its one stream named by its interchange format offset alone, the scan
    ending a few bytes in, or ended there by an end marker, after which
    libjpeg makes up the rest of the strip."""
    tables, stream = baseline_jpeg(SIDE, SIDE, 3, True, 600)
    # One whole stream: the tables' markers, then the frame and the scan.
    whole = b"\xff\xd8" + tables[2:-2] + stream[2:] + (b"\xff\xd9" if marked else b"")
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [6]),
        262: (SHORT, [6]), 277: (SHORT, [3]), 278: (LONG, [SIDE]), 284: (SHORT, [1]),
        512: (SHORT, [1]), 513: (LONG, ["@data"]), 514: (LONG, [len(whole)]), 530: (SHORT, [2, 2]),
    }, whole)


def tiff_ycbcr_deflate_odd_strips(across, down, height, rows_per_strip):
    """YCbCr subsampled across x down in deflate strips whose row count is
    no multiple of the block height, each its own stream stopping a few
    bytes in."""
    rows = zlib.compressobj(9)
    data = rows.compress(b"\x80" * 300) + rows.flush(zlib.Z_SYNC_FLUSH)
    strips = (height + rows_per_strip - 1) // rows_per_strip
    return tiff({
        256: (LONG, [SIDE]), 257: (LONG, [height]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
        262: (SHORT, [6]), 273: (LONG, ["@data+%d" % (k * len(data)) for k in range(strips)]), 277: (SHORT, [3]),
        278: (LONG, [rows_per_strip]), 279: (LONG, [len(data)] * strips), 284: (SHORT, [1]),
        530: (SHORT, [across, down]),
    }, data * strips)


def tiff_fax_strips_of_one_byte():
    """A CCITT G4 page of 65535 x 4096 in 2048 strips of two rows, each
    strip one byte: a white first row (one vertical code), then nothing for
    the second, which the codec makes up with a warning."""
    strips = 4096 // 2
    return tiff({
        256: (LONG, [65535]), 257: (LONG, [4096]), 258: (SHORT, [1]), 259: (SHORT, [4]),
        262: (SHORT, [0]), 273: (LONG, ["@data+%d" % k for k in range(strips)]), 277: (SHORT, [1]),
        278: (LONG, [2]), 279: (LONG, [1] * strips), 284: (SHORT, [1]),
    }, b"\x80" * strips)


# --- JPEG ---------------------------------------------------------------

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21,
    28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61,
    54, 47, 55, 62, 63,
]
QUANT = 8


def lzw_flat(count):
    """TIFF's LZW codes for count zero bytes as the writers code a flat run:
    after a clear and the first byte, each code names the entry that the
    code before it makes, one byte longer; cleared before the table holds
    4094 entries. Codes are written high bit first, each as wide as the
    decoder then reads (a bit wider one entry early)."""
    out, acc, bits = bytearray(), 0, 0
    width, free, length, left = 9, 258, 0, count

    def put(code):
        nonlocal acc, bits
        acc, bits = acc << width | code, bits + width
        while bits >= 8:
            bits -= 8
            out.append(acc >> bits & 0xFF)
        acc &= (1 << bits) - 1

    put(256)
    while left:
        if length == 0:
            put(0)
            left, length = left - 1, 1
            continue
        n = min(length + 1, left)
        put(256 + n if n > 1 else 0)
        left, length, free = left - n, n, free + 1
        if free > (1 << width) - 2:
            width = min(width + 1, 12)
        if free == 4094 and left:
            put(256)
            width, free, length = 9, 258, 0
    put(257)
    if bits:
        out.append(acc << (8 - bits) & 0xFF)
    return bytes(out)


def tiff_thin_tiles(width, orientation, other):
    """Grey LZW of width x 65535 in tiles of 16 x 65536: the first tile
    flat, each other one the bytes other, which are no LZW stream."""
    first = lzw_flat(16 * 65536)
    tiles = width // 16
    return tiff({
        256: (LONG, [width]), 257: (LONG, [65535]), 258: (SHORT, [8]), 259: (SHORT, [5]),
        262: (SHORT, [1]), 274: (SHORT, [orientation]), 277: (SHORT, [1]), 322: (LONG, [16]),
        323: (LONG, [65536]),
        324: (LONG, ["@data"] + ["@data+%d" % (len(first) + k * len(other)) for k in range(tiles - 1)]),
        325: (LONG, [len(first)] + [len(other)] * (tiles - 1)),
    }, first + other * (tiles - 1))


def dct_block(samples):
    """The quantised coefficients of an 8 x 8 block (row-major samples), in
    zigzag order."""
    out = [0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += (samples[y * 8 + x] - 128) * math.cos((2 * x + 1) * u * math.pi / 16) * math.cos(
                        (2 * y + 1) * v * math.pi / 16)
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            out[v * 8 + u] = int(round(0.25 * cu * cv * s / QUANT))
    return [out[z] for z in ZIGZAG]


def category(value):
    return 0 if value == 0 else abs(value).bit_length()


def magnitude_bits(value, size):
    return value if value >= 0 else value + (1 << size) - 1


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, size):
        for i in range(size - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.count = 0

    def finish(self):
        while self.count:
            self.put(1, 1)
        return bytes(self.out)


def huffman(symbols):
    """A table giving each symbol a code of one length, never all ones."""
    symbols = sorted(set(symbols))
    length = 1
    while (1 << length) - 1 < len(symbols):
        length += 1
    codes = {s: (i, length) for i, s in enumerate(symbols)}
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return codes, bytes(counts) + bytes(symbols)


def marker(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


def progressive_jpeg(width, height, with_chroma=True):
    """The scans of an 8 x 8 colour picture in 4:2:0 (a DC scan of its one
    MCU, then an AC scan of each component's one block) behind a frame that
    declares width x height; without chroma, the scans of its luma alone (a
    DC scan of its one block, then its AC scan)."""
    rgb = [((x * 32) & 0xFF, (y * 32) & 0xFF, 96 + 8 * (x ^ y)) for y in range(8) for x in range(8)]
    ycc = [(0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
            128 + 0.5 * r - 0.418688 * g - 0.081312 * b) for r, g, b in rgb]
    luma = [min(255, max(0, round(p[0]))) for p in ycc]
    # The MCU is 16 x 16: the picture's edge repeated for the luma blocks
    # beside and below it, the chroma of each 2 x 2 square averaged.
    blocks_y = []
    for by in range(2):
        for bx in range(2):
            blocks_y.append(dct_block([luma[min(7, by * 8 + y) * 8 + min(7, bx * 8 + x)]
                                       for y in range(8) for x in range(8)]))
    chroma = []
    for c in (1, 2):
        samples = []
        for y in range(8):
            for x in range(8):
                sx, sy = min(7, 2 * x), min(7, 2 * y)
                pts = [ycc[min(7, sy + j) * 8 + min(7, sx + i)][c] for j in range(2) for i in range(2)]
                samples.append(min(255, max(0, round(sum(pts) / 4))))
        chroma.append(dct_block(samples))
    components = [blocks_y, [chroma[0]], [chroma[1]]]

    # The symbols of each kind of scan, for their tables.
    dc_symbols, ac_symbols = [], []
    for blocks in components:
        pred = 0
        for b in blocks:
            dc_symbols.append(category(b[0] - pred))
            pred = b[0]
    # Only the first block of a component is in its AC scan: a component of
    # an 8 x 8 picture is one block wide and high.
    for blocks in components:
        run = 0
        for k in range(1, 64):
            c = blocks[0][k]
            if c == 0:
                run += 1
                continue
            while run > 15:
                ac_symbols.append(0xF0)
                run -= 16
            ac_symbols.append((run << 4) | category(c))
            run = 0
        if run:
            ac_symbols.append(0x00)
    dc_codes, dc_table = huffman(dc_symbols)
    ac_codes, ac_table = huffman(ac_symbols)

    out = b"\xff\xd8"
    out += marker(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    out += marker(0xDB, b"\0" + bytes([QUANT] * 64))
    out += marker(0xC2, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x22\x00\x02\x11\x00\x03\x11\x00")
    out += marker(0xC4, b"\x00" + dc_table + b"\x10" + ac_table)

    # Interleaved DC: the MCU holds the four luma blocks, then Cb, then Cr.
    # The luma alone is a scan of its own blocks, one for an 8 x 8 picture.
    scanned = components if with_chroma else [blocks_y[:1]]
    scan = Bits()
    for blocks in scanned:
        pred = 0
        for b in blocks:
            diff = b[0] - pred
            pred = b[0]
            size = category(diff)
            scan.put(*dc_codes[size])
            scan.put(magnitude_bits(diff, size), size)
    header = b"\x03\x01\x00\x02\x00\x03\x00" if with_chroma else b"\x01\x01\x00"
    out += marker(0xDA, header + b"\x00\x00\x00") + scan.finish()
    for index, blocks in enumerate(scanned):
        scan = Bits()
        run = 0
        for k in range(1, 64):
            c = blocks[0][k]
            if c == 0:
                run += 1
                continue
            while run > 15:
                scan.put(*ac_codes[0xF0])
                run -= 16
            size = category(c)
            scan.put(*ac_codes[(run << 4) | size])
            scan.put(magnitude_bits(c, size), size)
            run = 0
        if run:
            scan.put(*ac_codes[0x00])
        out += marker(0xDA, bytes([1, index + 1, 0x00, 1, 63, 0])) + scan.finish()
    return out + b"\xff\xd9"


def sequential_luma_only(width, height):
    """A sequential YCbCr JPEG of width x height (no subsampling) holding
    one scan, of its luma (a soft pattern): Cb and Cr are in no scan, and
    libjpeg decodes the picture as grey without a word."""
    across, down = (width + 7) // 8, (height + 7) // 8

    def sample(x, y):
        x, y = min(x, width - 1), min(y, height - 1)
        return (x * 5 + y * 3 + (x * y) % 7 * 9) & 0xFF

    blocks = [dct_block([sample(bx * 8 + x, by * 8 + y) for y in range(8) for x in range(8)])
              for by in range(down) for bx in range(across)]
    dc_symbols, ac_symbols, pred = [], [], 0
    for b in blocks:
        dc_symbols.append(category(b[0] - pred))
        pred = b[0]
        ac_symbols.extend(s for s, _ in ac_run(b))
    dc_codes, dc_table = huffman(dc_symbols)
    ac_codes, ac_table = huffman(ac_symbols)
    out = b"\xff\xd8" + marker(0xDB, b"\0" + bytes([QUANT] * 64))
    out += marker(0xC0, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    out += marker(0xC4, b"\x00" + dc_table + b"\x10" + ac_table)
    scan, pred = Bits(), 0
    for b in blocks:
        diff, pred = b[0] - pred, b[0]
        size = category(diff)
        scan.put(*dc_codes[size])
        scan.put(magnitude_bits(diff, size), size)
        for symbol, value in ac_run(b):
            scan.put(*ac_codes[symbol])
            scan.put(magnitude_bits(value, symbol & 15), symbol & 15)
    return out + marker(0xDA, b"\x01\x01\x00\x00\x3f\x00") + scan.finish() + b"\xff\xd9"


def ac_run(block):
    """The AC symbols of a zigzag-ordered block (run and size), each with
    its value: runs of 16 zeros, and an end of block."""
    out, run = [], 0
    for k in range(1, 64):
        c = block[k]
        if c == 0:
            run += 1
            continue
        while run > 15:
            out.append((0xF0, 0))
            run -= 16
        out.append(((run << 4) | category(c), c))
        run = 0
    if run:
        out.append((0x00, 0))
    return out


def segments(stream):
    """The markers of a JPEG stream after its start, each with its bytes (a
    scan's with its coded data, up to the next marker that is no restart)."""
    out, at = [], 2
    while at + 1 < len(stream):
        code = stream[at + 1]
        if code == 0xD9:
            out.append((code, stream[at:at + 2]))
            break
        end = at + 2 + struct.unpack(">H", stream[at + 2:at + 4])[0]
        if code == 0xDA:
            while end + 1 < len(stream) and not (stream[end] == 0xFF and stream[end + 1] != 0
                                                   and not 0xD0 <= stream[end + 1] <= 0xD7):
                end += 1
        out.append((code, stream[at:end]))
        at = end
    return out


def kept(name):
    with open(os.path.join(ROOT, "JpegFuzz", name), "rb") as f:
        return f.read()


def with_empty_app1(name):
    """A kept stream with an application segment of length 0 after its
    start: libjpeg takes it as no data and reads on after the two bytes."""
    stream = kept(name)
    return stream[:2] + b"\xff\xe1\x00\x00" + stream[2:]


def arithmetic_colour_without_chroma():
    """The eleven DC scans of the flat grey 16384 x 16384 picture that
    libjpeg coded arithmetically (kept as jpeg-arithmetic-26-scans-flat-16384.jpg)
    behind a frame of three components, luma and two chroma sampled alike:
    the luma's scans decode as they did, and no scan carries the chroma."""
    out = b"\xff\xd8"
    dc_scans = 0
    for code, data in segments(kept("jpeg-arithmetic-26-scans-flat-16384.jpg")):
        if code == 0xCA:
            data = marker(0xCA, data[4:9] + b"\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00")
        if code == 0xDA:
            if data[5 + 2 * data[4]] != 0:  # its first AC scan
                break
            dc_scans += 1
        out += data
    assert dc_scans == 11
    return out + b"\xff\xd9"


def tiff_jpeg_strip(photometric, stream):
    """One JPEG strip of 16384 x 16384, grey or YCbCr not subsampled."""
    components = 1 if photometric == 1 else 3
    fields = {
        256: (LONG, [SIDE]), 257: (LONG, [SIDE]), 258: (SHORT, [8] * components), 259: (SHORT, [7]),
        262: (SHORT, [photometric]), 273: (LONG, ["@data"]), 277: (SHORT, [components]), 278: (LONG, [SIDE]),
        279: (LONG, [len(stream)]), 284: (SHORT, [1]),
    }
    if photometric == 6:
        fields[530] = (SHORT, [1, 1])
    return tiff(fields, stream)


def baseline_jpeg(width, height, components, subsampled, keep):
    """The tables, and an abbreviated stream, of a baseline JPEG of a flat
    mid-grey picture (every block a DC difference of 0 and an end of block:
    two bits), cut after keep bytes of its scan: the stream ends there,
    without its end marker."""
    luma = b"\x22" if subsampled else b"\x11"
    ids = b"".join(bytes([c + 1]) + (luma if c == 0 else b"\x11") + b"\x00" for c in range(components))
    _, dc_table = huffman([0])
    _, ac_table = huffman([0x00])
    tables = b"\xff\xd8" + marker(0xDB, b"\0" + bytes([QUANT] * 64))
    tables += marker(0xC4, b"\x00" + dc_table + b"\x10" + ac_table) + b"\xff\xd9"
    stream = b"\xff\xd8" + marker(0xC0, struct.pack(">BHHB", 8, height, width, components) + ids)
    scan = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) + b"\x00\x3f\x00"
    stream += marker(0xDA, scan)
    # Code 0 of one bit for both symbols: the blocks are zero bits.
    return tables, stream + bytes(keep)


def arithmetic_flat(width, height, components, bands=((1, 63),)):
    """A progressive JPEG stream coded arithmetically of a flat picture of
    width x height: a DC scan of each component, then a scan of each
    component over each band of AC coefficients. Arithmetic coding codes
    such a scan in a byte or two whatever its frame's size (the bytes are
    libjpeg's for a flat grey picture, decoded without a warning), while
    decoding it is a pass over the frame's blocks."""
    out = b"\xff\xd8" + marker(0xDB, b"\0" + bytes([QUANT] * 64))
    ids = b"".join(bytes([c + 1, 0x11, 0x00]) for c in range(components))
    out += marker(0xCA, struct.pack(">BHHB", 8, height, width, components) + ids)
    for c in range(components):
        out += marker(0xDA, bytes([1, c + 1, 0x00, 0, 0, 0])) + b"\x4b\xe0"
    for first, last in bands:
        for c in range(components):
            out += marker(0xDA, bytes([1, c + 1, 0x00, first, last, 0])) + b"\xa6"
    return out + b"\xff\xd9"


def arithmetic_sequential_flat(components):
    """A sequential JPEG stream coded arithmetically of a flat picture of
    16384 x 16384, a scan a component (libjpeg's bytes for such a scan): a
    colour frame of three scans, read whole as decoding starts."""
    out = b"\xff\xd8" + marker(0xDB, b"\0" + bytes([QUANT] * 64))
    ids = b"".join(bytes([c + 1, 0x11, 0x00]) for c in range(components))
    out += marker(0xC9, struct.pack(">BHHB", 8, SIDE, SIDE, components) + ids)
    for c in range(components):
        out += marker(0xDA, bytes([1, c + 1, 0x00, 0, 63, 0])) + b"\x1e\xb7\x80"
    return out + b"\xff\xd9"


# Segments libjpeg stops at with an error; None stands for the frame's own.
STOPS = {
    "unknown-marker": b"\xff\x02",
    "second-start": b"\xff\xd8",
    "second-frame": None,
    "bad-quantisation-table": marker(0xDB, b"\x04" + bytes(64)),
    "bad-huffman-table": marker(0xC4, b"\x00" + bytes(15) + b"\xc8"),
    "bad-scan-header": marker(0xDA, b"\x01\x01\x00\x00\x3f"),
}


def whole_then_stop(stream, stop):
    """A whole stream of many scans with a segment libjpeg stops at before
    its end marker: libjpeg reads such a frame to its end marker before the
    first row, decoding every scan, and then stops there."""
    if stop is None:
        stop = next(data for code, data in segments(stream) if code in (0xC9, 0xCA))
    assert stream.endswith(b"\xff\xd9")
    return stream[:-2] + stop + b"\xff\xd9"


WHOLE_FRAMES = {
    "grey-progressive": lambda: arithmetic_flat(SIDE, SIDE, 1),
    "colour-progressive": lambda: arithmetic_flat(SIDE, SIDE, 3),
    "colour-sequential-3-scans": lambda: arithmetic_sequential_flat(3),
}


FILES = {
    "PngFuzz/png-16384-over-a-few-bytes.png": lambda: png(0),
    "PngFuzz/png-interlaced-16384-over-a-few-bytes.png": lambda: png(1),
    "GifFuzz/gif-16384-over-a-few-bytes.gif": lambda: gif(False),
    "GifFuzz/gif-interlaced-16384-over-a-few-bytes.gif": lambda: gif(True),
    "BmpFuzz/bmp-16384-over-a-few-bytes.bmp": bmp,
    "TiffFuzz/tiff-cmyk-one-strip-16384.tif": tiff_cmyk_strip,
    "TiffFuzz/tiff-cmyk-one-tile-16384.tif": tiff_cmyk_tile,
    "TiffFuzz/tiff-separate-planes-16384.tif": tiff_separate_planes,
    "TiffFuzz/tiff-rgb-tiles-16384.tif": tiff_rgb_tiles,
    "TiffFuzz/tiff-rgb-deflate-one-strip-16384.tif": tiff_rgb_deflate_strip,
    "TiffFuzz/tiff-ycbcr-deflate-one-strip-16384.tif": tiff_ycbcr_deflate_strip,
    "TiffFuzz/tiff-rgb-deflate-one-strip-bottom-right-16384.tif": lambda: tiff_rgb_deflate_strip(3),
    "TiffFuzz/tiff-rgb-deflate-one-strip-right-top-16384.tif": lambda: tiff_rgb_deflate_strip(6),
    "TiffFuzz/tiff-rgb-deflate-tiles-bottom-right-16384.tif": tiff_rgb_deflate_tiles_bottom_right,
    "TiffFuzz/tiff-16bit-3000-samples-a-pixel.tif": tiff_16bit_3000_samples,
    "TiffFuzz/tiff-shared-deflate-strips-16384.tif": tiff_shared_deflate_strips,
    "TiffFuzz/tiff-deflate-65535-samples-a-pixel.tif": tiff_deflate_65535_samples,
    "TiffFuzz/tiff-separate-planes-deflate-16384.tif": tiff_separate_planes_deflate,
    "TiffFuzz/tiff-cmyk16-deflate-tile-16384.tif": tiff_cmyk16_deflate_tile,
    "TiffFuzz/tiff-jpeg-grey-tiles-cut-16384.tif": lambda: tiff_jpeg_cut(1, 2048, 0),
    "TiffFuzz/tiff-jpeg-grey-strips-cut-16384.tif": lambda: tiff_jpeg_cut(1, 0, 256),
    "TiffFuzz/tiff-jpeg-grey-one-strip-cut-16384.tif": lambda: tiff_jpeg_cut(1, 0, SIDE),
    "TiffFuzz/tiff-jpeg-rgb-one-strip-cut-16384.tif": lambda: tiff_jpeg_cut(2, 0, SIDE),
    "TiffFuzz/tiff-jpeg-ycbcr-strips-cut-16384.tif": lambda: tiff_jpeg_cut(6, 0, 256, True),
    "TiffFuzz/tiff-jpeg-grey-strip-frame-16-wide-16384.tif": lambda: tiff_jpeg_small_frames(1, 0, 16, SIDE),
    "TiffFuzz/tiff-jpeg-grey-strip-frame-16-rows-16384.tif": lambda: tiff_jpeg_small_frames(1, 0, SIDE, 16),
    "TiffFuzz/tiff-jpeg-rgb-strip-frame-16-wide-16384.tif": lambda: tiff_jpeg_small_frames(2, 0, 16, SIDE),
    "TiffFuzz/tiff-jpeg-ycbcr-strip-frame-16-wide-16384.tif": lambda: tiff_jpeg_small_frames(6, 0, 16, SIDE, True),
    "TiffFuzz/tiff-jpeg-grey-tiles-16x16-frames-16384.tif": lambda: tiff_jpeg_small_frames(1, 4096, 16, 16),
    "TiffFuzz/tiff-jpeg-ycbcr-tiles-16x16-frames-16384.tif": lambda: tiff_jpeg_small_frames(6, 4096, 16, 16, True),
    "TiffFuzz/tiff-jpeg-progressive-without-dc-scan-16384.tif": tiff_jpeg_progressive_without_dc,
    "TiffFuzz/tiff-jpeg-rgb-last-strip-frame-65500-tall.tif": lambda: tiff_jpeg_tall_last_strip(2, 8, 8),
    "TiffFuzz/tiff-jpeg-grey-third-strip-frame-65500-tall.tif": lambda: tiff_jpeg_tall_last_strip(1, 20, 8),
    "TiffFuzz/tiff-jpeg-ycbcr-planes-strip-frames-65500-tall.tif": tiff_jpeg_ycbcr_planes_tall_strips,
    "TiffFuzz/tiff-jpeg-grey-strip-frame-65500-wide.tif": tiff_jpeg_wide_strip,
    "TiffFuzz/tiff-jpeg-grey-16-strips-of-30-scans-16384.tif": lambda: tiff_jpeg_strips_of_30_scans(1, 1),
    "TiffFuzz/tiff-jpeg-ycbcr-planes-48-strips-of-30-scans-16384.tif": lambda: tiff_jpeg_strips_of_30_scans(6, 3),
    "TiffFuzz/tiff-old-style-jpeg-cut-16384.tif": tiff_old_style_jpeg_cut,
    "TiffFuzz/tiff-old-style-jpeg-ended-by-marker-16384.tif": lambda: tiff_old_style_jpeg_cut(True),
    "TiffFuzz/tiff-ycbcr22-deflate-strip-of-16383-rows.tif": lambda: tiff_ycbcr_deflate_odd_strips(2, 2, 16383, 16383),
    "TiffFuzz/tiff-ycbcr12-deflate-strip-of-16383-rows.tif": lambda: tiff_ycbcr_deflate_odd_strips(1, 2, 16383, 16383),
    "TiffFuzz/tiff-ycbcr22-deflate-strips-of-4095-rows.tif": lambda: tiff_ycbcr_deflate_odd_strips(2, 2, SIDE, 4095),
    "TiffFuzz/tiff-g4-strips-of-two-rows-one-byte-each.tif": tiff_fax_strips_of_one_byte,
    "TiffFuzz/tiff-thin-tiles-first-only.tif": lambda: tiff_thin_tiles(4096, 1, b"\x80"),
    "TiffFuzz/tiff-thin-tiles-first-only-bottom-up.tif": lambda: tiff_thin_tiles(4096, 4, b"\x80"),
    # Each other tile as many bytes as its samples need at LZW's best: a
    # clear code, then a code of no entry.
    "TiffFuzz/tiff-thin-tiles-first-only-others-at-their-bound.tif":
        lambda: tiff_thin_tiles(1024, 1, b"\x80\x7f\xf8" + bytes(407)),
    "JpegFuzz/jpeg-progressive-16000-over-8x8-scans.jpg": lambda: progressive_jpeg(16000, 16000),
    "JpegFuzz/jpeg-progressive-16384-over-8x8-scans.jpg": lambda: progressive_jpeg(SIDE, SIDE),
    # The thumbnails read JPEG files with the same decoder set-up.
    "JpegThumbnailFuzz/jpeg-progressive-16000-over-8x8-scans.jpg": lambda: progressive_jpeg(16000, 16000),
    "JpegFuzz/jpeg-app1-of-length-0-then-26-scans-flat-16384.jpg":
        lambda: with_empty_app1("jpeg-arithmetic-26-scans-flat-16384.jpg"),
    "JpegFuzz/jpeg-app1-of-length-0-then-499-scans-flat-16384.jpg":
        lambda: with_empty_app1("jpeg-arithmetic-499-scans-flat-16384.jpg"),
    "TiffFuzz/tiff-jpeg-app1-of-length-0-then-26-scans-strip-16384.tif":
        lambda: tiff_jpeg_strip(1, with_empty_app1("jpeg-arithmetic-26-scans-flat-16384.jpg")),
    "JpegFuzz/jpeg-colour-without-chroma-scans-sequential.jpg": lambda: sequential_luma_only(32, 24),
    "JpegFuzz/jpeg-colour-without-chroma-scans-progressive.jpg":
        lambda: progressive_jpeg(8, 8, with_chroma=False),
    "JpegFuzz/jpeg-arithmetic-colour-without-chroma-scans-16384.jpg": arithmetic_colour_without_chroma,
    "TiffFuzz/tiff-jpeg-colour-without-chroma-scans-strip-16384.tif":
        lambda: tiff_jpeg_strip(6, arithmetic_colour_without_chroma()),
    "TiffFuzz/tiff-jpeg-arithmetic-grey-progressive-strip-then-unknown-marker-16384.tif":
        lambda: tiff_jpeg_strip(1, whole_then_stop(arithmetic_flat(SIDE, SIDE, 1), STOPS["unknown-marker"])),
    "TiffFuzz/tiff-jpeg-arithmetic-colour-sequential-3-scans-strip-then-second-frame-16384.tif":
        lambda: tiff_jpeg_strip(6, whole_then_stop(arithmetic_sequential_flat(3), None)),
}
for frame, make_frame in WHOLE_FRAMES.items():
    for stop, segment in STOPS.items():
        FILES[f"JpegFuzz/jpeg-arithmetic-{frame}-16384-then-{stop}.jpg"] = (
            lambda make_frame=make_frame, segment=segment: whole_then_stop(make_frame(), segment))


ROOT = "."


def main():
    global ROOT
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ROOT = sys.argv[1]
    for name, make in FILES.items():
        path = os.path.join(ROOT, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(make())


if __name__ == "__main__":
    # "--jpeg-8x8 <file>": the same scans behind a frame of their own size, for
    # checking them with any decoder.
    if len(sys.argv) == 3 and sys.argv[1] == "--jpeg-8x8":
        with open(sys.argv[2], "wb") as f:
            f.write(progressive_jpeg(8, 8))
    else:
        main()
