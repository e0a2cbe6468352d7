#!/usr/bin/env python3
"""Writes the text library's mirror table (textlib/parser/ruzovazo_mirror_pairs.cpp)
from the Unicode Character Database's BidiMirroring.txt.

Run by hand when the table needs writing again; no build step runs it:

    python3 tools/unicodegen/mirror_pairs.py /usr/share/unicode/BidiMirroring.txt \
        > textlib/parser/ruzovazo_mirror_pairs.cpp

Every line of the file that is not a comment names a character and the
character whose glyph shows it mirrored (brackets, angle quotation marks,
relations and the like); each such pair becomes one row. Entries the file
marks as best fit are kept: their glyphs are the closest mirror a font has.
"""
import sys


def read_pairs(path):
    pairs = {}
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.split("#", 1)[0].split(";")
            if len(fields) != 2:
                continue
            code, mirrored = (int(field.strip(), 16) for field in fields)
            pairs.setdefault(code, mirrored)
    return sorted(pairs.items())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: mirror_pairs.py BidiMirroring.txt")
    table = read_pairs(sys.argv[1])
    print("// The mirror table: for each character whose glyph has a mirror image (the")
    print("// brackets, angle quotation marks, relations and the like) the character")
    print("// whose glyph shows it, for glyphs laid right to left. Written by")
    print("// tools/unicodegen/mirror_pairs.py from the Unicode Character Database's")
    print("// BidiMirroring.txt; write it again with that script rather than by hand.")
    print('#include "textlib/parser/ruzovazo_mirror_pairs.h"')
    print()
    print("#include <iterator>")
    print()
    print("namespace textlib {")
    print()
    print("namespace {")
    print()
    print("constexpr MirrorPair kMirrorPairs[] = {")
    for code, mirrored in table:
        print(f"    {{0x{code:04X}, 0x{mirrored:04X}}},")
    print("};")
    print(f"static_assert(std::size(kMirrorPairs) == {len(table)});")
    print()
    print("}  // namespace")
    print()
    print("std::span<const MirrorPair> MirrorPairTable() { return kMirrorPairs; }")
    print()
    print("}  // namespace textlib")


if __name__ == "__main__":
    main()
