// Parenthesised expressions and the comparisons of CASE clauses.
// (Pending bodies report -2281 naming the routine until they are built.)
#include "actions.h"
#include "declhooks.h"
#include "parser.h"

// clang-format off
namespace zorAction {
void compileParenthesized(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileParenthesized"); }
void compileParenthesizedValue(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileParenthesizedValue"); }
void compileCaseTest(zorParser &P, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileCaseTest"); }
void compileCaseRangeEnd(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileCaseRangeEnd"); }
} // namespace zorAction
// clang-format on

void declStoreSelectValue(zorParser &P, zorVarSymbol *, zorExpr &) { grammarPending(P, "declStoreSelectValue"); }
