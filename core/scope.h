// Lookups over the instance's chain of scope tables (procedure level, module
// level, permanent; one chain for names and one for types), the host's
// undefined-name callbacks and the placeholders they leave, the builtin names
// every instance starts with, the end-of-compile reset of the tables, and the
// queries on classes (reserved methods, flags, derivation, common bases).
//
// Declarations (zorProcDescriptor) are built by procdecl.h.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "symbols.h"

class zorClassTypeSymbol;
struct zorExpr;

// ---- lookups ---------------------------------------------------------------------

// Bit 0 of the lookup flags: answer from the tables alone, never ask the host.
#define ZOR_LOOKUP_NO_CALLBACKS 0x0001

// Entries of callback list 0: (writable copy of the name, kind, the instance's
// context or null) -> ZOR_UNDEF_REGISTERED, ZOR_UNDEF_NO_PLACEHOLDER or
// anything else for "unknown".
typedef int16_t (ZORCALLBACK *zorUndefinedNameCallback)(char *name, int16_t kind,
                                                         zorContext *context);
#define ZOR_UNDEF_KIND_TYPE 1
#define ZOR_UNDEF_KIND_NAME 2
#define ZOR_UNDEF_REGISTERED 1
#define ZOR_UNDEF_NO_PLACEHOLDER 2

// The first real entry of that name, procedure level first; a placeholder
// counts as absent. On a miss (flags bit 0 clear) the host is asked through
// callback list 0; a name nobody supplies gets a placeholder, so the host is
// asked once per compile.
zorSymbol *findName(const char *name, zorInstance *instance, uint32_t flags);
zorSymbol *findType(const char *name, zorInstance *instance, uint32_t flags);
// One table only, never the host; placeholders count as absent.
zorSymbol *findModuleName(const char *name, zorInstance *instance);
zorSymbol *findPermanentName(const char *name, zorInstance *instance);
zorSymbol *findPermanentType(const char *name, zorInstance *instance);

// The datatype of the user type of that name (findType with the host asked)
// when it has bit 0x2000; a class marked ZOR_CLASS_HIDDEN_TYPE counts only
// with allowHidden. 0 otherwise.
zorDataType lookupTypeCode(zorInstance *instance, const char *name, bool allowHidden);

// True while the calling thread runs the undefined-name callbacks of a lookup
// on this instance. Registrations made then follow the host's instance flag
// 0x0002 (compile-local or permanent).
bool isInsideUndefinedNameCallbacks(zorInstance *instance);

// The datatype of an entry; ZOR_DT_INVALID (15) for null.
zorDataType symbolDataType(const zorSymbol *entry);

// ---- compile support -----------------------------------------------------------

// Looks up a name that must be a named constant (host asked). A non-constant
// reports -2394, a missing name -2113, through the sink with the name; both
// give null.
zorConstSymbol *findConstantName(zorInstance *instance, zorErrorSink *sink, const char *name);

// The value of a named constant as the expression's compile-time constant
// (flags ZOR_EXPR_CONSTANT, the constant's datatype, a copy of its value; the
// expression's previous constant is released first). Errors as
// findConstantName; 0 or the error reported (after a name error the
// expression is left as it was).
int16_t evalConstantName(zorInstance *instance, zorErrorSink *sink, zorExpr &expr,
                         const char *name);

// Enters the implicit variable "me" of a class compile into the module-level
// name table and returns the class entry the compile records as its current
// class (null for datatype 5, a plain module). *statusOut (when given) gets 0,
// or 7 when memory ran out.
zorClassTypeSymbol *declareMeVariable(zorInstance *instance, zorDataType datatype,
                                      zorStatus *statusOut = nullptr);

// End of every compile: the per-compile marks of the permanent entries are
// cleared, the module-level, procedure-level and label tables are forgotten
// (what their constants own is released first; their memory is the compile
// heap's) and the ids of compile-local types go back to the free list.
void closeCompileScopes(zorInstance *instance);

// The table of the chain, created on first use under the memory rule (the
// compile-local ones on the compile heap); null when memory ran out (7 raised).
enum zorScopeLevel { ZOR_SCOPE_PROCEDURE, ZOR_SCOPE_MODULE, ZOR_SCOPE_PERMANENT };
zorSymbolTable *scopeTable(zorInstance *instance, zorScopeLevel level, bool types);

// ---- builtins -------------------------------------------------------------------

// Instance construction: every builtin of the builtin-function table becomes a
// declaration (calling convention 13, binding kind 252) of a procedure entry
// in the permanent names. 0, or 7 when memory ran out.
zorStatus registerBuiltins(zorInstance *instance);
// True when the permanent entry of the name is a procedure whose newest
// declaration is a builtin's.
bool isBuiltinName(zorContext *context, const char *name);

// ---- class queries ----------------------------------------------------------------

// The class entry of a datatype's class id (kind 0x2008 entries only).
zorClassTypeSymbol *classOfDataType(zorInstance *instance, zorDataType datatype);

// The declaration of reserved method `code` (0..7), searched up the base
// chain; null when none or not a class.
zorProcDescriptor *getClassReservedMethod(zorInstance *instance, zorDataType datatype, int code);

// How a reserved method bound to a script procedure (binding kind 0) finds
// its code in the calling module; installed by the module loader, may stay
// null (such methods then have no address).
extern void *(*zorScriptProcAddress)(void *module, uint16_t procNumber);

// The code address of reserved method `code`: a host address, a DLL entry
// (loaded on first use and cached in the class, and in the base that owns it),
// or a script procedure of the module; 0 when none or not a class.
void *resolveClassMethod(zorInstance *instance, zorDataType datatype, int code, void *module);

bool classSupportsTypeOf(zorInstance *instance, uint16_t classId);
bool classSupportsNew(zorInstance *instance, uint16_t classId);
bool isRefKindClass(zorInstance *instance, uint16_t classId);
bool classRefusesSet(zorInstance *instance, uint16_t classId);

// True when A is 0, A equals B or B is on A's base chain; steps (when given)
// receives the number of base steps.
bool isClassDerivedFrom(zorInstance *instance, zorDataType a, zorDataType b,
                        uint16_t *stepsOut = nullptr);
// B when A derives from B, A when B derives from A, else the first class of
// A's base chain from which B derives (its datatype); 0 when none.
zorDataType commonBase(zorInstance *instance, zorDataType a, zorDataType b);
// True when A and B share a base at or above which a class has class flag
// 0x0080 (the conversion is then checked at run time).
bool canCastViaCommonBase(zorInstance *instance, zorDataType a, zorDataType b);

// Reference counts of class entries: the first reference also references the
// base; the last release clears the cached method addresses (releasing their
// libraries) and releases the base.
void addClassRefById(zorInstance *instance, zorDataType datatype);
void releaseClassRefById(zorInstance *instance, zorDataType datatype);

// The class name's 16-bit name hash with its low byte replaced by
// (high XOR low XOR seed); 0 when the datatype names no type.
uint16_t classNameHashByte(zorInstance *instance, uint8_t seed, zorDataType datatype);
