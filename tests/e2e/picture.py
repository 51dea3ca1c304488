"""The one picture type of the end-to-end tests: Picture, read from the files the tools and
the program write (PPM, BMP, PAM with alpha) and written as PNG or BMP, with pixel, crop and
exact comparison. pnm_header and bmp_size read only a file's head."""

import re
import struct
import zlib

_PNM_NAMES = {b"P5": "PGM", b"P6": "PPM"}


def pnm_header(blob, magic=b"P6"):
    """(width, height, maxval, where the pixels start) of a binary PNM picture whose magic
    is `magic` (b"P6": RGB, b"P5": grey); ValueError when the blob is none."""
    m = re.match(re.escape(magic) + rb"\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", blob)
    if not m:
        raise ValueError("not a binary %s picture" % _PNM_NAMES.get(magic, magic.decode()))
    return int(m.group(1)), int(m.group(2)), int(m.group(3)), m.end()


def bmp_size(path):
    """(width, height) in a BMP file's header; the height is negative for rows stored top
    row first."""
    with open(path, "rb") as f:
        head = f.read(26)
    if head[:2] != b"BM":
        raise ValueError("%s: not a BMP picture" % path)
    return struct.unpack("<ii", head[18:26])


def pam_picture(blob):
    """(Picture of its colours, bytes of its alpha) of a PAM picture of tuple type
    RGB_ALPHA."""
    head, _, data = blob.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    if fields[b"TUPLTYPE"] != b"RGB_ALPHA" or len(data) < width * height * 4:
        raise ValueError("not an RGB_ALPHA PAM picture of %dx%d" % (width, height))
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[0::4], data[1::4], data[2::4]
    return Picture(width, height, rgb), data[3::4]


class Picture:
    """An RGB picture: width, height and rows of r,g,b bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    @property
    def size(self):
        return (self.width, self.height)

    @staticmethod
    def from_ppm(blob):
        w, h, maxval, start = pnm_header(blob)
        if maxval != 255:
            raise ValueError("PPM with maxval %d" % maxval)
        data = blob[start:start + w * h * 3]
        if len(data) != w * h * 3:
            raise ValueError("short PPM picture")
        return Picture(w, h, data)

    @staticmethod
    def load(path):
        with open(path, "rb") as f:
            return Picture.from_ppm(f.read())

    @staticmethod
    def from_bmp(blob):
        """A 24-bit BMP file's picture, its rows stored bottom row first or (a negative
        height) top row first."""
        if blob[:2] != b"BM":
            raise ValueError("not a BMP picture")
        offset = struct.unpack("<I", blob[10:14])[0]
        width, height = struct.unpack("<ii", blob[18:26])
        bits = struct.unpack("<H", blob[28:30])[0]
        if bits != 24:
            raise ValueError("BMP of %d bits a pixel" % bits)
        stride = (width * 3 + 3) & ~3
        rows = []
        for y in range(abs(height)):
            src = y if height < 0 else abs(height) - 1 - y
            row = blob[offset + src * stride: offset + src * stride + width * 3]
            rgb = bytearray(len(row))
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
            rows.append(bytes(rgb))
        return Picture(width, abs(height), b"".join(rows))

    @staticmethod
    def load_bmp(path):
        with open(path, "rb") as f:
            try:
                return Picture.from_bmp(f.read())
            except ValueError as e:
                raise ValueError("%s: %s" % (path, e)) from None

    def png(self):
        """The picture as a PNG file (8-bit RGB, no filter)."""
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        row = self.width * 3
        raw = b"".join(b"\0" + self.data[y * row:(y + 1) * row] for y in range(self.height))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    def bmp(self):
        """The picture as a 24-bit BMP file, rows bottom row first."""
        w, h = self.width, self.height
        stride = (w * 3 + 3) & ~3
        rows = []
        for y in range(h - 1, -1, -1):
            row = bytearray(self.data[y * w * 3:(y + 1) * w * 3])
            row[0::3], row[2::3] = row[2::3], row[0::3]
            rows.append(bytes(row) + b"\0" * (stride - w * 3))
        data = b"".join(rows)
        return (b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
                + struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, right, bottom):
        rows = [self.data[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Picture(right - left, bottom - top, b"".join(rows))

    def crop_rect(self, x, y, width, height):
        """crop() of the width x height rectangle whose top-left corner is at x, y."""
        return self.crop(x, y, x + width, y + height)

    def changed_box(self, other):
        """The smallest rectangle (left, top, right, bottom) holding every pixel that differs
        from `other`'s (a picture of the same size), or None when none does."""
        row = self.width * 3
        rows = [y for y in range(self.height)
                if self.data[y * row:(y + 1) * row] != other.data[y * row:(y + 1) * row]]
        if not rows:
            return None
        left, right = self.width, 0
        for y in rows:
            a, b = self.data[y * row:(y + 1) * row], other.data[y * row:(y + 1) * row]
            xs = [x for x in range(self.width) if a[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]]
            left, right = min(left, xs[0]), max(right, xs[-1] + 1)
        return left, rows[0], right, rows[-1] + 1

    def first_difference(self, other):
        """None when equal; else a text naming the size or the first differing pixel."""
        if (self.width, self.height) != (other.width, other.height):
            return "size %dx%d vs %dx%d" % (self.width, self.height, other.width, other.height)
        if self.data == other.data:
            return None
        i = next(k for k in range(len(self.data)) if self.data[k] != other.data[k]) // 3
        x, y = i % self.width, i // self.width
        return "pixel %d,%d: %r vs %r" % (x, y, self.pixel(x, y), other.pixel(x, y))
