#!/usr/bin/env python3
"""Writes a text-heavy PDF for the benchmarks: PAGES US Letter pages, each with
a heading, 45 lines of body text in Helvetica and Times, and a few filled and
stroked shapes, content streams compressed. Usage: pdfgen.py OUT.pdf PAGES [SEED]"""
import random
import sys
import zlib

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip "
         "ex ea commodo consequat duis aute irure in reprehenderit voluptate velit esse cillum fugiat nulla "
         "pariatur excepteur sint occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim "
         "id est laborum").split()


def page_content(rng, number):
    out = [f"BT /F2 20 Tf 72 730 Td (Section {number}: {rng.choice(WORDS).title()} {rng.choice(WORDS)}) Tj ET"]
    y = 700
    for line in range(45):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(9, 13)))
        font = "/F1 10 Tf" if line % 7 else "/F2 11 Tf"
        out.append(f"BT {font} 72 {y} Td ({words}) Tj ET")
        y -= 14
    for _ in range(4):
        x, yy, w, h = rng.randint(60, 450), rng.randint(40, 650), rng.randint(20, 120), rng.randint(10, 60)
        out.append(f"{rng.random():.2f} {rng.random():.2f} {rng.random():.2f} rg {x} {yy} {w} {h} re f")
        out.append(f"0 0 0 RG 1 w {x} {yy} m {x + w} {yy + h} l S")
    return zlib.compress("\n".join(out).encode("latin-1"))


def main():
    path, pages = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"]
    kids = []
    for number in range(1, pages + 1):
        content = page_content(rng, number)
        page_id = len(objects) + 1
        kids.append(f"{page_id} 0 R")
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       f"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents {page_id + 1} 0 R >>".encode())
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>".encode()
    body = bytearray(b"%PDF-1.5\n")
    offsets = []
    for index, obj in enumerate(objects, start=1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % index + obj + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
