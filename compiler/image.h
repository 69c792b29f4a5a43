// The module image builder: the work tables that the semantic actions fill
// while a module compiles (constant pool, procedures, variables, external
// declarations, call and DLL-entry tables, layouts, name pools) and the
// writer that lays them out as a compiled module file at the end of a
// compile without errors.
#pragma once
#include <stdint.h>
#include "modformat.h"
#include "zor_types.h"

class zorParser;
struct zorNamePool;
struct zorFile;

constexpr uint32_t ZOR_IMAGE_NAME_MAX = 762;  // output file name, characters

// Scopes of recordVariable besides a procedure number.
constexpr int16_t ZOR_IMAGE_SCOPE_GLOBAL = -1;
constexpr int16_t ZOR_IMAGE_SCOPE_MODULE = -2;

struct zorImageProc {
  zorProcEntry entry;
  uint8_t *code = nullptr;          // compile-heap copy of the code
  uint8_t *info = nullptr;          // procedure-information record, padded
  uint16_t infoSize = 0;
  uint8_t stored = 0;               // storeProcedure ran
  zorVarEntry *locals = nullptr;    // ZOR_MAX_LOCALS entries, made on first use
  uint16_t localCount = 0;
  uint16_t localWord = 0;           // OR of the entries' flags
  zorNamePool *localNames = nullptr;
};

struct zorImageLayout {
  uint8_t *bytes;                   // the layout as written (name pointer 0)
  uint16_t size;                    // padded to 4
};

class zorClassTypeSymbol;
struct zorProcDescriptor;

// A class the module refers to (class table).
struct zorUsedClass {
  zorClassTypeSymbol *cls;
  zorUsedClass *next;
};

// A host function or class method the module calls (external-procedure
// table); its sequence number is the slot of its call-table entry.
struct zorExternalRef {
  uint16_t classId;               // module-local class id, 0 for a plain host function
  const char *name;               // the name the module calls it by (compile heap), or null
  const zorProcDescriptor *decl;
  uint16_t sequence;
  zorExternalRef *next;
};

struct zorImageBuilder {
  uint16_t moduleValueBytes = 0;
  zorModuleHeader header;

  uint8_t *pool = nullptr;          // ZOR_MAX_CONSTANT_POOL bytes, zero-filled
  uint32_t poolUsed = 0;

  zorImageProc *procs = nullptr;    // ZOR_MAX_PROCEDURES
  uint16_t procCount = 0;
  uint32_t totalCode = 0;

  zorExtDeclEntry *extDecls = nullptr;
  uint16_t extDeclCount = 0;
  zorCallDef *calls = nullptr;
  uint16_t callCount = 0;
  zorDllEntry *dllEntries = nullptr;
  uint16_t dllEntryCount = 0;
  zorGlobalEntry *globals = nullptr;
  uint16_t globalCount = 0;
  uint16_t globalWord = 0;
  zorVarEntry *moduleVars = nullptr;
  uint16_t moduleVarCount = 0;
  uint16_t moduleVarWord = 0;
  uint16_t globalNumbers = 0;       // global numbers given so far (they start at 1)
  zorImageLayout *layouts = nullptr;
  uint16_t layoutCount = 0;

  // Name pools, by their duplicate rule.
  zorNamePool *dllLibraries = nullptr;    // an existing name keeps its index
  zorNamePool *dllProcNames = nullptr;    // always added
  zorNamePool *procNames = nullptr;       // a duplicate is an error
  zorNamePool *dllEntryNames = nullptr;   // always added
  zorNamePool *globalNames = nullptr;     // always added
  zorNamePool *moduleVarNames = nullptr;  // always added
  zorNamePool *extScripts = nullptr;      // an existing name keeps its index
  zorNamePool *extDeclNames = nullptr;    // always added

  // Trailing tables: referenced classes (newest first) and external
  // references (in order of first use).
  zorUsedClass *usedClasses = nullptr;
  zorExternalRef *extRefs = nullptr;
  zorExternalRef *extRefLast = nullptr;
  uint16_t extRefCount = 0;

  char *outputName = nullptr;             // null: nothing is written
  zorFile *file = nullptr;                // the file being written
  uint8_t fileOpen = 0;
  char *tempName = nullptr;               // written here first, then moved over the output
};

// The compile object's builder, or null.
zorImageBuilder *imageOf(zorParser &P);

// Makes the builder for a compile (fatal errors on failure: 7, 64, 51).
void createImage(zorParser &P, const char *outputName, zorDataType classType);
// Closes the output file when still open (the partial file is dropped) and
// drops the builder. Registered as the image area's clean-up.
void closeImage(zorParser &P);

// The pool offset of the bytes, reusing an equal run already in the pool.
uint16_t addPoolConstant(zorParser &P, const void *bytes, uint32_t length);
// The procedure number of a new procedure name; -1 when refused (reported).
int16_t addProcName(zorParser &P, const char *name);
struct zorProcImage;
// Copies the procedure's code (the code buffer's contents) into the image.
void storeProcedure(zorParser &P, const zorProcImage &proc, const char *name);
// Records a variable in the table of its scope (global, module or a procedure number).
void recordVariable(zorParser &P, const char *name, zorDataType datatype, uint16_t flags,
                    uint16_t size, uint16_t offset, int16_t scope, uint32_t signature = 0);

// Makes the first use of a class in a compile note it (installed once a
// builder exists).
void installClassUseHook();
// Puts a class on the referenced-class list (once); its datatype's high word
// is the module-local class id the file uses.
void noteUsedClass(zorParser &P, zorClassTypeSymbol *cls);
// The same for the class an object datatype names (nothing for other types).
void noteUsedClassOfType(zorParser &P, zorDataType dt);
// Appends an external reference for a host function (cls null) or class
// method and returns its sequence number; the classes named by the
// declaration's parameter types are noted as used.
uint16_t addExternalRef(zorParser &P, zorClassTypeSymbol *cls, const char *name,
                        const zorProcDescriptor *decl);
// The registered name of a host function (cls null) or class method that
// owns the declaration; null for a default member or when none is found.
const char *registeredNameOf(zorParser &P, zorClassTypeSymbol *cls, const zorProcDescriptor *decl);
// The declaration's parameter datatypes (user types by layout number) as a
// constant-pool item; its offset.
uint16_t poolParamTypes(zorParser &P, const zorProcDescriptor *decl);
// Frees both trailing-table lists (clean-up, and after they are written).
void resetTrailingTables(zorParser &P);
// Sizes of the class table and the external-procedure table as written (0
// for an empty one). False when a size does not fit its 16-bit header field
// (reported as a compile error; nothing may be written then).
bool trailingTableSizes(zorParser &P, uint16_t *classSize, uint16_t *extProcSize);
// Writes the two tables at their places of the output.
void writeClassTable(zorParser &P, uint8_t *out);
void writeExtProcTable(zorParser &P, uint8_t *out);

// Module start of a plain module under "-Z R": the host-registered record
// types and application data types get their layouts, the registered
// constants their pool places and the registered variables their storage.
void recordRegisteredDeclarations(zorParser &P);

// Lays out and writes the module file (the module end calls it when no
// error was counted). Limits are fatal compile errors.
void writeImage(zorParser &P);

// The whole module file as it would be written, into a compile-heap block
// (for the writer and for checks); null after a reported error.
uint8_t *buildImageBytes(zorParser &P, uint32_t *size);
