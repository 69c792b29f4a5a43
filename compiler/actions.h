// The routines that the grammar's actions (grammar.y) call, grouped by the
// area that implements them. Each takes the compile object first. Values are
// the parser's stack entries (grammar_value.h); an output value `r` is the
// reduction result, already holding a copy of the rule's first value.
//
// A routine not built yet has a pending body in actions_pending.cpp that
// reports a compile error naming it, so a compile reaching it fails. An
// area that implements a routine in its own file deletes that routine's
// pending line there.
#pragma once
#include <cstdint>
#include "grammar_value.h"
#include "zor_types.h"

class zorParser;

// ---------------------------------------------------------------------------
// Value conventions of the grammar
// ---------------------------------------------------------------------------

// `number` of a type specification (optionalAsClause, typeSpec, ...).
enum : int32_t {
  ZOR_TYPESPEC_NONE = 0,    // no AS clause: the suffix or DEFtype type applies
  ZOR_TYPESPEC_GIVEN = 1,   // `type` holds the type code
  ZOR_TYPESPEC_ANY = 2,     // DECLARE ... AS ANY: the argument is not checked
  ZOR_TYPESPEC_INVALID = 3, // after -2286 "Invalid type"
};

// `number` of a DECLARE library clause; `offset` its alias kind. `text` is
// the library name, `text2` the alias entry name; an ordinal alias is the
// constant in `expr`.
enum : int32_t {
  ZOR_LIB_INVALID = -1,
  ZOR_LIB_NONE = 0,  // a script procedure defined later in the module
  ZOR_LIB_BASIC = 1, // BASICLIB "name": a procedure of another script
  ZOR_LIB_DLL = 2,   // LIB "name": a DLL function
};
enum : int32_t { ZOR_ALIAS_NONE = 0, ZOR_ALIAS_NAME = 1, ZOR_ALIAS_ORDINAL = 2 };

// `number` of arrayDimensions; `list` holds the bounds list when bounded.
enum : int32_t { ZOR_DIMS_SCALAR = 0, ZOR_DIMS_DYNAMIC = 1, ZOR_DIMS_BOUNDED = 2 };

// `number` of an argument before makeArgument: its written form; `text` the
// argument's name for the named forms.
enum : int32_t { ZOR_ARG_POSITIONAL = 0, ZOR_ARG_NAMED = 1, ZOR_ARG_DOT_NAMED = 2 };

// ON ERROR targets and RESUME forms.
enum : int { ZOR_ON_ERROR_NONE = 0, ZOR_ON_ERROR_LABEL = 1, ZOR_ON_ERROR_RESUME_NEXT = 2 };
enum : int { ZOR_RESUME_SAME = 0, ZOR_RESUME_NEXT = 1, ZOR_RESUME_LABEL = 2 };

// OPEN access and lock clauses (0: not given).
enum : int { ZOR_OPEN_READ = 1, ZOR_OPEN_WRITE = 2, ZOR_OPEN_READ_WRITE = 3 };
// The codes are the sharing nibble of the file mode word.
enum : int { ZOR_OPEN_SHARED = 1, ZOR_OPEN_LOCK_READ = 2, ZOR_OPEN_LOCK_WRITE = 3, ZOR_OPEN_LOCK_READ_WRITE = 4 };

// Kinds travel as token numbers (tokens.h): ZOR_TOK_SUB / ZOR_TOK_FUNCTION,
// ZOR_TOK_BYREF / ZOR_TOK_BYVAL, ZOR_TOK_PARAMARRAY / ZOR_TOK_OPTIONAL, the
// control words of dialogs (TEXTBOX NOECHO as ZOR_TOK_NOECHO), operators as
// their character or ZOR_TOK_AND, ZOR_TOK_MOD, ZOR_TOK_NE, ...

inline void grammarNoType(zorGrammarValue &v) { v.type = 0; v.number = ZOR_TYPESPEC_NONE; }
inline void grammarBuiltinType(zorGrammarValue &v, zorDataType type) { v.type = type; v.number = ZOR_TYPESPEC_GIVEN; }
inline void grammarNoLibrary(zorGrammarValue &v) {
  v.number = ZOR_LIB_NONE;
  v.offset = ZOR_ALIAS_NONE;
  v.text = nullptr;
  v.text2 = nullptr;
}
inline void grammarNoCode(zorGrammarValue &v) { v.saved.length = 0; v.saved.block = nullptr; }
// A library clause with its alias: the library's name, the alias's text or ordinal.
inline void grammarJoinAlias(zorGrammarValue &r, const zorGrammarValue &lib, const zorGrammarValue &alias) {
  int32_t kind = lib.number;
  r = alias;
  r.text2 = alias.offset == ZOR_ALIAS_NAME ? alias.text : nullptr;
  r.text = lib.text;
  r.number = kind;
}

// ---------------------------------------------------------------------------
// Grammar helpers (parse.cpp): messages, scanner switches, syntax checks
// ---------------------------------------------------------------------------

// Reports an error through the compile error sink: with no insert, with a
// text for its placeholder, or only when nothing was reported on this line.
void grammarError(zorParser &P, int16_t number);
void grammarErrorText(zorParser &P, int16_t number, const char *insert);
void grammarErrorOnce(zorParser &P, int16_t number, const char *insert);
// The scanner's last name (the name buffer).
const char *grammarLastName(zorParser &P);
// At each line end: messages reported once per statement may come again.
void grammarClearReported(zorParser &P);
// Keyword groups of the scanner (2: dialog words, 4: OPTION words).
void grammarEnableKeywords(zorParser &P, uint32_t bits);
void grammarDisableKeywords(zorParser &P, uint32_t bits);
void grammarSetEndOnly(zorParser &P, int mode);
// Gives the end-of-file marker back to the scanner.
void grammarPushBackEndOfFile(zorParser &P);
// Single-line IF count: opened at THEN, closed with the IF; a line end with
// one still open reports -2281 "error -> [Single mode]".
void grammarOpenSingleIf(zorParser &P);
void grammarCloseSingleIf(zorParser &P);
void grammarLineEndSingleIf(zorParser &P);
// OPTION clauses: the syntax checks, duplicates (-2427), then the setting.
void grammarOptionDate(zorParser &P, const zorGrammarValue &literal);
void grammarOptionExplicit(zorParser &P);
void grammarOptionCompare(zorParser &P, int text);
void grammarOptionBase(zorParser &P, const zorGrammarValue &constant);
// The module's OPTION COMPARE so far: 0 binary, 1 text.
int grammarOptionCompareValue(zorParser &P);
// INSTR / STRCOMP without their comparison: the OPTION COMPARE constant.
void grammarAddCompareArgument(zorParser &P, zorGrammarValue &list);
// DEFtype: the type the letter ranges of the statement get.
void grammarSetDefType(zorParser &P, zorDataType type);
zorDataType grammarDefType(zorParser &P);
// A DEFtype letter: the lower-case letter, or 0 after -2403.
int grammarLetter(zorParser &P, const zorGrammarValue &name);
// CONST name AS type: a suffix other than the type, or AS STRING * n.
bool grammarConstTypeConflicts(const zorGrammarValue &name, const zorGrammarValue &type);
// The literal is the Integer constant 0.
bool grammarIsIntegerZero(const zorGrammarValue &constant);
// Module start: clears the current-procedure word.
void clearCurrentProcedure(zorParser &P);
// The body of a routine that is not built yet: reports -2281 with its name.
void grammarPending(zorParser &P, const char *routine);

// The routines of the other areas live in namespace zorAction: they are the
// grammar's side of each area's interface (an area may implement one by
// calling its own routines), and their names never clash with those.
namespace zorAction {

// ---------------------------------------------------------------------------
// Names and designators (name resolution, WITH, OPTION EXPLICIT)
// ---------------------------------------------------------------------------
// IDENTIFIER -> r.expr: an unresolved name (flag 1) whose chain is one new
// link (the name, the suffix type in the identifier's `type`).
void newNameNode(zorParser &P, zorGrammarValue &r, const zorGrammarValue &identifier);
// Hangs onto the last link of r's chain the link's argument list
// (`arguments`: number 0 no parentheses, 1 parentheses with `list`, null
// for "()") and appends the links of `members` (expr.nameChain; null: none).
void linkDesignator(zorParser &P, zorGrammarValue &r, const zorGrammarValue *arguments,
                    const zorGrammarValue *members);
// The member operator of a link: ZOR_TOK_MEMBER_DOT or '!'.
void markMemberLink(zorParser &P, zorGrammarValue &link, int memberOperator);
// Further parentheses (x.a(1)(2)): a new link holding `arguments`, then `further`.
void newArgumentsLink(zorParser &P, zorGrammarValue &r, const zorGrammarValue &arguments,
                      const zorGrammarValue &further);
// A designator beginning with "." inside WITH: the WITH object's chain with
// r's links appended (outside WITH: the error of the leading dot).
void copyWithDesignator(zorParser &P, zorGrammarValue &r);
// Binds the chain (no constant folding).
void resolveDesignator(zorParser &P, zorGrammarValue &r);
// A designator used as an operand: folded when it names a constant, else resolved.
void compileOperand(zorParser &P, zorGrammarValue &r);
// A designator written as a call argument: as compileOperand, except that an
// object is kept as it is (the call decides whether its default member is
// wanted, by the parameter it goes to).
void compileArgumentOperand(zorParser &P, zorGrammarValue &r);
// A named constant in a constant context (bounds, STRING * n, ALIAS ordinal).
void foldConstantName(zorParser &P, zorGrammarValue &r, const zorGrammarValue &identifier);
// Makes a name a value (emits it).
void makeValue(zorParser &P, zorGrammarValue &r);
// valueExpression: makes the value real; an array reports -2453 once per statement and 0 is used.
void compileValueExpression(zorParser &P, zorGrammarValue &r);
void setOptionExplicit(zorParser &P);
void beginWithBlock(zorParser &P, const zorGrammarValue &designator);
void endWithBlock(zorParser &P);

// ---------------------------------------------------------------------------
// Variable access, NEW and TYPEOF
// ---------------------------------------------------------------------------
void compileNew(zorParser &P, zorGrammarValue &r, const zorGrammarValue &className);
void compileObjectIs(zorParser &P, zorGrammarValue &r, zorGrammarValue &left, zorGrammarValue &right);
void compileTypeOf(zorParser &P, zorGrammarValue &r, zorGrammarValue &object, const zorGrammarValue &className);
// Pushes SELECT CASE's kept test value.
void pushSelectValue(zorParser &P);

// ---------------------------------------------------------------------------
// Calls, arguments and builtins
// ---------------------------------------------------------------------------
// An argument from its value (saved code, `number` = ZOR_ARG_*, `text` = its
// name): r.list becomes a one-argument list. passing: 0, ZOR_TOK_BYREF or ZOR_TOK_BYVAL.
void makeArgument(zorParser &P, zorGrammarValue &r, const zorGrammarValue &value, int passing);
// r.list becomes a one-argument list holding a missing argument.
void makeMissingArgument(zorParser &P, zorGrammarValue &r);
// r.list := the arguments of `first` followed by those of `second` (r may be `first`).
void appendArguments(zorParser &P, zorGrammarValue &r, const zorGrammarValue &first, const zorGrammarValue &second);
// Emits `value`, keeps its code and adds it after the list of `previous`
// (null: a new list) into r.list.
void keepBuiltinArgument(zorParser &P, zorGrammarValue &r, zorGrammarValue &value, const zorGrammarValue *previous);
// A call of the builtin `name` with the arguments in arguments.list.
void compileBuiltinCall(zorParser &P, zorGrammarValue &r, const char *name, const zorGrammarValue &arguments);
// SEEK, MID, TIME, DATE, ERR, ERROR, STRING (word: token) with an optional
// parenthesised list (arguments.number 0: none); dollar: written with "$".
void compileBuiltinByWord(zorParser &P, zorGrammarValue &r, int word, int dollar, const zorGrammarValue &arguments);
// LBOUND / UBOUND (word: token) of an array, dimension.number 0: none.
void compileArrayBound(zorParser &P, zorGrammarValue &r, int word, zorGrammarValue &array, const zorGrammarValue &dimension);
void compileLen(zorParser &P, zorGrammarValue &r, zorGrammarValue &value);
void compileAbs(zorParser &P, zorGrammarValue &r, const zorGrammarValue &arguments);

// ---------------------------------------------------------------------------
// Declarations of constants, variables and arrays
// ---------------------------------------------------------------------------
// Storage class of module-level declarations: 1 global, 2 module.
void setStorageClass(zorParser &P, int storageClass);
// STATIC inside a procedure: sets the STATIC mark to 1 unless the procedure is STATIC.
void markStaticLocals(zorParser &P);
// End of DIM/STATIC in a procedure: clears the STATIC mark unless the procedure is STATIC.
void endLocalDeclaration(zorParser &P);
void declareVariable(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims, const zorGrammarValue &type);
void declareVariableOfType(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims, const zorGrammarValue &type);
void declareDialogVariable(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &dims, const zorGrammarValue &type);
void startBoundsList(zorParser &P, zorGrammarValue &r, const zorGrammarValue &bounds);
void addBounds(zorParser &P, zorGrammarValue &r, const zorGrammarValue &list, const zorGrammarValue &bounds);
// One dimension (lower null: from OPTION BASE); checks the bounds (-2363).
void checkArrayBounds(zorParser &P, zorGrammarValue &r, const zorGrammarValue *lower, const zorGrammarValue &upper);
// Scope of the constants of a CONST statement: 1 global, 2 module.
void setConstScope(zorParser &P, int scope);
// type: null when not given (else a ZOR_TYPESPEC_GIVEN built-in type).
void declareConst(zorParser &P, const zorGrammarValue &name, const zorGrammarValue *type, zorGrammarValue &value);
// OPTION BASE 0 or 1 (-2361 after an array definition).
void setOptionBase(zorParser &P, int base);
// SELECT CASE's test value: kept in a hidden variable or constant, deleted at END SELECT.
void storeSelectValue(zorParser &P, zorGrammarValue &value);
void deleteSelectValue(zorParser &P);
// REDIM [PRESERVE] name(bounds) [AS type].
void setRedimPreserve(zorParser &P, int preserve);
void beginRedim(zorParser &P, const zorGrammarValue &name);
// Pastes one dimension's bounds (lower null: the OPTION BASE constant first).
void emitRedimBounds(zorParser &P, zorGrammarValue *lower, zorGrammarValue &upper);
void compileRedim(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &bounds, const zorGrammarValue *type,
                  int objectType);

// ---------------------------------------------------------------------------
// Procedure headers, DECLARE and SUB MAIN
// ---------------------------------------------------------------------------
// scope flags: 0, 1 PRIVATE, 2 STATIC, 3 both; staticMark: the locals are STATIC.
void setProcedureScope(zorParser &P, int scopeFlags, int staticMark);
// Defines the procedure entry (kind ZOR_TOK_SUB / ZOR_TOK_FUNCTION; declared: from DECLARE).
void defineProcedureSymbol(zorParser &P, zorGrammarValue &name, int kind, int declared);
void declareResultVariable(zorParser &P, const zorGrammarValue &name);
// Builds the declaration when the header line is complete, places the
// function result, frees the parameter list.
void declareProcedureHeader(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &parameters,
                            const zorGrammarValue &asClause);
void discardProcedureScope(zorParser &P);
void startParameterList(zorParser &P, zorGrammarValue &r, const zorGrammarValue &parameter);
// parameter followed by the list `rest`.
void addParameter(zorParser &P, zorGrammarValue &r, const zorGrammarValue &parameter, const zorGrammarValue &rest);
// kind 0 / ZOR_TOK_PARAMARRAY / ZOR_TOK_OPTIONAL; passing 0 / ZOR_TOK_BYREF / ZOR_TOK_BYVAL;
// isArray: "()" written; inDeclare: a DECLARE parameter (AS ANY allowed).
void makeParameter(zorParser &P, zorGrammarValue &r, int kind, int passing, const zorGrammarValue &name, int isArray,
                   const zorGrammarValue &type, int inDeclare);
void declareProcedure(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &library,
                      const zorGrammarValue &parameters, const zorGrammarValue &asClause);
void endProcedure(zorParser &P);
void checkUndefinedProcedures(zorParser &P);

// ---------------------------------------------------------------------------
// Frame layout and temporaries
// ---------------------------------------------------------------------------
void closeTempList(zorParser &P);
// Writes the frame sizes into the procedure's ENTER_W.
void writeFrameSizes(zorParser &P);

// ---------------------------------------------------------------------------
// Record types (TYPE)
// ---------------------------------------------------------------------------
void beginTypeDefinition(zorParser &P, const zorGrammarValue &name);
void declareTypeMember(zorParser &P, const zorGrammarValue &name, const zorGrammarValue &type);
void endTypeDefinition(zorParser &P);

// ---------------------------------------------------------------------------
// DEFtype and type names
// ---------------------------------------------------------------------------
void compileDefType(zorParser &P, zorDataType type, int firstLetter, int lastLetter);
// The type code of a user type's name (r.type, r.number = ZOR_TYPESPEC_GIVEN)
// and whether it is a reference class.
void typeCodeOfName(zorParser &P, zorGrammarValue &r, const zorGrammarValue &name);
// STRING * length: -2406 below 1 (1 used), -2382 too long.
void fixedStringType(zorParser &P, zorGrammarValue &r, const zorGrammarValue &length);
// NEW class in a declaration: -2465 not a class, -2464 no NEW.
void newClassType(zorParser &P, zorGrammarValue &r, const zorGrammarValue &className);

// ---------------------------------------------------------------------------
// Code buffer and emitter core
// ---------------------------------------------------------------------------
// Starts a statement: optimises the previous one, checks the procedure
// size, emits STATEMENT_W with the relative line.
void startStatement(zorParser &P);
void optimizeStatement(zorParser &P);
// Cuts the value's emitted code into v.saved.
void saveExpressionCode(zorParser &P, zorGrammarValue &v);
int32_t currentCodeOffset(zorParser &P);
void setConstNothing(zorParser &P, zorGrammarValue &r);
void setConstNull(zorParser &P, zorGrammarValue &r);
void setConstString(zorParser &P, zorGrammarValue &r, const char *text, int32_t length);
void setConstInt(zorParser &P, zorGrammarValue &r, int16_t value);
// A missing value in a typed context: the constant 0 of the type, emitted.
void substituteZero(zorParser &P, zorGrammarValue &r, zorDataType type);

// ---------------------------------------------------------------------------
// Operators, conversions and constant folding
// ---------------------------------------------------------------------------
void compileBinaryOperator(zorParser &P, zorGrammarValue &r, zorGrammarValue &left, int op, zorGrammarValue &right);
void compileNegation(zorParser &P, zorGrammarValue &r);
void compileNot(zorParser &P, zorGrammarValue &r);
// "(" value ")": marks the value parenthesised (passed by value).
void compileParenthesized(zorParser &P, zorGrammarValue &r);
// The value inside the parentheses: -2453 / -2360 / -2376, operator methods of objects.
void compileParenthesizedValue(zorParser &P, zorGrammarValue &r);
// Converts to the type and emits (typed contexts, dialog coordinates).
void convertExpression(zorParser &P, zorGrammarValue &v, zorDataType type);
void convertCondition(zorParser &P, zorGrammarValue &v);
// CVAR, CSTR, CVDATE, CCUR, CDBL, CSNG, CLNG, CINT.
void compileConversion(zorParser &P, zorGrammarValue &v, zorDataType type);
// SELECT CASE test: the pushed test value op value (op '=', '<', '>', ZOR_TOK_GE/LE/NE).
void compileCaseTest(zorParser &P, zorGrammarValue &r, zorGrammarValue &value, int op);
// Range: lowerTest AND (test value <= upper).
void compileCaseRangeEnd(zorParser &P, zorGrammarValue &r, zorGrammarValue &lowerTest, zorGrammarValue &upper);
void evaluateConstant(zorParser &P, zorGrammarValue &r, const zorGrammarValue &constant);
void negateConstant(zorParser &P, zorGrammarValue &r, const zorGrammarValue &operand);
// OPTION COMPARE: 1 text, 0 binary.
void setOptionCompare(zorParser &P, int text);

// ---------------------------------------------------------------------------
// Jumps, labels and FOR/NEXT
// ---------------------------------------------------------------------------
// Emits the condition and JUMPIF_TRUE_W (whenTrue) or JUMPIF_FALSE_W with a
// pending displacement; returns the offset to patch.
int32_t emitConditionJump(zorParser &P, zorGrammarValue &condition, int whenTrue);
int32_t emitPendingJump(zorParser &P);
// Points a pending jump at the current offset; a negative offset is none.
void patchPendingJump(zorParser &P, int32_t offset);
int32_t newLabelNumber(zorParser &P);
void defineGeneratedLabel(zorParser &P, int32_t label);
void jumpToGeneratedLabel(zorParser &P, int32_t label);
void jumpBackTo(zorParser &P, int32_t offset);
void jumpBackIf(zorParser &P, zorGrammarValue &condition, int32_t offset, int whenTrue);
// DO loops: the label number of the loop (its exit label for EXIT DO).
int32_t newLoopLabel(zorParser &P);
void defineLoopExitLabel(zorParser &P, int32_t label);
// The FOR/NEXT nesting check of blocks.
void registerBlock(zorParser &P);
void checkBlockNesting(zorParser &P);
void defineLabel(zorParser &P, const zorGrammarValue &label);
void compileGoto(zorParser &P, const zorGrammarValue &label);
// ON ... GOTO: ON_GOTO with a length word 0 (returns its offset), a
// displacement per label, then the length word 2 + 2 per label.
int32_t emitOnGoto(zorParser &P);
void emitLabelDisplacement(zorParser &P, const zorGrammarValue &label);
void finishOnGoto(zorParser &P, int32_t operandOffset, int labelCount);
void allocForRecord(zorParser &P);
void bindForVariable(zorParser &P, const zorGrammarValue &name);
// Converts a start or limit value to the control variable's type and emits it.
void convertForValue(zorParser &P, zorGrammarValue &value);
// The step (step.number 0: the Integer 1) and FOR_ENTER_*.
void compileForEntry(zorParser &P, zorGrammarValue &step);
// NEXT: the innermost FOR (name null) or the FOR of that variable.
void closeForRecord(zorParser &P, const zorGrammarValue *name);
void compileExitFor(zorParser &P);
void compileExitDo(zorParser &P);
// EXIT SUB / EXIT FUNCTION: -2346 with "EXIT" when the kind differs.
void compileExitProcedure(zorParser &P, int kind);
void defineProcedureExitLabel(zorParser &P);

// ---------------------------------------------------------------------------
// Statement code generators
// ---------------------------------------------------------------------------
// Begins the procedure's code and emits ENTER_W with its operand words left open.
void beginProcedure(zorParser &P, const zorGrammarValue &name);
// LEAVE with result kind 1 for a FUNCTION with a Variant result, else 0.
void emitProcedureLeave(zorParser &P);
// A call of the builtin `name` with the values (saved code) in order.
void compileBuiltinStatement(zorParser &P, const char *name, zorGrammarValue *const *arguments, int count);
// DATE = / TIME = (word: token): DATE_ST / DATE_STVAR, TIME_ST / TIME_STVAR.
void compileDateTimeAssignment(zorParser &P, int word, zorGrammarValue &value);
// ON [LOCAL] ERROR: kind ZOR_ON_ERROR_*, label for ZOR_ON_ERROR_LABEL.
void compileOnError(zorParser &P, int kind, int local, const zorGrammarValue *label);
void compileResume(zorParser &P, int kind, const zorGrammarValue *label);
void emitErrorStatement(zorParser &P);
void emitStop(zorParser &P);
void emitAssert(zorParser &P, zorGrammarValue &condition);
void beginConsoleOutput(zorParser &P);
void beginFileOutput(zorParser &P, zorGrammarValue &fileNumber);
void closePrintItems(zorParser &P);
// item (null: a lone separator or position); follower: ',' ';' ZOR_TOK_TAB
// ZOR_TOK_SPC or 0 at the end of the statement; position: the TAB/SPC argument.
void compilePrintItem(zorParser &P, zorGrammarValue *item, int follower, zorGrammarValue *position);
void compileWriteItem(zorParser &P, zorGrammarValue &item);
void endOutput(zorParser &P);
// _FILEINPUTINIT / _USERINPUTINIT (lineInput: LINE INPUT).
void beginFileInput(zorParser &P, int lineInput, zorGrammarValue &fileNumber);
void beginConsoleInput(zorParser &P, int lineInput, zorGrammarValue &prompt);
// OPEN: mode 1 INPUT, 2 OUTPUT, 3 APPEND, 4 BINARY, 5 RANDOM; access and lock ZOR_OPEN_*.
int buildOpenMode(zorParser &P, int mode, int access, int lock);
void compileOpen(zorParser &P, zorGrammarValue &name, const zorGrammarValue &mode, zorGrammarValue &number,
                 zorGrammarValue &length);
// GET / PUT: position.number 0 when no record position was given.
void compilePut(zorParser &P, zorGrammarValue &file, zorGrammarValue &position, zorGrammarValue &value);
void compileGet(zorParser &P, zorGrammarValue &file, zorGrammarValue &position, zorGrammarValue &target);
// LOCK / UNLOCK: start.number / end.number 0 when absent; lock 1 LOCK, 0 UNLOCK.
void compileFileLock(zorParser &P, zorGrammarValue &file, zorGrammarValue &start, zorGrammarValue &end, int lock);
void compileSeekStatement(zorParser &P, zorGrammarValue &file, zorGrammarValue &position);
void compileErase(zorParser &P, zorGrammarValue &array);

// ---------------------------------------------------------------------------
// Assignment, CALL statements, members and late binding
// ---------------------------------------------------------------------------
// A call statement: arguments null for CALL (the arguments are the designator's).
void compileCallStatement(zorParser &P, zorGrammarValue &designator, zorGrammarValue *arguments);
// target = value[, extra arguments]; let: ZOR_TOK_LET when written with LET, else 0.
void compileAssignment(zorParser &P, zorGrammarValue &target, zorGrammarValue &value, zorGrammarValue &extraArguments,
                       int let);
// word: ZOR_TOK_LSET or ZOR_TOK_RSET.
void compileLsetRset(zorParser &P, zorGrammarValue &target, zorGrammarValue &value, int word);
void compileSetStatement(zorParser &P, zorGrammarValue &target, zorGrammarValue &value);
// MID(target, start[, length]) = value (length.number 0: none).
void compileMidStatement(zorParser &P, zorGrammarValue &target, zorGrammarValue &start, zorGrammarValue &length,
                         zorGrammarValue &value);
void compileInputTarget(zorParser &P, zorGrammarValue &target);

// ---------------------------------------------------------------------------
// Dialog definitions and dialog calls
// ---------------------------------------------------------------------------
void clearDialogDefinition(zorParser &P);
void defineDialogType(zorParser &P, const zorGrammarValue &name);
// values: count (2 to 5) saved header values; function.text: the dialog function or null.
void compileBeginDialog(zorParser &P, const zorGrammarValue &name, zorGrammarValue *const *values, int count,
                        const zorGrammarValue &function);
// One control line: kind (token), the four coordinates or null, the text,
// the extra value and the field name (each may be null).
void compileDialogControl(zorParser &P, const zorGrammarValue &kind, zorGrammarValue *const *coordinates,
                          zorGrammarValue *text, zorGrammarValue *extra, const zorGrammarValue *field);
// A control line with a syntax error: checks what the control word allows.
void checkDialogControlError(zorParser &P, const zorGrammarValue &kind);
void compileEndDialog(zorParser &P);
void compileDialogCall(zorParser &P, const zorGrammarValue &variable);
void compileGetDialogValues(zorParser &P, const zorGrammarValue &variable);
// The name must be a system dialog variable: else -2275.
void checkSystemDialog(zorParser &P, zorGrammarValue &variable);
void compileDialogFunction(zorParser &P, zorGrammarValue &r, const zorGrammarValue &variable);

// ---------------------------------------------------------------------------
// Module image builder and writer
// ---------------------------------------------------------------------------
void writeModuleImage(zorParser &P);

} // namespace zorAction
