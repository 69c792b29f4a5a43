#!/usr/bin/env python3
"""Turns resources/messages.txt into a STRINGTABLE resource script.

Each line of the list is NUMBER<TAB>TEXT; '#' starts a comment line. A negative
number n is the status whose text lives at entry 65536 + n. Texts are taken
literally, except that \\n stands for a line break."""
import sys

def main(src, dst):
    seen = {}
    out = ["// Generated from messages.txt; do not edit.", "STRINGTABLE", "BEGIN"]
    with open(src, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            num, sep, text = line.partition("\t")
            if not sep:
                sys.exit(f"{src}:{lineno}: expected NUMBER<TAB>TEXT")
            n = int(num)
            if n < 0:
                n += 65536
            if not 0 <= n <= 65535:
                sys.exit(f"{src}:{lineno}: entry {num} out of range")
            if n in seen:
                sys.exit(f"{src}:{lineno}: entry {num} repeats line {seen[n]}")
            seen[n] = lineno
            # A backslash is literal, except that "\n" stands for a line break.
            text = text.replace("\\", "\\\\").replace("\\\\n", "\\n").replace('"', '""')
            out.append(f'  {n}, "{text}"')
    out.append("END")
    data = "\n".join(out) + "\n"
    try:
        with open(dst, encoding="latin-1") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(dst, "w", encoding="latin-1") as f:
        f.write(data)

if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
