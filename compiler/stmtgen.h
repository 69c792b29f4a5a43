// Statement code generators: the typed store, the display names of
// datatypes, small lists of the compile heap, the OP_CALL of a procedure
// with its argument-type string, and the internal builtin calls that PRINT,
// WRITE, INPUT, OPEN, GET and PUT are compiled into.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
struct zorGrammarValue;

// Statement errors.
enum : int16_t {
  ZOR_ERR_PRINT_TYPE = -2380,     // "PRINT type mismatch"
  ZOR_ERR_INPUT_TYPE = -2381,     // "INPUT type mismatch"
  ZOR_ERR_WRITE_TYPE = -2387,     // "WRITE type mismatch"
  ZOR_ERR_NOT_ARRAY = -2366,      // "Variable (%.40s) is not an array"
  ZOR_ERR_STMT_SYNTAX = -2393,    // "Syntax error"
  ZOR_ERR_OBJECT_USE = -2470,     // "Invalid use of object"
  ZOR_ERR_ADT_TRANSFER = -2471,   // application data type in GET / PUT (no text)
  ZOR_ERR_EXPECTED_VAR = -2473,   // "Expected variable"
  ZOR_ERR_PENDING_ROUTINE = -2281,// "error -> [routine]": a part not built yet
};

// compilePrintItem codes besides the separator codes.
enum : int {
  ZOR_PRINT_BEGIN = -1,       // _OUTPUTINIT(file) or _SCREENOUTPUTINIT
  ZOR_PRINT_END = -2,         // _OUTPUTTERM / _OUTPUTTERMFLAGS
  ZOR_PRINT_BEGIN_EMIT = -3,  // _OUTPUTINIT(-1): the host's emit channel
};

// Stores the value under the address on top of the stack.
void emitStore(zorParser &P, zorDataType datatype);
// The datatype's text in messages ("integer", "string", "structure", ...).
const char *typeDisplayName(zorDataType datatype);

// Lists of the compile heap.
struct zorListNode {
  void *data;
  zorListNode *next;
};
zorListNode *newListNode(zorParser &P, void *data, zorListNode *next);
void popListNode(zorListNode *node, void **data, zorListNode **next);
zorListNode *reverseList(zorListNode *list);

// An expression with its code cut aside (argument lists of builtin calls).
struct zorSavedExpr {
  zorSavedCode code;
  zorExpr expr;
};
zorSavedExpr *saveExpr(zorParser &P, zorExpr &e);

// OP_CALL of call-table entry `callNumber` with the argument-type string
// {n, type bytes...}. A total past 255 bytes is reported (-2330) and nothing
// is emitted: false.
bool compileOpCall(zorParser &P, const char *name, uint16_t callNumber, const uint8_t *argTypes);

// Index of the statement (resultVoid) or function entry of the builtin
// table with that name; -1 when none.
int builtinIndexOf(const char *name, bool statement);
// PUSH_CONTEXT and BUILTIN_W of the index; answers the builtin's result type.
zorDataType emitBuiltinCall(zorParser &P, int index);
// The datatype of an expression: a constant's from its VARIANT type.
zorDataType exprDataType(const zorExpr &e);
// Pastes a saved value and makes it real (names resolved); its datatype.
zorDataType emitSavedValue(zorParser &P, zorGrammarValue &v);
// A fixed-length String whose address is on the stack becomes a String.
void fixedToString(zorParser &P, zorExpr &e);
// Drops the code from `offset` to the cursor (an item left uncompiled).
void dropCodeFrom(zorParser &P, uint16_t offset);

// One part of PRINT / PRINT # (code: ZOR_PRINT_* or a separator code 0..3).
void compilePrintItem(zorParser &P, zorGrammarValue *item, int code, int flags);
// One part of WRITE # (code -1 start with the file number item, -2 end, 0 an item).
void compileWriteItem(zorParser &P, zorGrammarValue *item, int code);
// INPUT # / LINE INPUT # target whose address is on the stack.
void compileInputItem(zorParser &P, zorDataType datatype, bool lineInput);

// The transfer of a record's fields whose address is in the Long temporary
// at frame offset `base` (GET: isGet), without the terminating opcode.
// False after a reported error.
bool emitRecordWalk(zorParser &P, zorDataType recordType, uint16_t base, bool isGet);

// 1 while a LINE INPUT statement is compiled (its targets take Strings only).
int currentInputMode();

// The OPEN mode word with its default access; -2393 for a refused combination.
int checkOpenMode(zorParser &P, int modeWord);
