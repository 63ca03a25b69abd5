"""Cuts the site's font into slices fetched as text needs them.

    python3 font_slices.py FONT CHARACTERS OUT_FOLDER

FONT is the subset the pages draw with (a TrueType file), CHARACTERS its
characters as UTF-8 text in code-page-932 order (the order the kit reads
the codes in). The output is the same font file, byte for byte, in parts:

- OUT_FOLDER/ipag.base: every byte of the file but the glyph outlines
  (the character map, the metrics, the hinting programs and tables), the
  outline of glyph 0 (the box of a missing character), and which slice
  holds each glyph's outline;
- OUT_FOLDER/ipag-NNN.slice: the outlines of one slice's glyphs.

The web kit (platform/web/text.cpp) lays the base's bytes into a buffer of
the file's size and opens the face on it; before it rasterises a text it
fetches the slices of the text's glyphs and lays their bytes in at their
places. FreeType reads an outline only when it loads that glyph, so a
glyph loaded from the buffer reads exactly the bytes it reads in the
whole file: the same pixels, whatever slices are in.

The slices, in order of how common their characters are in Japanese text:
0 ASCII, kana and the common punctuation; 1 the other symbols and
alphabets; then the kanji in the code page's order (JIS level 1, the
common ones, then level 2, then the vendors' extensions), SLICE_KANJI to a
slice: text of a few words fetches a few small slices.

Each part: a header, then its body deflated (zlib); all numbers
little-endian. A piece is <u32 offset in the file> <u32 length> <bytes>.
The base's header: "KFB1", u32 file size, u32 the file's CRC-32, u32
glyph count, u32 slice count, u32 body's inflated size; its body: u16 a
glyph, its slice (0xFFFF for the base, or for a glyph no character
reaches), then its pieces. A slice's header: "KFS1", u32 the file's
CRC-32 (a slice of another build's font is refused), u32 slice number,
u32 body's inflated size; its body: its pieces.
"""

import os
import struct
import sys
import zlib

from fontTools.ttLib import TTFont

SLICE_KANJI = 24
IN_BASE = 0xFFFF

COMMON = ((0x20, 0x7E), (0x3000, 0x303F), (0x3040, 0x309F), (0x30A0, 0x30FF),
          (0xFF01, 0xFF5E), (0xFF61, 0xFF9F))
KANJI = ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF))


def within(ranges, c):
    return any(first <= c <= last for first, last in ranges)


def tables(data):
    """{tag: (offset, length)} from the file's table directory."""
    count = struct.unpack_from('>H', data, 4)[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from('>4sIII', data, 12 + 16 * i)
        found[tag.decode('latin-1')] = (offset, length)
    return found


def glyph_ranges(data, found, glyph_count, long_offsets):
    """Each glyph's (offset, length) in the file, from its loca table."""
    loca, _ = found['loca']
    glyf, _ = found['glyf']
    if long_offsets:
        at = struct.unpack_from('>%dI' % (glyph_count + 1), data, loca)
    else:
        at = [2 * o for o in struct.unpack_from('>%dH' % (glyph_count + 1), data, loca)]
    return [(glyf + at[g], at[g + 1] - at[g]) for g in range(glyph_count)]


def pieces(data, spans):
    """The pieces for (offset, length) spans, neighbours merged."""
    merged = []
    for offset, length in sorted(s for s in spans if s[1] > 0):
        if merged and merged[-1][0] + merged[-1][1] == offset:
            merged[-1] = (merged[-1][0], merged[-1][1] + length)
        else:
            merged.append((offset, length))
    out = bytearray()
    for offset, length in merged:
        out += struct.pack('<II', offset, length) + data[offset:offset + length]
    return bytes(out)


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: font_slices.py FONT CHARACTERS OUT_FOLDER')
    font_path, characters_path, out = sys.argv[1:]
    with open(font_path, 'rb') as f:
        data = f.read()
    with open(characters_path, encoding='utf-8') as f:
        characters = [ord(c) for c in f.read()]
    font = TTFont(font_path)
    glyph_count = font['maxp'].numGlyphs
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    index = {name: i for i, name in enumerate(order)}
    glyf = font['glyf']
    # A composite glyph's outline reads its parts' outlines: a slice would
    # have to carry them too. This font has none; say so if another does.
    for name in order:
        if glyf[name].isComposite():
            sys.exit('font_slices.py: %s has composite glyphs (%s), which the slices do not '
                     'carry' % (font_path, name))
    found = tables(data)
    ranges = glyph_ranges(data, found, glyph_count, font['head'].indexToLocFormat == 1)

    # Each character's glyph goes to the slice of its first character.
    common, other, kanji = [], [], []
    for c in characters:
        name = cmap.get(c)
        if name is None:
            continue
        (common if within(COMMON, c) else kanji if within(KANJI, c) else other).append(index[name])
    slices = [common, other] + [kanji[i:i + SLICE_KANJI] for i in range(0, len(kanji), SLICE_KANJI)]
    slice_of = [IN_BASE] * glyph_count
    members = [[] for _ in slices]
    for number, glyphs in enumerate(slices):
        for g in glyphs:
            if g != 0 and slice_of[g] == IN_BASE:
                slice_of[g] = number
                members[number].append(g)
    members = [m for m in members if m]
    slice_of = [IN_BASE] * glyph_count
    for number, glyphs in enumerate(members):
        for g in glyphs:
            slice_of[g] = number
    if len(members) >= IN_BASE:
        sys.exit('font_slices.py: too many slices')

    # The base: everything outside the outlines, and glyph 0's outline.
    glyf_offset, glyf_length = found['glyf']
    base_spans = [(0, glyf_offset), (glyf_offset + glyf_length, len(data) - glyf_offset - glyf_length),
                  ranges[0]]
    os.makedirs(out, exist_ok=True)
    crc = zlib.crc32(data)
    packed = struct.pack('<%dH' % glyph_count, *slice_of) + pieces(data, base_spans)
    with open(os.path.join(out, 'ipag.base'), 'wb') as f:
        f.write(b'KFB1' + struct.pack('<IIIII', len(data), crc, glyph_count, len(members),
                                      len(packed)))
        f.write(zlib.compress(packed, 9))
    for number, glyphs in enumerate(members):
        packed = pieces(data, [ranges[g] for g in glyphs])
        with open(os.path.join(out, 'ipag-%03d.slice' % number), 'wb') as f:
            f.write(b'KFS1' + struct.pack('<III', crc, number, len(packed)))
            f.write(zlib.compress(packed, 9))


if __name__ == '__main__':
    main()
