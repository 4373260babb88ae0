#!/usr/bin/env python3
"""Writes the page-archive fixtures of the editor's tests into this folder.

  page/        a small page: index.html, a script, a style sheet, a font, pictures, JSON
  page.zip     page/ packed by tools/pack-webui.py: fonts and PNG pictures stored, the rest deflated
  damaged.zip  page.zip with two entries that cannot be read whole, the rest intact:
               - index.html (deflated): its compressed size in the central directory is cut to
                 half, so inflating it stops early;
               - assets/Mono-400-latin-0c0d0e0f.woff2 (stored): its local header is broken, so
                 no data can be read from it.

Run it again after changing it: python3 tests/data/webui/make-fixtures.py
"""

import os
import random
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
PAGE = os.path.join(HERE, "page")

rng = random.Random(20240611)


def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


FILES = {
    "index.html": (
        '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="UTF-8">\n<title>fixture</title>\n'
        '<script type="module" crossorigin src="/assets/app-1a2b3c4d.js"></script>\n'
        '<link rel="stylesheet" crossorigin href="/assets/style-5e6f7a8b.css">\n'
        '</head>\n<body><div id="root"></div></body>\n</html>\n'
    ).encode(),
    "assets/app-1a2b3c4d.js": ("const values = [" + ", ".join(str(i % 17) for i in range(600)) + "];\n"
                               "document.getElementById('root').textContent = values.length;\n").encode(),
    "assets/style-5e6f7a8b.css": (
        "@font-face { font-family: Mono; src: url(/assets/Mono-400-latin-0c0d0e0f.woff2) format('woff2'); }\n"
        + "".join(f".c{i} {{ margin: {i}px; }}\n" for i in range(80))
    ).encode(),
    "assets/Mono-400-latin-0c0d0e0f.woff2": b"wOF2" + noise(3000),
    "assets/Logo.PNG": b"\x89PNG\r\n\x1a\n" + noise(200),
    "assets/pic.png": b"\x89PNG\r\n\x1a\n" + noise(120),
    "assets/icon.svg": b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><path d="M0 0h8v8z"/></svg>\n',
    "assets/data.json": ('{"values": [' + ", ".join("0.5" for _ in range(100)) + "]}\n").encode(),
    "manifest": b"Fixture without an extension.\n" * 20,
}

STORED = ["assets/*.woff2", "assets/*.PNG", "assets/*.png"]


def write_page():
    for name, data in FILES.items():
        path = os.path.join(PAGE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def central_directory(data):
    """(offset of each central directory record, its name) for every entry."""
    end = data.rindex(b"PK\x05\x06")
    count, _, start = struct.unpack_from("<HII", data, end + 10)
    records = []
    pos = start
    for _ in range(count):
        assert data[pos:pos + 4] == b"PK\x01\x02"
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, pos + 28)
        records.append((pos, data[pos + 46:pos + 46 + name_len].decode()))
        pos += 46 + name_len + extra_len + comment_len
    return records


def write_damaged(page_zip, damaged_zip):
    data = bytearray(open(page_zip, "rb").read())
    for record, name in central_directory(bytes(data)):
        if name == "index.html":
            method, = struct.unpack_from("<H", data, record + 10)
            assert method == 8, "index.html must be deflated"
            size, = struct.unpack_from("<I", data, record + 20)
            struct.pack_into("<I", data, record + 20, size // 2)
        elif name == "assets/Mono-400-latin-0c0d0e0f.woff2":
            method, = struct.unpack_from("<H", data, record + 10)
            assert method == 0, "the font must be stored"
            local, = struct.unpack_from("<I", data, record + 42)
            data[local:local + 4] = b"XXXX"
    with open(damaged_zip, "wb") as f:
        f.write(data)


def main():
    write_page()
    page_zip = os.path.join(HERE, "page.zip")
    store = [arg for pattern in STORED for arg in ("--store", pattern)]
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack-webui.py"), PAGE, page_zip] + store, check=True)
    write_damaged(page_zip, os.path.join(HERE, "damaged.zip"))


if __name__ == "__main__":
    main()
