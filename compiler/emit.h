// The emitter core: constants kept pending in expression descriptors and
// made real on demand, the typed push, address, pop and fetch instructions,
// and cutting and pasting an expression's code.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;

// Storage classes of variables.
constexpr int ZOR_STORAGE_GLOBAL = 1;
constexpr int ZOR_STORAGE_MODULE = 2;
constexpr int ZOR_STORAGE_LOCAL = 4;

uint16_t emitIntConst(zorParser &P, int16_t value);
// A non-empty text goes into the pool as {u16 n, text, NUL}; "" gives NULL_STRING.
uint16_t emitStringConst(zorParser &P, const char *text, uint32_t length);

// Constant forms of a descriptor.
void setConstZero(zorExpr &e);
void setConstNull(zorExpr &e);
void setConstNothing(zorExpr &e);
void setConstInt(zorExpr &e, int16_t v);
void setConstLong(zorExpr &e, int32_t v);
// False when the engine string could not be made.
bool setConstString(zorExpr &e, const char *text, uint32_t length);
void releaseConst(zorExpr &e);
void initTypedVariant(zorVariant *v, uint16_t vartype, const void *value);

// Makes a pending value real: the code offset, or the descriptor's flags
// when nothing was pending.
uint32_t emitExprValue(zorParser &P, zorExpr &e);

uint16_t emitPushVar(zorParser &P, int storageClass, zorDataType datatype, uint16_t slot, bool nonNull);
uint16_t emitPushVarAddr(zorParser &P, int storageClass, zorDataType datatype, uint16_t slot, bool objectTemp);
uint16_t emitPop(zorParser &P, zorDataType datatype);

struct zorSavedCode;
void cutExprCode(zorParser &P, zorSavedCode &saved, zorExpr &e);
uint32_t pasteExprCode(zorParser &P, zorSavedCode &saved, zorExpr &e);
