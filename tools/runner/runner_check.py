#!/usr/bin/env python3
"""Checks corvane-run the way a console user meets it: standard output, the
reports on standard error and the exit status.

usage: runner_check.py CASE --runner EXE [--emulator PROG] --source-dir DIR --work-dir DIR

Each case runs the runner one or more times and fails with a message showing
what the runner printed when anything differs.
"""
import argparse
import os
import random
import re
import subprocess
import sys

OK, COMPILE_ERRORS, RUN_ERROR, MISUSE = 0, 1, 2, 3


class Failure(Exception):
    pass


class Runner:
    def __init__(self, args):
        self.command = ([args.emulator] if args.emulator else []) + [args.runner]
        self.src = args.source_dir
        self.data = os.path.join(args.source_dir, "tools", "runner", "testdata")
        self.work = args.work_dir
        os.makedirs(self.work, exist_ok=True)

    def data_file(self, name):
        return os.path.join(self.data, name)

    def work_file(self, name):
        return os.path.join(self.work, name)

    def run(self, *args, stdin=b"", timeout=120):
        p = subprocess.run(self.command + list(args), input=stdin, capture_output=True, timeout=timeout)
        return Result(args, p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1"))


class Result:
    def __init__(self, args, status, out, err):
        self.args, self.status, self.out, self.err = args, status, out, err

    def describe(self):
        return "corvane-run %s\n  status %d\n  stdout %r\n  stderr %r" % (
            " ".join(self.args), self.status, self.out, self.err)

    def expect(self, status=None, out=None, out_re=None, err=None, err_re=None):
        problems = []
        if status is not None and self.status != status:
            problems.append("exit status %d, expected %d" % (self.status, status))
        if out is not None and self.out != out:
            problems.append("stdout should be %r" % out)
        if out_re is not None and not re.search(out_re, self.out):
            problems.append("stdout should match %r" % out_re)
        if err is not None and self.err != err:
            problems.append("stderr should be %r" % err)
        if err_re is not None and not re.search(err_re, self.err):
            problems.append("stderr should match %r" % err_re)
        if problems:
            raise Failure("; ".join(problems) + "\n" + self.describe())
        return self


def case_input(r):
    # INPUT reads standard input a line at a time; the prompts go to stdout
    # (a terminal shows the typed line ends between them).
    script = r.data_file("input.bas")
    r.run("run", script, stdin=b"Ada\n21\n").expect(OK, out="Who? Number? Hello, Ada 42 \n", err="")
    # Windows line ends on the input are taken as plain line ends.
    r.run("run", script, stdin=b"Bo\r\n-4\r\n").expect(OK, out="Who? Number? Hello, Bo-8 \n", err="")
    # Input that runs out is the script's error, not an endless wait.
    r.run("run", script, stdin=b"Cy\n").expect(
        RUN_ERROR, out="Who? Number? ", err_re=r"input\.bas\(5\): run-time error 62: Input past end of file\n$")


def case_command_line(r):
    script = r.data_file("args.bas")
    r.run("run", script, "one", "two words", "three").expect(OK, out="[one two words three]\n", err="")
    r.run("run", script).expect(OK, out="[]\n", err="")


MODULE_OUTPUT = " 11  12  13 \n 22  23 \n 33 \n .5  1  1.5 \n"


def compile_module(r, name):
    module = r.work_file(name)
    if os.path.exists(module):
        os.remove(module)
    r.run("compile", "--options", "-O", r.data_file("module.bas"), "-o", module).expect(OK, out="", err="")
    if not os.path.isfile(module) or os.path.getsize(module) == 0:
        raise Failure("compile reported success but wrote no module file " + module)
    with open(module, "rb") as f:
        return module, f.read()


def case_compile_module(r):
    # The module file runs without its source, with the same output.
    module, _ = compile_module(r, "module.zbx")
    r.run("run", module).expect(OK, out=MODULE_OUTPUT, err="")
    r.run("run", "--options", "-O", r.data_file("module.bas")).expect(OK, out=MODULE_OUTPUT, err="")


def case_damaged_module(r):
    module, good = compile_module(r, "good.zbx")
    flipped = lambda lo, hi: bytes(b ^ 0xFF if lo <= i < hi else b for i, b in enumerate(good))
    damaged = {
        "truncated": good[: len(good) // 3],
        "only the first byte": good[:1],
        "magic": flipped(24, 26),
        "version": flipped(26, 28),
    }
    for what, data in damaged.items():
        path = r.work_file("damaged.zbx")
        with open(path, "wb") as f:
            f.write(data)
        res = r.run("run", path)
        try:
            res.expect(RUN_ERROR, out="", err_re=r"^.*damaged\.zbx: error -1\d\d\d: \S")
        except Failure as e:
            raise Failure("module file damaged (%s): %s" % (what, e))
    # A module whose first byte is damaged is still a module (no source holds
    # zero bytes): it goes to the loader, which does not check that byte.
    path = r.work_file("first_byte.zbx")
    with open(path, "wb") as f:
        f.write(b"\0" + good[1:])
    r.run("run", path).expect(OK, out=MODULE_OUTPUT, err="")
    # Random damage anywhere must end in a report, never in a crash: the
    # loader refuses the file, or the damaged code runs or stops with an
    # error. (Damaged code may also loop; that is no crash, so a run cut
    # short by the time limit passes.)
    rng = random.Random(7)
    for n in range(6):
        data = bytearray(good)
        for _ in range(4):
            data[rng.randrange(len(data))] = rng.randrange(256)
        path = r.work_file("fuzzed.zbx")
        with open(path, "wb") as f:
            f.write(bytes(data))
        try:
            res = r.run("run", path, timeout=20)
        except subprocess.TimeoutExpired:
            continue
        if res.status not in (OK, RUN_ERROR) or (res.status == RUN_ERROR and not res.err.strip()):
            raise Failure("randomly damaged module %d: %s" % (n, res.describe()))


def case_warning(r):
    # Warnings are reported in the error format and do not stop the run.
    script = r.data_file("warning.bas")
    text = r"warning\.bas\(3\): warning -9002: No DIM statement for variable 'k'\n$"
    r.run("run", "--options", "-w1", script).expect(OK, out=" 1 \n 2 \n", err_re="^[^\n]*" + text)
    r.run("run", script).expect(OK, out=" 1 \n 2 \n", err="")
    r.run("compile", "--options", "-w1", script, "-o", r.work_file("warning.zbx")).expect(
        OK, out="", err_re="^[^\n]*" + text)


def case_compile_error(r):
    script = os.path.join(r.src, "tests", "scripts", "syntax_error.bas")
    r.run("compile", script, "-o", r.work_file("syntax_error.zbx")).expect(
        COMPILE_ERRORS, out="", err_re=r"syntax_error\.bas\(3\): error -2393: Syntax error")
    r.run("run", script).expect(COMPILE_ERRORS, out="", err_re=r"syntax_error\.bas\(3\): error -2393: ")
    r.run("run", r.work_file("no such file.bas")).expect(COMPILE_ERRORS, out="", err_re=r"no such file\.bas: error ")


def case_runtime_error(r):
    script = os.path.join(r.src, "tests", "scripts", "divide_by_zero.bas")
    r.run("run", script).expect(RUN_ERROR, out=" 5 \n 10 \n",
                                err_re=r"divide_by_zero\.bas\(5\): run-time error 11: Division by zero\n$")
    r.run("run", r.data_file("stop.bas")).expect(RUN_ERROR, out="before\n",
                                                 err_re=r"stop\.bas\(4\): stopped by a STOP statement\n$")


def case_usage(r):
    for args in ([], ["run"], ["compile"], ["frobnicate", "x.bas"],
                 ["compile", r.data_file("module.bas"), "-o"],
                 ["compile", r.data_file("module.bas"), "extra"],
                 ["run", "--options"]):
        r.run(*args).expect(MISUSE, out="", err_re=r"usage: corvane-run")


# The example scripts with their input and exact output.
EXAMPLES = [
    ("primes.bas", b"", "Primes up to 1000 : 168 \nThe first of them: 2 3 5 7 11 13 17 19 23 29\n"),
    ("errors.bas", b"", " 2.5 \nerror 11: Division by zero\nafter Error 1000, Err = 1000 \n"),
    ("strings.bas", b"",
     "THE QUICK BROWN FOX / the quick brown fox\nThe|quick|fox\nfox is at 17 , length 19 \n"
     "*****  trimmed\n0.333 0.667 1.000 \n"),
    ("greet.bas", b"Ada\n2\n", "Your name? How many times? Hello, Ada!\nHello, Ada!\n"),
]


def case_examples(r):
    for name, stdin, out in EXAMPLES:
        r.run("run", os.path.join(r.src, "examples", name), stdin=stdin).expect(OK, out=out, err="")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--runner", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--work-dir", required=True)
    args = ap.parse_args()
    try:
        CASES[args.case](Runner(args))
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
