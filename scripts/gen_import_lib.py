#!/usr/bin/env python3
"""Builds the import library of the engine DLL from the linker's export list.

The DLL is linked with --kill-at, so it exports plain names; callers compiled
against the __stdcall declarations refer to decorated names (ZorFoo@8). The
linker's export list pairs the two ("ZorFoo = ZorFoo@8 @1"); dlltool with -k
turns the decorated list into an import library mapping each decorated
name to its plain export."""
import re, subprocess, sys

def main(exports_def, dll_name, out_lib, dlltool):
    lines = []
    with open(exports_def) as f:
        for line in f:
            lines.append(re.sub(r"^(\s+)[A-Za-z_0-9]+ = (\S+)", r"\1\2", line.rstrip("\n")))
    fixed = exports_def + ".k"
    with open(fixed, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.check_call([dlltool, "-d", fixed, "-D", dll_name, "-l", out_lib, "-k"])

if __name__ == "__main__":
    main(*sys.argv[1:5])
