// The parser's value-stack entry: the semantic value of one grammar symbol.
// Expressions carry their descriptor; lists (parameters, arguments, bounds,
// items) a list node; declarations their type code and flags; tokens the
// scanner's value (a copy of the name or literal text, the literal constant,
// the dollar-suffix flag). Entries are copied freely by the parser, so the
// type stays trivially copyable; whatever they point to lives in the compile
// heap.
#pragma once
#include <cstdint>
#include <type_traits>
#include "expr.h"

class zorParser;

struct zorGrammarValue {
  zorExpr expr;        // expressions and literal constants
  zorSavedCode saved;  // code kept aside by a "saved" expression context
  void *list;          // list node (parameters, arguments, bounds, dialog fields...)
  const char *text;    // IDENTIFIER / LABEL: the name; STRING_LITERAL: the text (compile heap)
  int32_t length;      // STRING_LITERAL: its length (it may hold NUL bytes)
  const char *text2;   // a second text (DECLARE: the ALIAS entry name)
  zorDataType type;    // type codes; IDENTIFIER: the suffix type (0 none)
  int32_t number;      // kinds, modes, flags, counts; reserved words: the dollar-suffix flag
  int32_t offset;      // code offsets: pending jumps, operand words, label numbers
};
static_assert(std::is_trivially_copyable_v<zorGrammarValue>, "the parser copies values bytewise");

// The grammar's generated entry points (compiler/grammar.y).
struct zorLRTables;
const zorLRTables &zorGrammarTables_grammar();
extern const unsigned char zorGrammarRuleLengths_grammar[];
extern const int zorGrammarRuleCount_grammar;
void zorGrammarReduce_grammar(zorParser &P, int rule, zorGrammarValue *yyv, zorGrammarValue &yyr);
