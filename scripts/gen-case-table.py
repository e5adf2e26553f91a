#!/usr/bin/env python3
"""Writes src/platform/posix_case_table.inc: the uppercase Windows itself gives
every UTF-16 unit that has one, by which the POSIX side matches names without
regard to case (each unit mapped on its own, as Windows compares names).

The table is asked of Windows: scripts/case-table.c, built with mingw-w64 and
run under Wine through cmake/wine-run, prints RtlUpcaseUnicodeChar's answer
for each of the 65,536 units. It is not Unicode's simple uppercase
(docs/reference.md lists the units Windows leaves unmapped), so names that
differ only by those are two names on Windows and here too.

    scripts/gen-case-table.py [--from FILE]

--from reads the program's output from FILE (made on another machine, or
by hand under Wine) instead of building and running it.
"""
import argparse
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)


def ask_windows():
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "case-table.exe")
        subprocess.run(["i686-w64-mingw32-gcc", "-O1", "-Wall", "-Werror", "-o", program,
                        os.path.join(here, "case-table.c")], check=True)
        done = subprocess.run([os.path.join(root, "cmake", "wine-run"), program],
                              check=True, capture_output=True, text=True)
        return done.stdout


parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--from", dest="source", help="the program's output, already made")
args = parser.parse_args()
text = open(args.source).read() if args.source else ask_windows()

pairs = sorted(tuple(int(field, 16) for field in line.split()) for line in text.splitlines()
               if line.strip())
if len(pairs) < 500 or any(len(pair) != 2 or pair[0] == pair[1] for pair in pairs):
    sys.exit("gen-case-table: the output does not look like a case table")

out = os.path.join(root, "src", "platform", "posix_case_table.inc")
with open(out, "w", encoding="ascii") as f:
    f.write("// Made by scripts/gen-case-table.py from Windows' own uppercase table\n"
            "// (RtlUpcaseUnicodeChar, asked under Wine): each UTF-16 unit whose\n"
            "// uppercase differs from it, and that uppercase, in order of the unit.\n"
            "// Do not edit; run the script.\n")
    for i in range(0, len(pairs), 6):
        f.write(" ".join("{0x%04X, 0x%04X}," % p for p in pairs[i:i + 6]) + "\n")
print(f"{len(pairs)} units with an uppercase written to {os.path.relpath(out)}")
