// Pending bodies of the grammar's routines that are not built yet. Each
// reports -2281 "error -> [routine]" through the compile error sink, so a
// compile that reaches it fails visibly; none pretends to succeed.
//
// An area that implements one of these routines in its own file deletes the
// routine's line here (one line per routine).
#include "actions.h"

// clang-format off
namespace zorAction {

// Names and designators

// Variable access, NEW and TYPEOF

// Calls, arguments and builtins

// Declarations of constants, variables and arrays

// Procedure headers, DECLARE and SUB MAIN

// Frame layout and temporaries

// Record types

// DEFtype and type names

// Code buffer and emitter core

// Operators, conversions and constant folding

// Jumps, labels and FOR/NEXT

// Statement code generators

// Assignment, CALL statements, members and late binding

// Dialog definitions and dialog calls
void clearDialogDefinition(zorParser &P) { grammarPending(P, "clearDialogDefinition"); }
void defineDialogType(zorParser &P, const zorGrammarValue &) { grammarPending(P, "defineDialogType"); }
void compileBeginDialog(zorParser &P, const zorGrammarValue &, zorGrammarValue *const *, int, const zorGrammarValue &) { grammarPending(P, "compileBeginDialog"); }
void compileDialogControl(zorParser &P, const zorGrammarValue &, zorGrammarValue *const *, zorGrammarValue *, zorGrammarValue *, const zorGrammarValue *) { grammarPending(P, "compileDialogControl"); }
void checkDialogControlError(zorParser &P, const zorGrammarValue &) { grammarPending(P, "checkDialogControlError"); }
void compileEndDialog(zorParser &P) { grammarPending(P, "compileEndDialog"); }
void compileDialogCall(zorParser &P, const zorGrammarValue &) { grammarPending(P, "compileDialogCall"); }
void compileGetDialogValues(zorParser &P, const zorGrammarValue &) { grammarPending(P, "compileGetDialogValues"); }
void checkSystemDialog(zorParser &P, zorGrammarValue &) { grammarPending(P, "checkSystemDialog"); }
void compileDialogFunction(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileDialogFunction"); }

// Module image builder and writer
} // namespace zorAction
// clang-format on
