#!/usr/bin/env python3
"""Writes the hostile seeds of fuzz/corpus/extract: level-0 and level-2 stored members whose
names climb out, start at a root, carry control characters, or pass through a link member."""
import os
import struct
import sys


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def level0(name, data):
    body = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x57540000, 0x20, 0, len(name)) + name
    body += struct.pack("<H", crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def level2(name, data, folder=b"", mode=None):
    ext = [(0x00, b"\0\0"), (0x01, name)]
    if folder:
        ext.append((0x02, folder))
    if mode is not None:
        ext.append((0x50, struct.pack("<H", mode)))
    total = 26 + sum(3 + len(p) for _, p in ext)
    if total & 0xFF == 0:
        ext[0] = (0x00, b"\0\0\0")
        total += 1
    h = struct.pack("<H", total) + b"-lh0-" + struct.pack("<IIIBBHB", len(data), len(data), 1700000000, 0x20, 2,
                                                          crc16(data), ord("U"))
    h += struct.pack("<H", 3 + len(ext[0][1]))
    for i, (t, p) in enumerate(ext):
        nxt = 3 + len(ext[i + 1][1]) if i + 1 < len(ext) else 0
        h += bytes([t]) + p + struct.pack("<H", nxt)
    c = crc16(h)
    h = h[:27] + struct.pack("<H", c) + h[29:]
    return h + data


seeds = {
    "hostile-dotdot.lzh": level0(b"..\\..\\evil.txt", b"E") + level2(b"evil.txt", b"E", b"..\xff"),
    "hostile-absolute.lzh": level0(b"\\abs\\a.txt", b"A") + level0(b"C:\\abs\\c.txt", b"C"),
    "hostile-link.lzh": level2(b"link", b"/tmp", mode=0o120777) + level0(b"link\\evil.txt", b"E"),
    "hostile-controls.lzh": level2(b"red\x1b[31m.txt", b"R") + level0(b"tab\t.txt", b"T"),
}
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "extract")
for name, member in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(member + b"\0")
