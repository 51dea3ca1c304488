#!/usr/bin/env python3
"""Writes the fixtures of the PDF writer's reference-file tests.

  make_pdf_reference.py blocks OUT.jpg W H COLS ROWS
      a W x H picture of COLS x ROWS coloured blocks, as JPEG (through cjpeg, quality 80)
  make_pdf_reference.py pdf OUT.pdf IN.jpg landscape|portrait SUFFIX DATE ITEM_W ITEM_H
      the one-page file the program must write for that JPEG, built line by line from the
      documented layout, independently of the writer under test

The reference files in tests/unit/data were made with:
  blocks blocks_1920x1080.jpg 1920 1080 4 3
  blocks blocks_1080x1920.jpg 1080 1920 3 4
  pdf landscape_1920x1080_s7.pdf blocks_1920x1080.jpg landscape 7 D:20261215045100 785 441
  pdf portrait_1080x1920_s0.pdf blocks_1080x1920.jpg portrait 0 D:20261215045100 441 785
"""
import subprocess
import sys

# Block colours, row by row (the tests check the rendered page against them).
COLOURS = [
    (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
    (0, 255, 255), (255, 0, 255), (255, 255, 255), (0, 0, 0),
    (255, 128, 0), (128, 0, 255), (128, 128, 128), (0, 128, 128),
]


def blocks(out, w, h, cols, rows):
    pixels = bytearray()
    for y in range(h):
        row = bytearray()
        r = y * rows // h
        for c in range(cols):
            x0 = c * w // cols
            x1 = (c + 1) * w // cols
            row += bytes(COLOURS[(r * cols + c) % len(COLOURS)]) * (x1 - x0)
        pixels += row
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(pixels)
    jpeg = subprocess.run(["cjpeg", "-quality", "80"], input=ppm, capture_output=True, check=True).stdout
    open(out, "wb").write(jpeg)


def jpeg_size(data):
    p = 2
    while True:
        marker = data[p + 1]
        length = (data[p + 2] << 8) | data[p + 3]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return (data[p + 7] << 8) | data[p + 8], (data[p + 5] << 8) | data[p + 6]
        p += 2 + length


def pdf(out, jpeg_path, orientation, suffix, date, item_w, item_h):
    jpeg = open(jpeg_path, "rb").read()
    jw, jh = jpeg_size(jpeg)
    land = orientation == "landscape"
    name = ("PRJpegLand" if land else "PRJpegPort") + str(suffix)
    page_w, page_h = (841, 592) if land else (592, 841)
    y = page_h - (28 + item_h)
    crlf = b"\r\n"

    def lines(*ls):
        return b"".join(l.encode() + crlf for l in ls)

    content = ("/F0 10 Tf\nq\n%d 0 0 %d 28 %d cm\n/%s Do\nQ\n" % (item_w, item_h, y, name)).encode()
    objs = [
        lines("1 0 obj", "<<", "/Type /Catalog", "/Pages 3 0 R", "/PageMode /UseNone",
              "/PageLayout /SinglePage", ">>", "endobj"),
        lines("2 0 obj", "<<", "/Producer (ZolPdf version 0.9.0)", "/Author ()",
              "/CreationDate (%s)" % date, "/Creator ()", "/Keywords ()", "/Subject ()",
              "/Title ()", "/ModDate (%s)" % date, ">>", "endobj"),
        lines("3 0 obj", "<<", "/Type /Pages", "/Kids [4 0 R ]", "/Count 1", ">>", "endobj"),
        lines("4 0 obj", "<<", "/Type /Page", "/Parent 3 0 R",
              "/MediaBox [0 0 %d %d ]" % (page_w, page_h), "/Resources <<", "/Font <<",
              "/F0 6 0 R", ">>", "/XObject <<", "/%s 7 0 R" % name, ">>",
              "/ProcSet [/PDF /Text /ImageC ]", ">>", "/Contents 5 0 R", ">>", "endobj"),
        lines("5 0 obj", "<<", "/Length %d" % len(content), "/Filter []", ">>", "stream")
        + content + b"\nendstream" + crlf + b"endobj" + crlf,
        lines("6 0 obj", "<<", "/Type /Font", "/Subtype /Type1", "/Encoding /WinAnsiEncoding",
              "/FirstChar 32", "/LastChar 255", "/BaseFont /Helvetica", "/Name /F0", ">>", "endobj"),
        lines("7 0 obj", "<<", "/Length %d" % len(jpeg), "/Filter [/DCTDecode ]", "/Type /XObject",
              "/Subtype /Image", "/ColorSpace /DeviceRGB", "/Width %d" % jw, "/Height %d" % jh,
              "/BitsPerComponent 8", "/Name /%s" % name, ">>", "stream")
        + jpeg + b"\nendstream" + crlf + b"endobj" + crlf,
    ]
    body = b"%PDF-1.2 " + crlf
    offsets = []
    for o in objs:
        offsets.append(len(body))
        body += o
    xref = len(body)
    body += lines("xref", "0 8", "0000000000 65535 f", *["%010d 00000 n" % o for o in offsets])
    body += lines("trailer", "<<", "/Size 8", "/Root 1 0 R", "/Info 2 0 R", ">>", "startxref",
                  str(xref), "%%EOF")
    open(out, "wb").write(body)
    print(out, "objects at", offsets, "xref at", xref)


if __name__ == "__main__":
    if sys.argv[1] == "blocks":
        blocks(sys.argv[2], *map(int, sys.argv[3:7]))
    elif sys.argv[1] == "pdf":
        pdf(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6],
            int(sys.argv[7]), int(sys.argv[8]))
    else:
        sys.exit(__doc__)
