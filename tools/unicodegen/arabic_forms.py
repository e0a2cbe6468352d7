#!/usr/bin/env python3
"""Writes the text library's Arabic form table (textlib/parser/ruzovazo_arabic_forms.cpp)
from the Unicode Character Database's UnicodeData.txt.

Run by hand when the table needs writing again; no build step runs it:

    python3 tools/unicodegen/arabic_forms.py /usr/share/unicode/UnicodeData.txt \
        > textlib/parser/ruzovazo_arabic_forms.cpp

Every Arabic key gets its isolated, final, initial and medial presentation form
from the compatibility decompositions of Arabic Presentation Forms-B
(U+FE70 to U+FEFF), whose tags say which form a character is. A letter without
a final or initial form takes its isolated form there, and one without a
medial form takes its final form. Tatweel stands for itself in all four. Both
characters of a lam-alef pair are keys: the pair's isolated form for isolated
and initial, its final form for final and medial.
"""
import sys

LETTERS = list(range(0x0621, 0x063B)) + list(range(0x0641, 0x064B))
TATWEEL = 0x0640
LAM = 0x0644
FORMS = ("isolated", "final", "initial", "medial")


def read_forms(path):
    single = {}    # (letter, tag) -> presentation form
    ligature = {}  # (alef, tag) -> lam-alef presentation form
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.split(";")
            code = int(fields[0], 16)
            if not 0xFE70 <= code <= 0xFEFF or not fields[5].startswith("<"):
                continue
            tag, _, rest = fields[5].partition(" ")
            tag = tag.strip("<>")
            if tag not in FORMS:
                continue
            parts = [int(p, 16) for p in rest.split()]
            if len(parts) == 1:
                single.setdefault((parts[0], tag), code)
            elif len(parts) == 2 and parts[0] == LAM:
                ligature.setdefault((parts[1], tag), code)
    return single, ligature


def rows(single, ligature):
    out = []
    for letter in LETTERS:
        isolated = single[(letter, "isolated")]
        final = single.get((letter, "final"), isolated)
        initial = single.get((letter, "initial"), isolated)
        medial = single.get((letter, "medial"), final)
        out.append((letter, isolated, final, initial, medial))
    out.append((TATWEEL,) * 5)
    pairs = sorted({alef for alef, _ in ligature})
    for alef in pairs:
        isolated = ligature[(alef, "isolated")]
        final = ligature[(alef, "final")]
        for key in (isolated, final):
            out.append((key, isolated, final, isolated, final))
    return sorted(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: arabic_forms.py UnicodeData.txt")
    table = rows(*read_forms(sys.argv[1]))
    print("// The Arabic form table: for each of the 45 Arabic keys (the letters U+0621 to")
    print("// U+063A and U+0641 to U+064A, tatweel, and the lam-alef ligatures) its")
    print("// isolated, final, initial and medial presentation form. Written by")
    print("// tools/unicodegen/arabic_forms.py from the Unicode Character Database's")
    print("// UnicodeData.txt (the compatibility decompositions of Arabic Presentation")
    print("// Forms-B); write it again with that script rather than by hand.")
    print('#include "textlib/parser/ruzovazo_arabic_forms.h"')
    print()
    print("#include <iterator>")
    print()
    print("namespace textlib {")
    print()
    print("namespace {")
    print()
    print("constexpr ArabicForms kArabicForms[] = {")
    print("    // key     isolated  final    initial  medial")
    for key, isolated, final, initial, medial in table:
        print(f"    {{0x{key:04X}, 0x{isolated:04X}, 0x{final:04X}, 0x{initial:04X}, 0x{medial:04X}}},")
    print("};")
    print(f"static_assert(std::size(kArabicForms) == {len(table)});")
    print()
    print("}  // namespace")
    print()
    print("std::span<const ArabicForms> ArabicFormTable() { return kArabicForms; }")
    print()
    print("}  // namespace textlib")


if __name__ == "__main__":
    main()
