#!/usr/bin/env python3
"""Writes a Windows icon (.ico) holding the given PNG pictures as they are.

    make_ico.py OUTPUT.ico PICTURE.png...

Each picture becomes one entry of the icon, its PNG bytes stored unchanged:
Windows Vista and later read PNG-compressed entries, and Windows picks the
entry nearest the size it draws. Pictures must be square, 1 to 256 pixels a
side, one per size; the entries are written smallest first.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Bits a pixel for each PNG colour type at 8 bits a channel: the icon
# directory states it, and Windows weighs it when choosing an entry.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    # The signature, then IHDR: length 13, "IHDR", width, height, depth, colour type.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make_ico: {path}: not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make_ico: {path}: {width}x{height}: an icon entry is square, 1 to 256 pixels")
    if colour not in CHANNELS:
        sys.exit(f"make_ico: {path}: unknown PNG colour type {colour}")
    bits = depth if colour == 3 else depth * CHANNELS[colour]
    return width, bits, data


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make_ico.py OUTPUT.ico PICTURE.png...")
    output, paths = argv[1], argv[2:]
    entries = sorted((read_png(path) + (path,) for path in paths), key=lambda e: e[0])
    sizes = [e[0] for e in entries]
    if len(set(sizes)) != len(sizes):
        sys.exit(f"make_ico: two pictures of the same size among {' '.join(paths)}")

    # ICONDIR: reserved, type 1 (icon), count; then one 16-byte ICONDIRENTRY
    # for each picture, then the pictures themselves.
    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(header) + 16 * len(entries)
    directory, images = b"", b""
    for size, bits, data, _ in entries:
        # Width and height 0 stand for 256; no palette; one plane.
        side = size % 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, bits, len(data), offset)
        images += data
        offset += len(data)
    with open(output, "wb") as f:
        f.write(header + directory + images)


if __name__ == "__main__":
    main(sys.argv)
