// Routines of the call, variable-access, emitter and image areas that name
// resolution calls. Their owners define them in their own files; until then
// names_pending.cpp gives each a body that reports a visible compile error
// naming the routine (the owner deletes that body when building the real one).
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
class zorVarSymbol;
class zorConstSymbol;
struct zorExpr;
struct zorArgList;
struct zorPathElement;
struct zorProcDescriptor;

// Calls: the declaration of `list` that fits the link's arguments (in reverse
// source order; *args may be replaced by a reordered list). requestedType: the
// suffix type, 5 for no result, 0 for none; skipFirst: parameter 0 takes no
// argument; invokeKinds: accepted invoke kinds (0 any); memberMark: the link
// carries the parser's member-operator mark; valueType: the datatype a
// new-value parameter receives. *scoreOut and *completeOut receive the
// winner's score and whether it takes every argument. Null when none fits
// (a pending error is then reported).
zorProcDescriptor *selectDeclaration(zorParser &P, zorProcDescriptor *list,
                                     zorDataType requestedType, zorArgList **args,
                                     bool skipFirst, int32_t *scoreOut, uint32_t invokeKinds,
                                     bool memberMark, zorDataType valueType, bool *completeOut);

// Variable access: evaluates a laid-out member path up to element `last`
// (the address of the last element when addressWanted); 0 or a reported
// error code, and in *stopOut the index where evaluation stopped.
zorStatus emitMemberPathValue(zorParser &P, zorExpr &e, zorPathElement *path, int last,
                              bool addressWanted, int *stopOut);

// Emitters: the Integer constant push; returns the code offset.
uint16_t emitIntConst(zorParser &P, int16_t value);

// Image builder: storage for a variable that has none yet; the module's
// reference number of an external host procedure; the place of a named
// constant in the constant pool, made when a name first folds to it (later
// uses find it there).
void assignVariableStorage(zorParser &P, zorVarSymbol *var);
// `name`: the member's or function's name, by which the loader binds it.
void assignExternalProcNumber(zorParser &P, zorProcDescriptor *decl, const char *name = nullptr);
void placeConstant(zorParser &P, zorConstSymbol *constant);

// Reports that a routine is not built yet (a compile error naming it).
void reportNamesPending(zorParser &P, const char *routine);
