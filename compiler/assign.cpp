// Assignment, SET, LSET/RSET, the MID statement, CALL statements and the
// targets of INPUT #.
// (Pending bodies report -2281 naming the routine until they are built.)
#include "actions.h"

// clang-format off
namespace zorAction {
void compileCallStatement(zorParser &P, zorGrammarValue &, zorGrammarValue *) { grammarPending(P, "compileCallStatement"); }
void compileAssignment(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileAssignment"); }
void compileLsetRset(zorParser &P, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileLsetRset"); }
void compileSetStatement(zorParser &P, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileSetStatement"); }
void compileMidStatement(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileMidStatement"); }
void compileInputTarget(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileInputTarget"); }
} // namespace zorAction
// clang-format on
