// Declarations of constants, variables and arrays: CONST, DIM, STATIC,
// GLOBAL, REDIM, the SELECT CASE test value, implicit declaration on first
// use and the compiler's own hidden variables. Decides an entry's datatype,
// storage class, array shape, when it gets storage and which redeclarations
// are refused.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "datatype.h"
#include "declstate.h"
#include "expr.h"

class zorParser;
class zorSymbol;
class zorVarSymbol;
class zorConstSymbol;
class zorSymbolTable;

// A dynamic array: declared with empty parentheses, shaped by REDIM. The
// flag rides with ZOR_DT_ARRAY and lies outside the kind mask.
constexpr zorDataType ZOR_DT_DYNARRAY = 0x0400;

// Variable entry flags beyond those of symbols.h.
#define ZOR_VAR_STATIC 0x0020  // a local kept in module storage
#define ZOR_VAR_HIDDEN 0x0100  // the compiler's own variable (names starting "_")

// Storage classes a declaration can be made in.
#define ZOR_DECL_GLOBAL 1
#define ZOR_DECL_MODULE 2
#define ZOR_DECL_LOCAL 4

// Array limits.
#define ZOR_ARRAY_MAX_DIMENSIONS 60
#define ZOR_REDIM_MAX_DIMENSIONS 8   // for an array that existed before its REDIM
#define ZOR_ARRAY_MAX_ELEMENTS 65534

#pragma pack(push, 1)
// The shape of one array variable (compile heap): dimension count (0 for a
// dynamic array not yet dimensioned), element storage size, then a
// {lower, upper} pair per declared dimension in source order.
struct zorArrayDescr {
  uint8_t dimensions;
  uint16_t elementSize;
  int16_t *bounds() { return reinterpret_cast<int16_t *>(this + 1); }
  const int16_t *bounds() const { return reinterpret_cast<const int16_t *>(this + 1); }
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorArrayDescr) == 3, "array descriptor head is 3 bytes");

// One dimension of a DIM as the grammar collects them (compile heap, source
// order).
struct zorDimension {
  zorDimension *next;
  int16_t lower;
  int16_t upper;
};

// The dimension list of a declarator: null for a scalar; `count` 0 for
// empty parentheses (a dynamic array).
struct zorDimList {
  uint16_t count;
  zorDimension *first;
  zorDimension *last;
};

// ---- state -------------------------------------------------------------------

// The declaration state of the running compile (made on first use in the
// compile heap; out of memory is fatal).
zorDeclState &declState(zorParser &P);

// The datatype a declaration takes when nothing is written: the DEFtype
// default of the name's first letter ("A" for an unnamed entry).
zorDataType declDefaultType(zorParser &P, const char *name);
// The storage class a DIM or STATIC takes here: local inside a procedure,
// else the one the statement set (module when none).
uint16_t declCurrentStorageClass(zorParser &P);

// The name table a declaration of this storage class goes into, created on
// first use: the procedure-local table for class 4, the module table
// otherwise.
zorSymbolTable *declTableFor(zorParser &P, uint16_t storageClass);

// The redeclaration test. Names beginning with "_" (the compiler's own) pass.
// A visible entry of the current storage class, an entry already used in
// this procedure, or an application dialog type name reports -2110; false
// then.
bool checkNewName(zorParser &P, const char *name, uint16_t storageClass);

// ---- dimension lists ------------------------------------------------------------

// Appends one dimension (checkArrayBounds first); makes the list when `list`
// is null. Out of memory is fatal.
zorDimList *addDimension(zorParser &P, zorDimList *list, int16_t lower, int16_t upper);
// The same for a pair already checked.
zorDimList *appendDimension(zorParser &P, zorDimList *list, int16_t lower, int16_t upper);
// An empty list: empty parentheses, a dynamic array.
zorDimList *dynamicDimensions(zorParser &P);
void freeDimensions(zorParser &P, zorDimList *list);

// One constant dimension of a DIM: an upper bound below the lower one
// reports -2364 (the pair stays as written). True when the pair is in order.
bool checkArrayBounds(zorParser &P, int16_t lower, int16_t upper);

// A descriptor of `dimensions` pairs (left for the caller to fill) for
// elements of the datatype. Out of memory is fatal.
zorArrayDescr *newArrayDescr(zorParser &P, uint16_t dimensions, zorDataType element);

// Builds the array descriptor of a variable from its dimension list and
// marks its datatype an array (dynamic for an empty list). More than 60
// dimensions report -2367, more than 65534 elements -2368.
void attachArrayDescr(zorParser &P, zorVarSymbol *var, const zorDimList *dims);

// ---- declarations ---------------------------------------------------------------

// CONST: name (null for an unnamed constant), storage class, datatype (0 or
// Variant keeps the value's own type) and the value expression. The entry,
// or null after a report.
zorConstSymbol *declareConst(zorParser &P, const char *name, uint16_t storageClass,
                             zorDataType datatype, zorExpr &value);

// DIM / STATIC / GLOBAL of a built-in type: name (null for an unnamed
// variable), built-in type (a suffix or AS type, 0 none), user or class type
// (0 none), dimensions (null for a scalar), STATIC mark. The storage class is
// the current one (declState().storageClass). The entry, or null.
zorVarSymbol *declareVariable(zorParser &P, const char *name, zorDataType builtinType,
                              zorDataType userType, const zorDimList *dims, bool isStatic);

// A variable AS a user type, dialog type, application data type or class:
// name, the name's suffix type (0 none), the type code, the DIALOG AS form,
// dimensions. The entry, or null.
zorVarSymbol *declareVariableOfType(zorParser &P, const char *name, zorDataType suffixType,
                                    zorDataType typeCode, bool dialogForm,
                                    const zorDimList *dims);

// A name used without a declaration (name resolution, FOR): the requested
// suffix type or the DEFtype default. Reports -2113 under OPTION EXPLICIT
// (the variable is declared all the same) and -9002 at warning level 1.
zorVarSymbol *declareImplicitVariable(zorParser &P, const char *name, zorDataType requestedType);

// A hidden local of the compiler (FOR step and limit, "_" temporaries):
// declared in the current scope without the name test, never reported.
zorVarSymbol *declareHiddenVariable(zorParser &P, const char *name, zorDataType datatype,
                                    uint16_t storageClass);

// The frame layout's declarer of "_" temporaries (zorTempVarDeclarer, with
// the compile object as owner): a hidden local of the datatype given its
// storage at once; its slot, or -1 after a report.
int16_t declareTempVariable(void *owner, zorDataType datatype);

// REDIM [PRESERVE]: name, suffix type (0 none), number of dimensions
// written, AS type (0 none), PRESERVE, and whether the type is written as a
// type name. The bounds have been pushed by the statement's code. 0, or
// -2433 after a report.
zorStatus compileRedim(zorParser &P, const char *name, zorDataType suffixType,
                       uint16_t dimensionCount, zorDataType asType, bool preserve,
                       bool asTypeName);

// SELECT CASE: keeps the test value. A constant becomes an unnamed local
// constant; any other value is stored into a new unnamed local variable. The
// entry CASE tests read, or null after a report.
zorVarSymbol *storeSelectValue(zorParser &P, zorExpr &value);

// The test value of the innermost SELECT CASE (a variable, or an unnamed
// constant of kind 8); null outside SELECT.
zorVarSymbol *currentSelectValue(zorParser &P);

// True once any array has been declared in this module (OPTION BASE must
// come before).
bool arrayDeclared(zorParser &P);
