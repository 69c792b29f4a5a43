#!/usr/bin/env python3
"""Splits a grammar file into parse tables and semantic actions.

The grammar (compiler/*.y) is written in bison's syntax, one action at the end
of each alternative. bison only builds the LALR(1) tables: this script writes
a copy of the grammar without actions, whose epilogue exports bison's tables
through zorMakeLRTables (compiler/lrtables.h), and a C++ file holding every
action in one switch over the rule number, which the engine's own parser
driver calls at each reduction.

In an action, $$ is the reduction result and $N the value of the N-th symbol
of the right-hand side ($0 and below reach the values beneath the rule, as in
bison). Rules are numbered as bison numbers them: rule 0 accepts, the
grammar's rules follow from 1 in the order they are written. The actions file
carries each rule's length so that a test can check the two numberings agree.

Usage: gen_grammar.py GRAMMAR.y NAME OUT_BISON.y OUT_ACTIONS.cpp
"""
import re
import sys


class GrammarError(Exception):
    pass


def skip_code(text, i):
    """From an opening brace at text[i], returns the index after its match."""
    depth = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        elif c in "\"'":
            i = skip_quoted(text, i)
            continue
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise GrammarError("unterminated comment")
            i = j + 2
            continue
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        i += 1
    raise GrammarError("unterminated action")


def skip_quoted(text, i):
    q = text[i]
    i += 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == q:
            return i + 1
        if text[i] == "\n":
            break
        i += 1
    raise GrammarError("unterminated literal")


def line_of(text, i):
    return text.count("\n", 0, i) + 1


def split_sections(text):
    marks = [m.start() for m in re.finditer(r"^%%[ \t]*$", text, re.M)]
    if not marks:
        raise GrammarError("no %% line")
    decl = text[: marks[0]]
    if len(marks) > 1:
        rules = text[marks[0] + 2 : marks[1]]
        epilogue = text[marks[1] + 2 :]
    else:
        rules = text[marks[0] + 2 :]
        epilogue = ""
    return decl, rules, epilogue, line_of(text, marks[0]) - 1


def split_declarations(decl):
    """Returns (bison declarations without code, C++ code blocks)."""
    out = []
    code = []
    i = 0
    n = len(decl)
    while i < n:
        if decl.startswith("%{", i):
            j = decl.find("%}", i)
            if j < 0:
                raise GrammarError("unterminated %{")
            code.append(decl[i + 2 : j])
            i = j + 2
            continue
        m = re.compile(r"%code(\s+\w+)?\s*\{").match(decl, i)
        if m:
            end = skip_code(decl, m.end() - 1)
            code.append(decl[m.end() : end - 1])
            i = end
            continue
        out.append(decl[i])
        i += 1
    return "".join(out), code


TOKEN = re.compile(
    r"""\s+|/\*.*?\*/|//[^\n]*|(?P<id>[A-Za-z_.][A-Za-z_.0-9-]*)|(?P<chr>'(?:\\.|[^'\\])+')"""
    r"""|(?P<str>"(?:\\.|[^"\\])*")|(?P<punct>[:|;])|(?P<pct>%\w+)|(?P<brace>\{)""",
    re.S,
)


def parse_rules(rules, base_line):
    """Returns a list of (lhs, [symbols], prec or None, action or None, line)."""
    out = []
    i = 0
    n = len(rules)
    lhs = None
    rhs = []
    prec = None
    action = None
    start_line = 0

    def finish():
        nonlocal rhs, prec, action
        out.append((lhs, rhs, prec, action, start_line))
        rhs, prec, action = [], None, None

    expecting_prec = False
    while i < n:
        m = TOKEN.match(rules, i)
        if not m:
            raise GrammarError(f"line {base_line + line_of(rules, i)}: cannot read {rules[i:i+20]!r}")
        kind = m.lastgroup
        tok = m.group(kind) if kind else None
        if kind is None:  # blanks and comments
            i = m.end()
            continue
        if kind == "brace":
            end = skip_code(rules, i)
            if action is not None:
                raise GrammarError(f"line {base_line + line_of(rules, i)}: two actions in one alternative")
            action = (rules[i + 1 : end - 1], base_line + line_of(rules, i))
            i = end
            continue
        i = m.end()
        if expecting_prec:
            prec = tok
            expecting_prec = False
            continue
        if kind == "id" and lhs is None:
            lhs = tok
            start_line = base_line + line_of(rules, m.start())
            continue
        if kind == "punct":
            if tok == ":":
                if rhs or action is not None:
                    raise GrammarError(f"line {base_line + line_of(rules, m.start())}: ':' inside a rule")
                continue
            if tok == "|":
                finish()
                start_line = base_line + line_of(rules, m.start())
                continue
            if tok == ";":
                finish()
                lhs = None
                continue
        if kind == "pct":
            if tok == "%prec":
                expecting_prec = True
                continue
            if tok == "%empty":
                continue
            raise GrammarError(f"line {base_line + line_of(rules, m.start())}: {tok} is not supported in rules")
        if action is not None:
            raise GrammarError(
                f"line {base_line + line_of(rules, m.start())}: an action must end its alternative (use a Mark rule)"
            )
        rhs.append(tok)
    if lhs is not None:
        raise GrammarError("last rule is not ended by ';'")
    return out


def translate_action(code, nrhs):
    """Replaces $$ and $N (N may be 0 or negative) in an action."""
    res = []
    i = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c in "\"'":
            j = skip_quoted(code, i)
            res.append(code[i:j])
            i = j
            continue
        if c == "$":
            if code.startswith("$$", i):
                res.append("(yyr)")
                i += 2
                continue
            m = re.compile(r"\$(-?\d+)").match(code, i)
            if m:
                k = int(m.group(1))
                if k > nrhs:
                    raise GrammarError(f"${k} beyond the rule's {nrhs} symbols")
                res.append(f"(yyv[{k}])")
                i = m.end()
                continue
            raise GrammarError("typed $<tag> values are not supported")
        if c == "@":
            raise GrammarError("locations are not supported")
        res.append(c)
        i += 1
    return "".join(res)


def main(src, name, out_bison, out_actions):
    with open(src, encoding="utf-8") as f:
        text = f.read()
    try:
        decl, rules, epilogue, base = split_sections(text)
        bison_decl, code_blocks = split_declarations(decl)
        parsed = parse_rules(rules, base)
    except GrammarError as e:
        sys.exit(f"{src}: {e}")

    lines = [f"/* Generated from {src.split('/')[-1]}: tables only. */"]
    lines.append("%code top {\n#define YYDEBUG 1\n}")
    lines.append(f"%define api.prefix {{zg_{name}_}}")
    lines.append("%code {\nstatic int zg_" + name + "_lex(void) { return 0; }\n"
                 "static void zg_" + name + "_error(const char *) {}\n}")
    lines.append(bison_decl)
    lines.append("%%")
    for lhs, rhs, prec, action, line in parsed:
        body = " ".join(rhs) if rhs else "%empty"
        if prec:
            body += f" %prec {prec}"
        lines.append(f"{lhs}: {body};")
    lines.append("%%")
    lines.append('#include "lrtables.h"')
    lines.append(
        f"const zorLRTables &zorGrammarTables_{name}() {{\n"
        "  static const zorLRTables t = zorMakeLRTables(YYFINAL, YYLAST, YYNTOKENS, YYNNTS, YYNRULES,\n"
        "      YYNSTATES, YYPACT_NINF, YYTABLE_NINF, YYMAXUTOK, yytranslate, yypact, yydefact, yypgoto,\n"
        "      yydefgoto, yytable, yycheck, yyr1, yyr2, yytname);\n"
        "  return t;\n}"
    )
    with open(out_bison, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

    a = [f"// Generated from {src.split('/')[-1]}: the semantic actions, by rule number."]
    for block in code_blocks:
        a.append(block)
    a.append('#include "lrtables.h"')
    a.append(f"extern const unsigned char zorGrammarRuleLengths_{name}[] = {{0,")
    a.append(",".join(str(len(r[1])) for r in parsed) + "};")
    a.append(f"extern const int zorGrammarRuleCount_{name} = {len(parsed) + 1};")
    a.append(f"void zorGrammarReduce_{name}(ZOR_GRAMMAR_CONTEXT &P, int rule, ZOR_GRAMMAR_VALUE *yyv, ZOR_GRAMMAR_VALUE &yyr) {{")
    a.append("  (void)P; (void)yyv; (void)yyr;")
    a.append("  switch (rule) {")
    for number, (lhs, rhs, prec, action, line) in enumerate(parsed, 1):
        if action is None:
            continue
        code, aline = action
        try:
            body = translate_action(code, len(rhs))
        except GrammarError as e:
            sys.exit(f"{src}:{aline}: {e}")
        a.append(f"  case {number}: /* {lhs}: {' '.join(rhs) or '%empty'} */")
        a.append(f'#line {aline} "{src}"')
        a.append("  {" + body + "}")
        a.append("  break;")
    a.append("  default: break;")
    a.append("  }")
    a.append("}")
    if epilogue.strip():
        a.append(f'#line {line_of(text, text.rfind(epilogue))} "{src}"')
        a.append(epilogue)
    with open(out_actions, "w", encoding="utf-8") as f:
        f.write("\n".join(a) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:5])
