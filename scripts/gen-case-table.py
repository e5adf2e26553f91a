#!/usr/bin/env python3
"""Writes src/platform/posix_case_table.inc: the simple uppercase mapping of
every UTF-16 unit that has one, as the POSIX side's case-insensitive matching
compares names (each unit mapped on its own, as Windows compares them).

Python's unicodedata gives full mappings; a unit whose full uppercase is one
character maps to it, and one whose full uppercase is longer (the German
sharp s, the Greek letters with ypogegrammeni) maps to its titlecase when
that is one character, which is Unicode's simple uppercase for them, or else
to itself. Surrogates map to themselves.

    scripts/gen-case-table.py   (run again when Python's Unicode version moves)
"""
import os
import unicodedata

pairs = []
for unit in range(0x10000):
    if 0xD800 <= unit <= 0xDFFF:
        continue
    char = chr(unit)
    upper = char.upper()
    if len(upper) != 1:
        title = char.title()
        upper = title if len(title) == 1 else char
    if ord(upper) > 0xFFFF:
        upper = char  # a unit is never mapped out of the basic plane
    if upper != char:
        pairs.append((unit, ord(upper)))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform",
                   "posix_case_table.inc")
with open(out, "w", encoding="ascii") as f:
    f.write("// Made by scripts/gen-case-table.py from Python's unicodedata (Unicode %s):\n"
            "// each UTF-16 unit that has a simple uppercase, and that uppercase, in\n"
            "// order of the unit. Do not edit; run the script.\n" % unicodedata.unidata_version)
    for i in range(0, len(pairs), 6):
        f.write(" ".join("{0x%04X, 0x%04X}," % p for p in pairs[i:i + 6]) + "\n")
print(f"{len(pairs)} units with an uppercase written to {os.path.relpath(out)}")
