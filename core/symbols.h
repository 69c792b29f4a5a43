// The named-entry family kept in symbol tables: constants, variables,
// procedures, record / dialog / application-data / class types and their
// members, DLL libraries, labels and keywords; and the instance's chain of
// scope tables.
#pragma once
#include <windows.h>
#include <stdint.h>
#include "zor_types.h"
#include "zor_variant.h"
#include "symtab.h"
#include "procdesc.h"

class zorClassTable;
class zorClassTypeSymbol;
class zorMemberSymbol;
struct zorReservedWord;

// Entry kinds.
#define ZOR_SYM_PLAIN 0
#define ZOR_SYM_PROC 1         // procedure or class member
#define ZOR_SYM_PARAM 2
#define ZOR_SYM_FUNC_RESULT 5  // a function's own name inside its body
#define ZOR_SYM_TYPE 6
#define ZOR_SYM_FIELD 7        // member of a type
#define ZOR_SYM_CONST 8
#define ZOR_SYM_VAR 9
#define ZOR_SYM_UNDEFINED 10   // placeholder of a name no one could supply

// Storage classes.
#define ZOR_SC_GLOBAL 1
#define ZOR_SC_MODULE 2
#define ZOR_SC_LOCAL 4
#define ZOR_SC_REMOVED 8       // an unregistered type or class

// Variable flags.
#define ZOR_VAR_USED 0x0001
#define ZOR_VAR_IS_ME 0x0080

// --- the common entry --------------------------------------------------------

class zorSymbol : public zorHeapObject {
public:
  // Copies the name under the memory rule; when that fails, 7 is raised and
  // the name stays null (see newSymbol).
  zorSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorSymbol() override;  // frees the name copy
  zorSymbol(const zorSymbol &) = delete;
  zorSymbol &operator=(const zorSymbol &) = delete;

  virtual void markUsed() {}
  // Forget what a compile assigned.
  virtual void resetStorage() {}
  // Drop per-compile marks.
  virtual void clearUsed() {}
  // Free an owned value at instance termination.
  virtual void releaseValue() {}
  // An entry that depends on a removed class reports itself and leaves its
  // table; the answer is 1 when a type was moved to the removed types.
  virtual int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) { return 0; }
  // Remove and delete the entry (or, for types, retire it). Returns a status.
  virtual zorStatus unregister(zorInstance *instance, zorSymbolTable *owner);

  bool isPlaceholder() const { return kind == ZOR_SYM_UNDEFINED; }

  char *name = nullptr;
  uint16_t hash = 0;
  zorSymbol *next = nullptr;
  zorDataType datatype = 0;
  uint16_t kind = ZOR_SYM_PLAIN;
  uint16_t storageClass = 0;
  zorInstance *instance = nullptr;
};

// Makes an entry: null when memory is short (7 raised) or the name could not
// be copied (the half-made entry is deleted).
template <class T, class... A>
T *newSymbol(zorInstance *instance, bool permanent, const char *name, A &&...args) {
  T *e = new (instance, permanent) T(instance, name, permanent, static_cast<A &&>(args)...);
  if (!e) {
    raiseSymbolError(instance, 7);
    return nullptr;
  }
  if (name && !e->name) {
    delete e;
    return nullptr;
  }
  return e;
}

// A placeholder (kind 10) for a name no one could supply.
zorSymbol *newPlaceholder(zorInstance *instance, bool permanent, const char *name);

// --- variables, constants, procedures -------------------------------------------

class zorVarSymbol : public zorSymbol {
public:
  zorVarSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorVarSymbol() override;  // frees the array descriptor
  void resetStorage() override { slot = -1; }
  void clearUsed() override { flags &= ~ZOR_VAR_USED; }
  int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) override;
  zorStatus unregister(zorInstance *instance, zorSymbolTable *owner) override;

  uint16_t flags = 0;
  int16_t slot = -1;           // storage slot, -1 none yet
  void *arrayDescr = nullptr;  // array-dimension descriptor (engine heap block)
};

class zorConstSymbol : public zorVarSymbol {
public:
  zorConstSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorConstSymbol() override;  // clears the value
  void releaseValue() override;

  zorVariant value;  // Empty until set
};

class zorProcSymbol : public zorVarSymbol {
public:
  zorProcSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorProcSymbol() override;  // frees every declaration
  void resetStorage() override;
  int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) override;
  zorStatus unregister(zorInstance *instance, zorSymbolTable *owner) override;

  // Pushes a declaration at the head of the list.
  void addDeclaration(zorProcDescriptor *decl) {
    decl->next = decls;
    decls = decl;
  }

  zorProcDescriptor *decls = nullptr;  // newest first
};

// --- types and their members ------------------------------------------------------

class zorRecordTypeSymbol : public zorSymbol {
public:
  // A type entry with a new type id (typeId 0 when the class-id table could
  // not grow; newTypeSymbol treats that as out of memory). datatype becomes
  // (id << 16) | typeKind.
  zorRecordTypeSymbol(zorInstance *instance, const char *name, bool permanent,
                      zorDataType typeKind = 0x2000);
  ~zorRecordTypeSymbol() override;  // deletes the members and the member table
  void resetStorage() override;
  int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) override;
  zorStatus unregister(zorInstance *instance, zorSymbolTable *owner) override;

  virtual zorSymbol *findMember(zorInstance *instance, const char *name, uint16_t hash);
  virtual zorSymbol *findMemberByName(zorInstance *instance, const char *name);
  virtual zorSymbol *findMemberHashed(const char *name, uint16_t hash);
  virtual zorSymbol *lookupMember(const char *name);
  virtual void removeMember(zorSymbol *member);
  virtual bool addMember(zorInstance *instance, zorSymbol *member);
  virtual int resizeMembers(zorInstance *instance, uint16_t count);
  virtual zorSymbol *nextMember(zorSymbol **cursor, bool first);

  // True when the type id names a type that has been unregistered.
  static bool isRemovedType(zorInstance *instance, zorDataType dt);

  zorSymbolTable members;
  uint16_t typeId = 0;
  uint16_t layoutSize = 0;         // bytes
  uint16_t layoutIndex = 0xFFFF;   // layout number in the image, 0xFFFF none yet
  uint16_t extra = 0;              // set and read by the compiler and registration
  uint16_t flags = 0;

protected:
  // Moves the entry from `from` to the removed-types table; 7 when that
  // table cannot be had.
  zorStatus retire(zorInstance *instance, zorSymbolTable *from);
  // Reports the type (with the member that made it depend on a removed
  // class) and retires it from the permanent types; 1 when it moved.
  int dropForMember(zorInstance *instance, zorRemovalReport report, zorSymbol *member);
};

// Makes a type entry: null when memory or the type id ran out (7 raised).
template <class T, class... A>
T *newTypeSymbol(zorInstance *instance, bool permanent, const char *name, A &&...args) {
  T *e = newSymbol<T>(instance, permanent, name, static_cast<A &&>(args)...);
  if (e && e->typeId == 0) {
    raiseSymbolError(instance, 7);
    delete e;
    return nullptr;
  }
  return e;
}

class zorDialogTypeSymbol : public zorRecordTypeSymbol {
public:
  // typeKind 0x2001 (user dialog) or 0x2002 (application dialog).
  zorDialogTypeSymbol(zorInstance *instance, const char *name, bool permanent,
                      zorDataType typeKind = 0x2001)
      : zorRecordTypeSymbol(instance, name, permanent, typeKind) {}
  uint16_t dialogWord = 0;  // host id, or the template variable's slot
};

class zorAdtTypeSymbol : public zorRecordTypeSymbol {
public:
  zorAdtTypeSymbol(zorInstance *instance, const char *name, bool permanent)
      : zorRecordTypeSymbol(instance, name, permanent, 0x2004) {}
  ~zorAdtTypeSymbol() override;  // frees the four support declarations
  void resetStorage() override;
  int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) override;

  uint32_t hostValue = 0;
  zorProcDescriptor *support[4] = {};
};

class zorFieldSymbol : public zorSymbol {
public:
  zorFieldSymbol(zorInstance *instance, const char *name, bool permanent)
      : zorSymbol(instance, name, permanent) {
    kind = ZOR_SYM_FIELD;
  }
  uint16_t offset = 0;  // byte offset in the record
};

class zorDialogFieldSymbol : public zorFieldSymbol {
public:
  using zorFieldSymbol::zorFieldSymbol;
  uint16_t controlWord = 0;
};

#define ZOR_ADTMEM_TYPED 0x0001  // the member has a datatype of its own

class zorAdtMemberSymbol : public zorFieldSymbol {
public:
  using zorFieldSymbol::zorFieldSymbol;
  ~zorAdtMemberSymbol() override;  // frees the declarations
  void resetStorage() override;
  void addDeclaration(zorProcDescriptor *decl) {
    decl->next = decls;
    decls = decl;
  }

  uint16_t memberFlags = 0;
  zorProcDescriptor *decls = nullptr;
};

// --- classes --------------------------------------------------------------------

// Class flags.
#define ZOR_CLASS_PERMANENT 0x0001
#define ZOR_CLASS_LATE_BOUND 0x0004
#define ZOR_CLASS_HIDDEN_TYPE 0x0008
#define ZOR_CLASS_NEW 0x0010
#define ZOR_CLASS_TYPEOF 0x0020
#define ZOR_CLASS_MAP_CONV 0x0040
#define ZOR_CLASS_COMMON_BASE_CAST 0x0080
#define ZOR_CLASS_NO_DEFAULT 0x0100
#define ZOR_CLASS_CREATE_ON_DECL 0x0200
#define ZOR_CLASS_REF_KIND 0x0400
#define ZOR_CLASS_NO_SET 0x0800

#define ZOR_RESERVED_METHODS 8

// member callback(class datatype, host class, member name or null, context):
// 1 the member exists now, 0 create a dynamic member, else none.
typedef int (ZORCALLBACK *zorMemberCallback)(zorDataType classType, void *hostClass,
                                             const char *member, zorContext *context);
// version callback(class name, host class, class datatype, compiled host
// value, context): nonzero when a module compiled against the class fits.
typedef int (ZORCALLBACK *zorVersionCallback)(const char *className, void *hostClass,
                                              zorDataType classType, uint32_t hostValue,
                                              zorContext *context);

// A member of a class: kind 1, storage class 2, a list of declarations.
class zorMemberSymbol : public zorSymbol {
public:
  zorMemberSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorMemberSymbol() override;  // frees the declarations
  // Drops the declarations made on a compile heap (dynamic ones).
  void resetStorage() override;
  void addDeclaration(zorProcDescriptor *decl) {
    decl->next = decls;
    decls = decl;
  }

  zorProcDescriptor *decls = nullptr;
};

class zorClassTypeSymbol : public zorRecordTypeSymbol {
public:
  zorClassTypeSymbol(zorInstance *instance, const char *name, bool permanent);
  ~zorClassTypeSymbol() override;  // also deletes the default member

  // First use in a compile sets the used flag; the compile notes the class
  // through the hook below.
  void markUsed() override;
  void resetStorage() override;
  int dropIfClassRemoved(zorInstance *instance, zorRemovalReport report) override;

  zorSymbol *findMember(zorInstance *instance, const char *name, uint16_t hash) override;
  zorSymbol *findMemberByName(zorInstance *instance, const char *name) override;
  void removeMember(zorSymbol *member) override;
  bool addMember(zorInstance *instance, zorSymbol *member) override;
  // The class's own table, no callback; an empty name gives the default member.
  virtual zorSymbol *findLocalMember(const char *name);

  // How a compile learns of a class's first use (installed by the compiler).
  static void (*onFirstUse)(zorInstance *instance, zorClassTypeSymbol *cls);

  uint16_t classFlags = 0;
  uint16_t useFlags = 0;   // bit 0: used by the running compile
  uint16_t refCount = 0;
  zorMemberSymbol *defaultMember = nullptr;
  uint32_t hostValue = 0;
  void *hostClass = nullptr;
  zorMemberCallback memberCallback = nullptr;
  zorVersionCallback versionCallback = nullptr;
  zorClassTypeSymbol *base = nullptr;
  zorMemberSymbol *reserved[ZOR_RESERVED_METHODS] = {};
  void *reservedAddress[ZOR_RESERVED_METHODS] = {};
};

// --- DLL libraries ------------------------------------------------------------------

class zorDllLibrarySymbol : public zorSymbol {
public:
  zorDllLibrarySymbol(zorInstance *instance, const char *name, bool permanent)
      : zorSymbol(instance, name, permanent) {}
  ~zorDllLibrarySymbol() override;  // frees the library through the DLL-free hook

  // Loads the library on first use and counts a reference; null on failure
  // (nothing counted).
  HMODULE acquire();
  // Drops a reference; the last one frees the library.
  void release();

  uint32_t refCount = 0;
  HMODULE handle = nullptr;
};

// The instance's entry for a library, created with its table when absent;
// null (7 raised) when memory is short.
zorDllLibrarySymbol *dllLibraryEntry(zorInstance *instance, const char *name);

// --- labels and keywords (used by the compiler) ------------------------------------

struct zorLabelFixup {
  zorLabelFixup *next;
  uint16_t offset;  // of a displacement word to patch
};

class zorLabelSymbol : public zorSymbol {
public:
  zorLabelSymbol(zorInstance *instance, const char *name, bool permanent)
      : zorSymbol(instance, name, permanent) {}
  ~zorLabelSymbol() override { freeFixups(); }
  void clearUsed() override { freeFixups(); }
  void freeFixups();

  uint16_t codeOffset = 0;  // 0 while undefined
  zorLabelFixup *fixups = nullptr;
};

class zorKeywordSymbol : public zorSymbol {
public:
  zorKeywordSymbol(zorInstance *instance, const char *name, bool permanent,
                   const zorReservedWord *word)
      : zorSymbol(instance, name, permanent), word(word) {}
  const zorReservedWord *word;
};

// --- the instance's scope tables -------------------------------------------------------

// Every table is created on first use; the four compile-local ones and the
// label table belong to the running compile.
struct zorScopeTables {
  zorSymbolTable *permanentNames;
  zorSymbolTable *permanentTypes;
  zorSymbolTable *moduleNames;
  zorSymbolTable *moduleTypes;
  zorSymbolTable *procedureNames;
  zorSymbolTable *procedureTypes;
  zorClassTable *classes;
  zorSymbolTable *labels;
  zorSymbolTable *dllLibraries;
  zorSymbolTable *removedTypes;
  zorVarSymbol *defaultVariable;
  zorClassTypeSymbol *defaultClass;
  // The scanner's reserved words and metacommands, entered once per
  // instance (keyword entries) and kept as long as the instance.
  zorSymbolTable *reservedWords;
  zorSymbolTable *metacommands;
};

// The instance's scope tables; created (zeroed) on first use when `create`
// is set; null when absent or out of memory.
zorScopeTables *scopeTablesOf(zorInstance *instance, bool create = true);
// The removed-types table, created on first use; null when out of memory.
zorSymbolTable *removedTypesTable(zorInstance *instance);
// Instance end: releaseValue over every entry of the six name and type
// tables (procedure types first, permanent names last) and the DLL libraries.
void releaseScopeValues(zorInstance *instance);
// Deletes the instance's own tables (permanent names and types, removed
// types, DLL libraries, keywords, class ids) and the chain itself. The compile-local
// tables are only forgotten: their memory went with the compile heap.
void deleteScopeTables(zorInstance *instance);
