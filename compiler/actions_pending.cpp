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
void compileNew(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileNew"); }
void compileObjectIs(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileObjectIs"); }
void compileTypeOf(zorParser &P, zorGrammarValue &, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileTypeOf"); }
void pushSelectValue(zorParser &P) { grammarPending(P, "pushSelectValue"); }

// Calls, arguments and builtins
void keepBuiltinArgument(zorParser &P, zorGrammarValue &, zorGrammarValue &, const zorGrammarValue *) { grammarPending(P, "keepBuiltinArgument"); }
void compileBuiltinCall(zorParser &P, zorGrammarValue &, const char *, const zorGrammarValue &) { grammarPending(P, "compileBuiltinCall"); }
void compileBuiltinByWord(zorParser &P, zorGrammarValue &, int, int, const zorGrammarValue &) { grammarPending(P, "compileBuiltinByWord"); }
void compileArrayBound(zorParser &P, zorGrammarValue &, int, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileArrayBound"); }
void compileLen(zorParser &P, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileLen"); }
void compileAbs(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "compileAbs"); }

// Declarations of constants, variables and arrays

// Procedure headers, DECLARE and SUB MAIN

// Frame layout and temporaries
void writeFrameSizes(zorParser &P) { grammarPending(P, "writeFrameSizes"); }

// Record types

// DEFtype and type names

// Code buffer and emitter core
void startStatement(zorParser &P) { grammarPending(P, "startStatement"); }
void optimizeStatement(zorParser &P) { grammarPending(P, "optimizeStatement"); }
void saveExpressionCode(zorParser &P, zorGrammarValue &) { grammarPending(P, "saveExpressionCode"); }
int32_t currentCodeOffset(zorParser &P) { grammarPending(P, "currentCodeOffset"); return 0; }
void setConstNothing(zorParser &P, zorGrammarValue &) { grammarPending(P, "setConstNothing"); }
void setConstNull(zorParser &P, zorGrammarValue &) { grammarPending(P, "setConstNull"); }
void setConstString(zorParser &P, zorGrammarValue &, const char *, int32_t) { grammarPending(P, "setConstString"); }
void setConstInt(zorParser &P, zorGrammarValue &, int16_t) { grammarPending(P, "setConstInt"); }
void substituteZero(zorParser &P, zorGrammarValue &, zorDataType) { grammarPending(P, "substituteZero"); }

// Operators, conversions and constant folding
void compileBinaryOperator(zorParser &P, zorGrammarValue &, zorGrammarValue &, int, zorGrammarValue &) { grammarPending(P, "compileBinaryOperator"); }
void compileNegation(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileNegation"); }
void compileNot(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileNot"); }
void compileParenthesized(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileParenthesized"); }
void compileParenthesizedValue(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileParenthesizedValue"); }
void convertExpression(zorParser &P, zorGrammarValue &, zorDataType) { grammarPending(P, "convertExpression"); }
void convertCondition(zorParser &P, zorGrammarValue &) { grammarPending(P, "convertCondition"); }
void compileConversion(zorParser &P, zorGrammarValue &, zorDataType) { grammarPending(P, "compileConversion"); }
void compileCaseTest(zorParser &P, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileCaseTest"); }
void compileCaseRangeEnd(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileCaseRangeEnd"); }
void evaluateConstant(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "evaluateConstant"); }
void negateConstant(zorParser &P, zorGrammarValue &, const zorGrammarValue &) { grammarPending(P, "negateConstant"); }
void setOptionCompare(zorParser &P, int) { grammarPending(P, "setOptionCompare"); }

// Jumps, labels and FOR/NEXT
int32_t emitConditionJump(zorParser &P, zorGrammarValue &, int) { grammarPending(P, "emitConditionJump"); return 0; }
int32_t emitPendingJump(zorParser &P) { grammarPending(P, "emitPendingJump"); return 0; }
void patchPendingJump(zorParser &P, int32_t) { grammarPending(P, "patchPendingJump"); }
int32_t newLabelNumber(zorParser &P) { grammarPending(P, "newLabelNumber"); return 0; }
void defineGeneratedLabel(zorParser &P, int32_t) { grammarPending(P, "defineGeneratedLabel"); }
void jumpToGeneratedLabel(zorParser &P, int32_t) { grammarPending(P, "jumpToGeneratedLabel"); }
void jumpBackTo(zorParser &P, int32_t) { grammarPending(P, "jumpBackTo"); }
void jumpBackIf(zorParser &P, zorGrammarValue &, int32_t, int) { grammarPending(P, "jumpBackIf"); }
int32_t newLoopLabel(zorParser &P) { grammarPending(P, "newLoopLabel"); return 0; }
void defineLoopExitLabel(zorParser &P, int32_t) { grammarPending(P, "defineLoopExitLabel"); }
void registerBlock(zorParser &P) { grammarPending(P, "registerBlock"); }
void checkBlockNesting(zorParser &P) { grammarPending(P, "checkBlockNesting"); }
void defineLabel(zorParser &P, const zorGrammarValue &) { grammarPending(P, "defineLabel"); }
void compileGoto(zorParser &P, const zorGrammarValue &) { grammarPending(P, "compileGoto"); }
int32_t emitOnGoto(zorParser &P) { grammarPending(P, "emitOnGoto"); return 0; }
void emitLabelDisplacement(zorParser &P, const zorGrammarValue &) { grammarPending(P, "emitLabelDisplacement"); }
void finishOnGoto(zorParser &P, int32_t, int) { grammarPending(P, "finishOnGoto"); }
void allocForRecord(zorParser &P) { grammarPending(P, "allocForRecord"); }
void bindForVariable(zorParser &P, const zorGrammarValue &) { grammarPending(P, "bindForVariable"); }
void convertForValue(zorParser &P, zorGrammarValue &) { grammarPending(P, "convertForValue"); }
void compileForEntry(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileForEntry"); }
void closeForRecord(zorParser &P, const zorGrammarValue *) { grammarPending(P, "closeForRecord"); }
void compileExitFor(zorParser &P) { grammarPending(P, "compileExitFor"); }
void compileExitDo(zorParser &P) { grammarPending(P, "compileExitDo"); }
void compileExitProcedure(zorParser &P, int) { grammarPending(P, "compileExitProcedure"); }
void defineProcedureExitLabel(zorParser &P) { grammarPending(P, "defineProcedureExitLabel"); }

// Statement code generators
void beginProcedure(zorParser &P, const zorGrammarValue &) { grammarPending(P, "beginProcedure"); }
void emitProcedureLeave(zorParser &P) { grammarPending(P, "emitProcedureLeave"); }
void compileBuiltinStatement(zorParser &P, const char *, zorGrammarValue *const *, int) { grammarPending(P, "compileBuiltinStatement"); }
void compileDateTimeAssignment(zorParser &P, int, zorGrammarValue &) { grammarPending(P, "compileDateTimeAssignment"); }
void compileOnError(zorParser &P, int, int, const zorGrammarValue *) { grammarPending(P, "compileOnError"); }
void compileResume(zorParser &P, int, const zorGrammarValue *) { grammarPending(P, "compileResume"); }
void emitErrorStatement(zorParser &P) { grammarPending(P, "emitErrorStatement"); }
void emitStop(zorParser &P) { grammarPending(P, "emitStop"); }
void emitAssert(zorParser &P, zorGrammarValue &) { grammarPending(P, "emitAssert"); }
void beginConsoleOutput(zorParser &P) { grammarPending(P, "beginConsoleOutput"); }
void beginFileOutput(zorParser &P, zorGrammarValue &) { grammarPending(P, "beginFileOutput"); }
void closePrintItems(zorParser &P) { grammarPending(P, "closePrintItems"); }
void compilePrintItem(zorParser &P, zorGrammarValue *, int, zorGrammarValue *) { grammarPending(P, "compilePrintItem"); }
void compileWriteItem(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileWriteItem"); }
void endOutput(zorParser &P) { grammarPending(P, "endOutput"); }
void beginFileInput(zorParser &P, int, zorGrammarValue &) { grammarPending(P, "beginFileInput"); }
void beginConsoleInput(zorParser &P, int, zorGrammarValue &) { grammarPending(P, "beginConsoleInput"); }
int buildOpenMode(zorParser &P, int, int, int) { grammarPending(P, "buildOpenMode"); return 0; }
void compileOpen(zorParser &P, zorGrammarValue &, const zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileOpen"); }
void compilePut(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compilePut"); }
void compileGet(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileGet"); }
void compileFileLock(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileFileLock"); }
void compileSeekStatement(zorParser &P, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileSeekStatement"); }
void compileErase(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileErase"); }

// Assignment, CALL statements, members and late binding
void compileCallStatement(zorParser &P, zorGrammarValue &, zorGrammarValue *) { grammarPending(P, "compileCallStatement"); }
void compileAssignment(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileAssignment"); }
void compileLsetRset(zorParser &P, zorGrammarValue &, zorGrammarValue &, int) { grammarPending(P, "compileLsetRset"); }
void compileSetStatement(zorParser &P, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileSetStatement"); }
void compileMidStatement(zorParser &P, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &, zorGrammarValue &) { grammarPending(P, "compileMidStatement"); }
void compileInputTarget(zorParser &P, zorGrammarValue &) { grammarPending(P, "compileInputTarget"); }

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
void writeModuleImage(zorParser &P) { grammarPending(P, "writeModuleImage"); }
} // namespace zorAction
// clang-format on
