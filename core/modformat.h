// The compiled module file: its records, read and written field by field
// (little-endian, no reliance on the host's struct layout), the size and
// padding rules of every section, the table limits, and the checks that a
// reader applies before trusting a file.
//
// File order: header (68 bytes); constant data; procedure table followed by
// each procedure's local-variable table and local-name list; external-
// declaration table; procedure-name list; external-script list; external-
// declaration name list; call table; DLL-entry table; load-data block (the
// end of the resident part, whose size is the script base); procedure code,
// unpadded; shared-data block; debug block; class table; external-procedure
// table. Resident offsets are u16 from the file start; file positions u32.
//
// A module file is untrusted input: every checker below returns 0 or the
// loader's refusal (ZOR_MODULE_ERR_FILE when a part lies beyond the file or
// its block, ZOR_MODULE_ERR_FORMAT when the contents are inconsistent) and
// never reads outside the bytes it is given.
//
// A loader that reads the file piece by piece checks each piece as it comes:
// readModuleHeader; checkModuleHeaderAgainstFile (with the file's size);
// checkResidentPart on the resident bytes; checkSharedData, checkDebugBlock,
// checkClassTable and checkExtProcTable on their blocks (in any order after
// the resident part and before anything in them is used); then
// checkCrossReferences; and checkProcCode on each procedure's code when it
// is read. checkModuleFile does all of it for a file held in memory.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "zor_types.h"

// ---- constants and limits ---------------------------------------------------------

constexpr uint8_t ZOR_MODULE_FORMAT_BYTE = 3;
constexpr uint16_t ZOR_MODULE_MAGIC = 0xFEED;
constexpr uint16_t ZOR_MODULE_VERSION = 0x0413;
constexpr size_t ZOR_MODULE_HEADER_SIZE = 68;
// Run-time fields the loader keeps between the header and the resident image;
// the writer keeps the script base low enough for them.
constexpr size_t ZOR_MODULE_RUNTIME_FIELDS = 172;
// A reader refuses a script base of this or more.
constexpr uint32_t ZOR_MODULE_SCRIPT_BASE_LIMIT = 65364;

constexpr zorStatus ZOR_MODULE_ERR_FILE = -1012;         // part of the file missing or short
constexpr zorStatus ZOR_MODULE_ERR_FORMAT = -1013;       // not a module of this format / damaged
constexpr zorStatus ZOR_MODULE_ERR_SCRIPT_BASE = -2157;  // "Script base is greater than 64k"

constexpr unsigned ZOR_MAX_PROCEDURES = 512;
constexpr unsigned ZOR_MAX_EXTERNAL_DECLS = 512;
constexpr unsigned ZOR_MAX_EXTERNAL_SCRIPTS = 1024;
constexpr unsigned ZOR_MAX_CALL_ENTRIES = 2560;
constexpr unsigned ZOR_MAX_DLL_ENTRIES = 2560;
constexpr unsigned ZOR_MAX_DLL_LIBRARIES = 128;
constexpr unsigned ZOR_MAX_GLOBALS = 1024;
constexpr unsigned ZOR_MAX_MODULE_VARS = 1024;
constexpr unsigned ZOR_MAX_LOCALS = 1024;
constexpr unsigned ZOR_MAX_LAYOUTS = 512;
constexpr unsigned ZOR_MAX_CONSTANT_POOL = 20480;

// Procedure scope flags.
constexpr uint16_t ZOR_PROC_PRIVATE = 1;
constexpr uint16_t ZOR_PROC_STATIC = 2;

// Call-table flags: binding in bits 0-2, then the result and declaration bits.
constexpr uint32_t ZOR_CALL_BINDING_MASK = 7;
constexpr uint32_t ZOR_CALL_DLL = 0;            // slot: DLL-entry index
constexpr uint32_t ZOR_CALL_HOST = 1;           // slot: external-procedure number
constexpr uint32_t ZOR_CALL_METHOD_NUMBER = 2;  // slot: method number (vtable slot)
constexpr uint32_t ZOR_CALL_KIND252 = 3;        // slot: the entry's number
constexpr uint32_t ZOR_CALL_AUTOMATION = 4;     // slot: pool offset of the parameter types
constexpr uint32_t ZOR_CALL_RESULT_OBJECT = 8;  // result low word is a module-local class id
constexpr uint32_t ZOR_CALL_DECL_FLAG20 = 0x10;
constexpr uint32_t ZOR_CALL_DECL_FLAG4 = 0x20;

// DLL-entry flags.
constexpr uint16_t ZOR_DLL_BY_ORDINAL = 1;

// Variable flags (variable tables) and field flags (layouts).
constexpr uint16_t ZOR_VF_STRING_VARIANT = 0x12;
constexpr uint16_t ZOR_VF_ARRAY = 0x13;
constexpr uint16_t ZOR_VF_DIALOG = 0x02;
constexpr uint16_t ZOR_VF_OBJECT = 0xC1;
constexpr uint16_t ZOR_VF_OBJECT_DECREF = 0x02;
constexpr uint16_t ZOR_VF_OBJECT_CLASSFLAG = 0x400;
constexpr uint16_t ZOR_VF_NOT_STATIC = 0x04;
constexpr uint16_t ZOR_VF_CONSTANT = 0x20;
constexpr uint16_t ZOR_VF_ENTRY100 = 0x100;
constexpr uint16_t ZOR_FF_OBJECT = 0x93;
constexpr uint16_t ZOR_FF_NESTED_ADT = 8;

// Layout kinds and record-layout flags.
constexpr uint8_t ZOR_LAYOUT_RECORD = 0;
constexpr uint8_t ZOR_LAYOUT_ARRAY = 1;
constexpr uint8_t ZOR_LAYOUT_ADT = 2;
constexpr uint16_t ZOR_LAYOUT_USER_DIALOG = 4;
constexpr uint16_t ZOR_LAYOUT_APP_DIALOG = 2;

// ---- size and padding rules ---------------------------------------------------------

constexpr size_t zorPad4(size_t n) { return (n + 3) & ~(size_t)3; }
// Counted table: u16 count, u16 word, then the entries.
constexpr size_t zorCountedTableSize(size_t count, size_t entrySize) { return 4 + count * entrySize; }
// Layout table: count, 0, one u32 offset per layout, zeros up to 28*count - 20.
constexpr size_t zorLayoutTableSize(size_t count) { return count ? 28 * count - 20 : 0; }
// Procedure-information area: one u32 offset per procedure, zeros up to 8*count - 4.
constexpr size_t zorProcInfoAreaSize(size_t count) { return count ? 8 * count - 4 : 0; }
// Procedure-information record: head, parameter types, parameter-name list
// (a list without names is still its single NUL), padded to 4.
constexpr size_t zorProcInfoRecordSize(size_t params, size_t nameListSize) {
    return zorPad4(8 + 4 * params + nameListSize);
}
constexpr size_t ZOR_RECORD_LAYOUT_HEAD = 20;
constexpr size_t ZOR_ADT_LAYOUT_HEAD = 28;
constexpr size_t ZOR_LAYOUT_FIELD_SIZE = 8;
// Kind 0 and kind 2 layouts: head, fields, names (fields, type, empty name).
constexpr size_t zorRecordLayoutSize(size_t head, size_t fields, size_t nameListSize) {
    return head + fields * ZOR_LAYOUT_FIELD_SIZE + nameListSize;
}
constexpr size_t zorArrayLayoutSize(size_t dims) { return 12 + 4 * dims; }
// Class table: u16 highest id, entries {name NUL, u16 id, u32 value}, NUL.
constexpr size_t zorClassEntrySize(size_t nameLen) { return nameLen + 7; }
// External-procedure table: u16 count+1, entries {name NUL, u16 class, u16 size, bytes}.
constexpr size_t zorExtProcEntrySize(size_t nameLen, size_t descrSize) { return nameLen + 5 + descrSize; }

// Packed name lists: each name ended by NUL, then one more NUL. The list size
// is 1 + sum(len + 1); in the file a list is padded with zeros to 4.
size_t zorNameListSize(const char *const *names, unsigned count);
// Writes the list and its padding; returns the padded size (out may be null).
size_t zorWriteNameList(uint8_t *out, const char *const *names, unsigned count);
// Checks that a list ends within `avail` bytes; gives its size (unpadded) and
// name count. ZOR_MODULE_ERR_FORMAT when unterminated.
zorStatus zorCheckNameList(const uint8_t *p, size_t avail, size_t *size, unsigned *count);
// The index-th name of a checked list, or null.
const char *zorNameListEntry(const uint8_t *list, unsigned index);

// ---- records -------------------------------------------------------------------------
// Each record has SIZE (its bytes in the file) and a reader/writer pair,
// readRecord(p, r) / writeRecord(p, r), over exactly SIZE bytes at p.

struct zorModuleHeader {
    static constexpr size_t SIZE = 68;
    uint8_t format = ZOR_MODULE_FORMAT_BYTE;
    uint32_t sharedPos = 0;       // file position of the shared-data block
    uint32_t debugPos = 0;        // file position of the debug block
    uint32_t classPos = 0;        // file position of the class table, 0 when none
    uint32_t extProcPos = 0;      // file position of the external-procedure table, 0 when none
    uint16_t magic = ZOR_MODULE_MAGIC;
    uint16_t version = ZOR_MODULE_VERSION;
    uint16_t scriptBase = 0;      // resident offset where the procedure code starts
    uint16_t constOffset = 0;
    uint16_t constSize = 0;       // before padding
    uint16_t dataSize = 0;        // 8 * descriptorCount + module value bytes
    uint16_t descriptorCount = 0;
    uint16_t procTable = 0;
    uint16_t procNames = 0;
    uint16_t extDeclTable = 0;
    uint16_t extScripts = 0;
    uint16_t extDeclNames = 0;
    uint16_t callTable = 0;
    uint16_t dllEntryTable = 0;
    uint16_t loadDataSize = 0;
    uint16_t loadDataOffset = 0;  // always present
    uint16_t sharedSize = 0;
    uint16_t debugSize = 0;
    uint16_t classSize = 0;
    uint16_t extProcSize = 0;
    uint16_t classTypeId = 0;     // module-local class id of a class module, 0 for a plain one
};

// Counted-table head.
struct zorTableHead {
    static constexpr size_t SIZE = 4;
    uint16_t count = 0;
    uint16_t word = 0;  // 0, or the OR of the entries' flags for variable tables
};

struct zorProcEntry {
    static constexpr size_t SIZE = 28;
    uint32_t codePos = 0;      // file position of the code
    uint32_t signature = 0;    // declaration signature (prefix byte 0x40)
    int32_t hasLocals = 0;     // -1 when a local-variable table follows, else 0
    uint32_t localNames = 0;   // 0 in the file
    uint16_t firstLine = 0;
    uint16_t endLine = 0;
    uint16_t codeSize = 0;
    uint16_t scopeFlags = 0;   // ZOR_PROC_PRIVATE, ZOR_PROC_STATIC
};

// Entry of a local-variable and of the module-variable table.
struct zorVarEntry {
    static constexpr size_t SIZE = 8;
    uint32_t datatype = 0;
    uint16_t offset = 0;       // frame or module-data offset; pool offset of a constant
    uint16_t flags = 0;
};

struct zorExtDeclEntry {
    static constexpr size_t SIZE = 8;
    uint32_t signature = 0;
    uint16_t scriptIndex = 0;  // index in the external-script list
};

// The 24-byte external-procedure record the call instructions index.
struct zorCallDef {
    static constexpr size_t SIZE = 24;
    uint32_t dispatchId = 0;
    uint16_t resultType = 0;   // low word, or the result's class id with ZOR_CALL_RESULT_OBJECT
    uint16_t slot = 0;         // meaning by binding, see ZOR_CALL_*
    uint32_t callConv = 0;
    uint32_t invokeFlags = 0;
    uint32_t flags = 0;
    uint32_t interfaceType = 0;
};

struct zorDllEntry {
    static constexpr size_t SIZE = 8;
    uint16_t library = 0;        // index in the DLL-library list
    uint16_t flags = 0;          // ZOR_DLL_BY_ORDINAL
    uint16_t ordinalOrName = 0;  // ordinal, or index in the DLL-entry-name list
    // Offset 2 is reserved (0); the loader stores the bound address at offset 4.
};
constexpr size_t ZOR_DLL_ENTRY_ADDRESS_OFFSET = 4;

struct zorGlobalEntry {
    static constexpr size_t SIZE = 16;
    uint32_t datatype = 0;
    uint16_t slot = 0;         // global slot, or the pool offset of a constant
    uint16_t flags = 0;
    uint32_t signature = 0;    // type signature, or value signature of a constant
    uint16_t size = 0;         // storage size of the value
};

struct zorLoadDataHeader {
    static constexpr size_t SIZE = 8;
    uint16_t dllLibraries = 0;  // offsets from the block start, 0 when absent
    uint16_t dllEntryNames = 0;
    uint16_t globalTable = 0;
    uint16_t globalNames = 0;
};

struct zorSharedDataHeader {
    static constexpr size_t SIZE = 12;
    uint16_t moduleVars = 0;      // 12 when present
    uint16_t moduleVarNames = 0;
    uint16_t procInfo = 0;
    uint16_t layouts = 0;
};

struct zorDebugHeader {
    static constexpr size_t SIZE = 4;
    uint16_t dllProcNames = 0;    // 4 or 0
};

// Head of a kind-0 (record) layout.
struct zorRecordLayoutHead {
    static constexpr size_t SIZE = 20;
    uint16_t size = 0;           // whole layout in bytes
    uint32_t signature = 0;      // record signature (prefix byte 0x20)
    uint16_t dataSize = 0;
    uint16_t fieldCount = 0;
    uint16_t flags = 0;          // ZOR_LAYOUT_USER_DIALOG, ZOR_LAYOUT_APP_DIALOG, bit 0
};

// Head of a kind-2 (application data type) layout.
struct zorAdtLayoutHead {
    static constexpr size_t SIZE = 28;
    uint16_t size = 0;
    uint32_t hostValue = 0;      // low 16 bits of the host's value
    uint32_t signature = 0;      // external signature (prefix byte 0x21)
    uint16_t supportSlots[4] = {0, 0, 0, 0};
    uint16_t fieldCount = 0;
};

struct zorLayoutField {
    static constexpr size_t SIZE = 8;
    uint32_t datatype = 0;
    uint16_t offset = 0;
    uint16_t flags = 0;
};

// Kind-1 (array) layout without its per-dimension words.
struct zorArrayLayoutHead {
    static constexpr size_t SIZE = 12;
    uint16_t size = 0;           // 12 + 4 * dims
    uint32_t elementType = 0;
    uint8_t dims = 0;            // 0 when the datatype carries flag 0x400
    uint16_t descriptorWord = 0;
};

// Head of a procedure-information record.
struct zorProcInfoHead {
    static constexpr size_t SIZE = 8;
    uint16_t paramCountPlusOne = 1;
    uint32_t resultType = 0;
};

void readRecord(const uint8_t *p, zorModuleHeader &r);
void writeRecord(uint8_t *p, const zorModuleHeader &r);
void readRecord(const uint8_t *p, zorTableHead &r);
void writeRecord(uint8_t *p, const zorTableHead &r);
void readRecord(const uint8_t *p, zorProcEntry &r);
void writeRecord(uint8_t *p, const zorProcEntry &r);
void readRecord(const uint8_t *p, zorVarEntry &r);
void writeRecord(uint8_t *p, const zorVarEntry &r);
void readRecord(const uint8_t *p, zorExtDeclEntry &r);
void writeRecord(uint8_t *p, const zorExtDeclEntry &r);
void readRecord(const uint8_t *p, zorCallDef &r);
void writeRecord(uint8_t *p, const zorCallDef &r);
void readRecord(const uint8_t *p, zorDllEntry &r);
void writeRecord(uint8_t *p, const zorDllEntry &r);
void readRecord(const uint8_t *p, zorGlobalEntry &r);
void writeRecord(uint8_t *p, const zorGlobalEntry &r);
void readRecord(const uint8_t *p, zorLoadDataHeader &r);
void writeRecord(uint8_t *p, const zorLoadDataHeader &r);
void readRecord(const uint8_t *p, zorSharedDataHeader &r);
void writeRecord(uint8_t *p, const zorSharedDataHeader &r);
void readRecord(const uint8_t *p, zorDebugHeader &r);
void writeRecord(uint8_t *p, const zorDebugHeader &r);
void readRecord(const uint8_t *p, zorRecordLayoutHead &r);
void writeRecord(uint8_t *p, const zorRecordLayoutHead &r);
void readRecord(const uint8_t *p, zorAdtLayoutHead &r);
void writeRecord(uint8_t *p, const zorAdtLayoutHead &r);
void readRecord(const uint8_t *p, zorLayoutField &r);
void writeRecord(uint8_t *p, const zorLayoutField &r);
void readRecord(const uint8_t *p, zorArrayLayoutHead &r);
void writeRecord(uint8_t *p, const zorArrayLayoutHead &r);
void readRecord(const uint8_t *p, zorProcInfoHead &r);
void writeRecord(uint8_t *p, const zorProcInfoHead &r);

// ---- checks -----------------------------------------------------------------------------

// The header from the first n bytes of a file: ZOR_MODULE_ERR_FILE when short,
// ZOR_MODULE_ERR_FORMAT for another magic or version (or a script base that
// cannot even hold the header), ZOR_MODULE_ERR_SCRIPT_BASE at or above the limit.
zorStatus readModuleHeader(const uint8_t *p, size_t n, zorModuleHeader &h);

// The header's blocks against the file's size (positions, sizes, the code
// area between the script base and the shared-data block).
zorStatus checkModuleHeaderAgainstFile(const zorModuleHeader &h, uint32_t fileSize);

// Counts and places gathered by the checkers for the later cross-checks.
struct zorModuleFacts {
    uint32_t fileSize = 0;        // 0 when unknown (code positions then unchecked against it)
    uint16_t procCount = 0;
    uint16_t extDeclCount = 0;
    uint16_t extScriptCount = 0;
    uint16_t callCount = 0;
    uint16_t dllEntryCount = 0;
    uint16_t dllLibraryCount = 0;
    uint16_t dllEntryNameCount = 0;
    uint16_t globalCount = 0;
    uint16_t moduleVarCount = 0;
    uint16_t layoutCount = 0;
    uint16_t highestClassId = 0;
    uint16_t extProcCount = 0;
    uint16_t extProcMaxClassId = 0;
    uint16_t debugDllNameCount = 0;
    bool residentChecked = false;
    bool sharedChecked = false;
    bool debugChecked = false;
    bool classTableChecked = false;
    bool extProcChecked = false;
};

// Where one procedure's local-variable table and local-name list lie
// (resident offsets; both 0 for a procedure without locals).
struct zorLocalTableRef {
    uint16_t table = 0;
    uint16_t names = 0;
};

// Walks the local tables after the procedure table, checking each against
// `size` (the resident bytes at `resident`, offsets from the file start).
// out, when given, receives procCount entries.
zorStatus locateLocalTables(const zorModuleHeader &h, const uint8_t *resident, size_t size,
                            zorLocalTableRef *out);

// The resident part: resident[X] is resident offset X for X < size, size being
// the script base (the header at 0..67 is not read again).
zorStatus checkResidentPart(const zorModuleHeader &h, const uint8_t *resident, size_t size,
                            zorModuleFacts &facts);
// The shared-data block (size = header offset 56). Needs the resident facts.
zorStatus checkSharedData(const zorModuleHeader &h, const uint8_t *block, size_t size,
                          zorModuleFacts &facts);
// The debug block (size = header offset 58).
zorStatus checkDebugBlock(const uint8_t *block, size_t size, zorModuleFacts &facts);
// The class table (size = header offset 60; nothing to check when 0).
zorStatus checkClassTable(const uint8_t *table, size_t size, zorModuleFacts &facts);
// The external-procedure table (size = header offset 62; nothing when 0).
zorStatus checkExtProcTable(const uint8_t *table, size_t size, zorModuleFacts &facts);
// Indexes that reach from one part into another: call-table slots and class
// ids, datatypes naming layouts, the debug block's names per DLL entry, the
// class module's own class id. Run after the parts above.
zorStatus checkCrossReferences(const zorModuleHeader &h, const uint8_t *resident, size_t size,
                               const zorModuleFacts &facts);
// One procedure's code steps instruction by instruction to exactly its end.
zorStatus checkProcCode(const uint8_t *code, size_t size);

// Every check above over a whole module file held in memory.
zorStatus checkModuleFile(const uint8_t *file, size_t size);
