#!/usr/bin/env python3
"""Packs the built page (index.html and assets/) into the zip archive that the plug-in embeds.

The archive is reproducible: entries in a fixed order ("index.html" first, then every directory
entry before its contents, sorted by path), a fixed time stamp and fixed permissions. Directory
entries and files matching a --store pattern are stored; every other file is deflated. Which
entries are stored is decided by name, not by whichever method comes out smaller, so the
archive's layout does not change when a file's content does.

Before packing it checks the page: index.html must exist, and every "/assets/..." file that the
document or a style sheet refers to must be there. A missing or half-built page fails the build
instead of producing a plug-in with an empty window.

With --build, the given command builds the page first, and building and packing both happen
under an exclusive lock on the page folder's parent, so that build directories sharing one
checkout never pack a page that another one is rebuilding.

Usage: pack-webui.py PAGE_DIR OUTPUT_ZIP [--store GLOB]... [--build COMMAND]
"""

import argparse
import fcntl
import fnmatch
import os
import re
import subprocess
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
DIR_MODE = 0o40755
MSDOS_DIRECTORY = 0x10

# Absolute references into the assets folder, in HTML attributes and CSS url(...).
ASSET_REFERENCE = re.compile(r"""["'(]/(assets/[^"')?#\s]+)""")


def page_entries(page_dir):
    """Archive names of every directory (with a trailing "/") and file below page_dir."""
    names = []
    for root, dirs, files in os.walk(page_dir):
        dirs.sort()
        rel = os.path.relpath(root, page_dir)
        if rel != ".":
            names.append(rel.replace(os.sep, "/") + "/")
        for name in sorted(files):
            path = name if rel == "." else os.path.join(rel, name)
            names.append(path.replace(os.sep, "/"))
    # The document first; os.walk already lists each directory before its contents.
    return sorted(names, key=lambda n: (n != "index.html", n))


def check_page(page_dir, names):
    if "index.html" not in names:
        sys.exit(f"pack-webui: no index.html in {page_dir}: the page has not been built")
    missing = []
    for name in names:
        if name.endswith((".html", ".css")):
            with open(os.path.join(page_dir, name), encoding="utf-8", errors="replace") as f:
                for ref in ASSET_REFERENCE.findall(f.read()):
                    if ref not in names:
                        missing.append(f"{name} -> /{ref}")
    if missing:
        sys.exit("pack-webui: the page refers to files it lacks:\n  " + "\n  ".join(sorted(set(missing))))


def write_archive(page_dir, output, store_patterns):
    names = page_entries(page_dir)
    check_page(page_dir, names)

    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.create_system = 3  # Unix, so the permissions below are read as such
            if name.endswith("/"):
                info.external_attr = (DIR_MODE << 16) | MSDOS_DIRECTORY
                info.compress_type = zipfile.ZIP_STORED
                archive.writestr(info, b"")
                continue
            info.external_attr = FILE_MODE << 16
            stored = any(fnmatch.fnmatchcase(name, pattern) for pattern in store_patterns)
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            with open(os.path.join(page_dir, name), "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, output)


def main():
    parser = argparse.ArgumentParser(description="Packs the built page into the plug-in's archive.")
    parser.add_argument("page_dir")
    parser.add_argument("output")
    parser.add_argument("--store", action="append", default=[], metavar="GLOB",
                        help="archive names to store uncompressed (may be repeated)")
    parser.add_argument("--build", metavar="COMMAND", help="builds the page before packing, under a lock")
    args = parser.parse_args()

    page_dir = os.path.abspath(args.page_dir)
    if args.build is None:
        write_archive(page_dir, args.output, args.store)
        return

    lock = os.open(os.path.dirname(page_dir), os.O_RDONLY)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        subprocess.run([args.build], check=True)
        write_archive(page_dir, args.output, args.store)
    except subprocess.CalledProcessError as error:
        sys.exit(f"pack-webui: building the page failed ({error.returncode})")
    finally:
        os.close(lock)


if __name__ == "__main__":
    main()
