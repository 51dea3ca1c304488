"""The one picture type of the end-to-end tests."""

import re


class Picture:
    """An RGB picture: width, height and rows of r,g,b bytes."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    @staticmethod
    def from_ppm(blob):
        m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", blob)
        if not m:
            raise ValueError("not a binary PPM picture")
        w, h, maxval = int(m.group(1)), int(m.group(2)), int(m.group(3))
        if maxval != 255:
            raise ValueError("PPM with maxval %d" % maxval)
        data = blob[m.end():m.end() + w * h * 3]
        if len(data) != w * h * 3:
            raise ValueError("short PPM picture")
        return Picture(w, h, data)

    @staticmethod
    def load(path):
        with open(path, "rb") as f:
            return Picture.from_ppm(f.read())

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, right, bottom):
        rows = [self.data[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Picture(right - left, bottom - top, b"".join(rows))

    def first_difference(self, other):
        """None when equal; else a text naming the size or the first differing pixel."""
        if (self.width, self.height) != (other.width, other.height):
            return "size %dx%d vs %dx%d" % (self.width, self.height, other.width, other.height)
        if self.data == other.data:
            return None
        i = next(k for k in range(len(self.data)) if self.data[k] != other.data[k]) // 3
        x, y = i % self.width, i // self.width
        return "pixel %d,%d: %r vs %r" % (x, y, self.pixel(x, y), other.pixel(x, y))
