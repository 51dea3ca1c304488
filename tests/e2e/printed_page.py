"""What a printed PDF holds, read with poppler's tools: pages, paper, images, and where the
picture landed on the paper (from a grey render), in PDF points.

cups-pdf turns a landscape job into a portrait A4 page with the content turned a quarter
counter-clockwise: the landscape page's top edge lies along the paper's left edge and its left
edge along the paper's bottom edge. `placement` undoes that turn."""

import os
import re
import subprocess
import tempfile

from picture import pnm_header

RENDER_DPI = 144  # half-point pixels


def _run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def info(path):
    """pdfinfo fields as a dict of strings."""
    fields = {}
    for line in _run("pdfinfo", path).splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields[key.strip()] = value.strip()
    return fields


def page_size_points(path):
    m = re.match(r"([\d.]+) x ([\d.]+) pts", info(path)["Page size"])
    return float(m.group(1)), float(m.group(2))


def images(path):
    """pdfimages -list rows as dicts: page, type, width, height, xppi, yppi."""
    rows = []
    for line in _run("pdfimages", "-list", path).splitlines()[2:]:
        f = line.split()
        rows.append({"page": int(f[0]), "type": f[2], "width": int(f[3]),
                     "height": int(f[4]), "xppi": float(f[12]), "yppi": float(f[13])})
    return rows


def _render(path, gray, dpi=RENDER_DPI):
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "page")
        _run("pdftoppm", "-r", str(dpi), *(["-gray"] if gray else []), "-singlefile",
             "-f", "1", "-l", "1", path, base)
        with open(base + (".pgm" if gray else ".ppm"), "rb") as f:
            data = f.read()
    w, h, _, start = pnm_header(data, b"P5" if gray else b"P6")
    return w, h, data[start:]


def _render_gray(path):
    return _render(path, gray=True)


def color_at(path, x, y):
    """(r, g, b) of the rendered paper at (x, y) points from its top-left corner."""
    w, h, px = _render(path, gray=False, dpi=72)
    i = (int(y) * w + int(x)) * 3
    return tuple(px[i:i + 3])


def dark_box(path, below):
    """Bounding box (left, top, right, bottom) in points of the paper, of the pixels darker than
    `below` (0..255), or None. Right and bottom are the far edges of the last pixels."""
    w, h, px = _render_gray(path)
    pattern = re.compile(bytes("[\\x00-\\x%02x]" % (below - 1), "ascii"))
    top = bottom = None
    left, right = w, -1
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        first = pattern.search(row)
        if not first:
            continue
        if top is None:
            top = y
        bottom = y
        left = min(left, first.start())
        right = max(right, w - 1 - pattern.search(row[::-1]).start())
    if top is None:
        return None
    s = 72.0 / RENDER_DPI
    return (left * s, top * s, (right + 1) * s, (bottom + 1) * s)


def placement(path, below, landscape):
    """(x, y, width, height) in points of the dark area, measured from the top-left corner of
    the page as the program laid it out (landscape pages turned back)."""
    box = dark_box(path, below)
    if box is None:
        return None
    left, top, right, bottom = box
    pw, ph = page_size_points(path)
    if landscape and pw < ph:
        return (left, ph - bottom, bottom - top, right - left)
    return (left, top, right - left, bottom - top)
