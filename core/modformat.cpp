// Records of the compiled module file, read and written field by field, and
// the checks that keep a reader inside the bytes of an untrusted file.
#include "modformat.h"
#include <string.h>
#include "../vm/opcodes.h"

namespace {

// Converts module records between structs and bytes at fixed offsets, and checks a module block by
// block before its offsets are followed. checkModuleFile shows the order: header, resident part,
// shared data, debug block, class table, external procedures, cross references and finally code.
// The checks share a zorModuleFacts, where each block leaves its counts and a flag saying it
// passed. Shared data needs the resident part checked first, and the cross references need all
// five flags.
inline uint16_t rd16(const uint8_t *p) { return zorReadU16(p); }
inline uint32_t rd32(const uint8_t *p) { return zorReadU32(p); }
inline void wr16(uint8_t *p, uint16_t v) { zorWriteU16(p, v); }
inline void wr32(uint8_t *p, uint32_t v) { zorWriteU32(p, v); }

// [off, off + len) inside [lo, size): computed in 64 bits so that no sum wraps.
inline bool within(uint64_t off, uint64_t len, uint64_t lo, uint64_t size) {
    // off <= size must be tested before size - off is formed, because the unsigned difference
    // would otherwise wrap. With size 100, offset 90 accepts a length of 10 and refuses 20; offset
    // 100 accepts only length 0.
    return off >= lo && off <= size && len <= size - off;
}

// BAD reports contents that contradict the format or each other. SHORT reports bytes that are not
// there: a block that runs past the end of the file or whose size differs from the header's.
constexpr zorStatus BAD = ZOR_MODULE_ERR_FORMAT;
constexpr zorStatus SHORT = ZOR_MODULE_ERR_FILE;

// A name list at block offset `off` (0: absent), inside [lo, size) of `base`.
// Gives its name count; `want` (when >= 0) is the count it must have.
zorStatus checkListAt(const uint8_t *base, size_t lo, size_t size, uint16_t off, unsigned *count,
                      long want = -1, unsigned max = 0xFFFF) {
    *count = 0;
    // Offset 0 leaves the count at 0, so an absent list still fails when names are wanted: a
    // module with 3 procedures and no procedure names is refused.
    if (off) {
        if (off < lo || off >= size) return BAD;
        size_t len;
        if (zorCheckNameList(base + off, size - off, &len, count)) return BAD;
    }
    if (want >= 0 && *count != (unsigned)want) return BAD;
    if (*count > max) return BAD;
    return 0;
}

// A counted table at `off` inside [lo, size); gives its head.
zorStatus checkTableAt(const uint8_t *base, size_t lo, size_t size, uint16_t off, size_t entrySize,
                       unsigned max, zorTableHead &head) {
    // An absent table gives a zeroed head, so callers can loop up to head.count without a separate
    // test.
    head = {};
    if (!off) return 0;
    // Two range checks are needed: the head must be inside before its count can be read, and only
    // that count tells how long the whole table is.
    if (!within(off, zorTableHead::SIZE, lo, size)) return BAD;
    readRecord(base + off, head);
    if (head.count > max) return BAD;
    if (!within(off, zorCountedTableSize(head.count, entrySize), lo, size)) return BAD;
    return 0;
}

// Datatypes that name a layout by their high word: user record kinds (not the
// object kinds, whose high word is a class id, nor dialog values), and, in
// the variable tables, arrays (their array layout).
bool layoutOfDatatype(uint32_t dt, bool arraysToo, uint16_t &layout) {
    // layout is written even when the answer is false and means something only on true. Arrays are
    // tested first, because with arraysToo their high word is a layout number whatever their kind.
    layout = (uint16_t)(dt >> 16);
    if (arraysToo && (dt & 0x4000)) return true;
    uint32_t kind = dt & 0x22FF;
    if (!(kind & 0x2000)) return false;
    return kind != 0x2003 && kind != 0x2005 && kind != 0x2008 && kind != 0x2201;
}

// A datatype that names no layout passes. One that does must stay below the count: 0x00032004
// names layout 3 and so needs at least 4 layouts.
inline bool layoutRefOk(uint32_t dt, bool arraysToo, unsigned layoutCount) {
    uint16_t n;
    return !layoutOfDatatype(dt, arraysToo, n) || n < layoutCount;
}

} // namespace

// ---- name lists --------------------------------------------------------------------------

size_t zorNameListSize(const char *const *names, unsigned count) {
    // The 1 is for the zero that closes the list. "ab" and "c" take 1 + 3 + 2 = 6 bytes, before
    // zorWriteNameList pads the size.
    size_t n = 1;
    for (unsigned i = 0; i < count; ++i) n += strlen(names[i]) + 1;
    return n;
}

// Call it with a null out to learn the padded size, then again with a buffer of that size. Names
// must not be empty: an empty one puts down a lone zero, which readers take for the end of the
// list.
size_t zorWriteNameList(uint8_t *out, const char *const *names, unsigned count) {
    size_t size = zorNameListSize(names, count), padded = zorPad4(size);
    if (out) {
        size_t at = 0;
        for (unsigned i = 0; i < count; ++i) {
            size_t len = strlen(names[i]);
            memcpy(out + at, names[i], len + 1);
            at += len + 1;
        }
        // At this point only the closing zero is still missing, so this clears at least one byte,
        // and the padding with it.
        memset(out + at, 0, padded - at);
    }
    return padded;
}

// Walks from name to name and succeeds only on reaching the empty name that closes the list. The
// size given back excludes padding, and both outputs stay untouched on failure. A single zero byte
// is a valid list of size 1 with no names.
zorStatus zorCheckNameList(const uint8_t *p, size_t avail, size_t *size, unsigned *count) {
    size_t at = 0;
    unsigned n = 0;
    if (!p) return BAD;
    for (;;) {
        // Catches a list whose last name ends exactly at the limit, with no room left for the
        // closing zero.
        if (at >= avail) return BAD;
        if (p[at] == 0) break;
        const void *nul = memchr(p + at, 0, avail - at);
        if (!nul) return BAD;
        at = (size_t)((const uint8_t *)nul - p) + 1;
        ++n;
    }
    if (size) *size = at + 1;
    if (count) *count = n;
    return 0;
}

// There is no length to stop at, so the list must have passed zorCheckNameList. An index at or
// past the name count gives null.
const char *zorNameListEntry(const uint8_t *list, unsigned index) {
    if (!list) return nullptr;
    const char *p = (const char *)list;
    for (; *p; p += strlen(p) + 1)
        if (index-- == 0) return p;
    return nullptr;
}

// ---- records --------------------------------------------------------------------------

void readRecord(const uint8_t *p, zorModuleHeader &r) {
    r.format = p[0];
    r.sharedPos = rd32(p + 8);
    r.debugPos = rd32(p + 12);
    r.classPos = rd32(p + 16);
    r.extProcPos = rd32(p + 20);
    r.magic = rd16(p + 24);
    r.version = rd16(p + 26);
    r.scriptBase = rd16(p + 28);
    r.constOffset = rd16(p + 30);
    r.constSize = rd16(p + 32);
    r.dataSize = rd16(p + 34);
    r.descriptorCount = rd16(p + 36);
    r.procTable = rd16(p + 38);
    r.procNames = rd16(p + 40);
    r.extDeclTable = rd16(p + 42);
    r.extScripts = rd16(p + 44);
    r.extDeclNames = rd16(p + 46);
    r.callTable = rd16(p + 48);
    r.dllEntryTable = rd16(p + 50);
    r.loadDataSize = rd16(p + 52);
    r.loadDataOffset = rd16(p + 54);
    r.sharedSize = rd16(p + 56);
    r.debugSize = rd16(p + 58);
    r.classSize = rd16(p + 60);
    r.extProcSize = rd16(p + 62);
    r.classTypeId = rd16(p + 64);
}

// The offsets here and in the reader above must change together, since nothing else ties the two.
void writeRecord(uint8_t *p, const zorModuleHeader &r) {
    memset(p, 0, zorModuleHeader::SIZE);  // reserved bytes 1-7 and 66-67
    p[0] = r.format;
    wr32(p + 8, r.sharedPos);
    wr32(p + 12, r.debugPos);
    wr32(p + 16, r.classPos);
    wr32(p + 20, r.extProcPos);
    wr16(p + 24, r.magic);
    wr16(p + 26, r.version);
    wr16(p + 28, r.scriptBase);
    wr16(p + 30, r.constOffset);
    wr16(p + 32, r.constSize);
    wr16(p + 34, r.dataSize);
    wr16(p + 36, r.descriptorCount);
    wr16(p + 38, r.procTable);
    wr16(p + 40, r.procNames);
    wr16(p + 42, r.extDeclTable);
    wr16(p + 44, r.extScripts);
    wr16(p + 46, r.extDeclNames);
    wr16(p + 48, r.callTable);
    wr16(p + 50, r.dllEntryTable);
    wr16(p + 52, r.loadDataSize);
    wr16(p + 54, r.loadDataOffset);
    wr16(p + 56, r.sharedSize);
    wr16(p + 58, r.debugSize);
    wr16(p + 60, r.classSize);
    wr16(p + 62, r.extProcSize);
    wr16(p + 64, r.classTypeId);
}

void readRecord(const uint8_t *p, zorTableHead &r) {
    r.count = rd16(p);
    r.word = rd16(p + 2);
}
void writeRecord(uint8_t *p, const zorTableHead &r) {
    wr16(p, r.count);
    wr16(p + 2, r.word);
}

void readRecord(const uint8_t *p, zorProcEntry &r) {
    r.codePos = rd32(p);
    r.signature = rd32(p + 4);
    // Read as signed because locateLocalTables compares it with -1, the mark of a procedure that
    // has locals.
    r.hasLocals = (int32_t)rd32(p + 8);
    r.localNames = rd32(p + 12);
    r.firstLine = rd16(p + 18);
    r.endLine = rd16(p + 20);
    r.codeSize = rd16(p + 22);
    r.scopeFlags = rd16(p + 24);
}
void writeRecord(uint8_t *p, const zorProcEntry &r) {
    wr32(p, r.codePos);
    wr32(p + 4, r.signature);
    wr32(p + 8, (uint32_t)r.hasLocals);
    wr32(p + 12, r.localNames);
    // The reader skips the words at 16 and 26. Writing zeros keeps leftover buffer contents out of
    // the file.
    wr16(p + 16, 0);
    wr16(p + 18, r.firstLine);
    wr16(p + 20, r.endLine);
    wr16(p + 22, r.codeSize);
    wr16(p + 24, r.scopeFlags);
    wr16(p + 26, 0);
}

void readRecord(const uint8_t *p, zorVarEntry &r) {
    r.datatype = rd32(p);
    r.offset = rd16(p + 4);
    r.flags = rd16(p + 6);
}
void writeRecord(uint8_t *p, const zorVarEntry &r) {
    wr32(p, r.datatype);
    wr16(p + 4, r.offset);
    wr16(p + 6, r.flags);
}

void readRecord(const uint8_t *p, zorExtDeclEntry &r) {
    r.signature = rd32(p);
    r.scriptIndex = rd16(p + 4);
}
void writeRecord(uint8_t *p, const zorExtDeclEntry &r) {
    wr32(p, r.signature);
    wr16(p + 4, r.scriptIndex);
    wr16(p + 6, 0);
}

void readRecord(const uint8_t *p, zorCallDef &r) {
    r.dispatchId = rd32(p);
    r.resultType = rd16(p + 4);
    r.slot = rd16(p + 6);
    r.callConv = rd32(p + 8);
    r.invokeFlags = rd32(p + 12);
    r.flags = rd32(p + 16);
    r.interfaceType = rd32(p + 20);
}
void writeRecord(uint8_t *p, const zorCallDef &r) {
    wr32(p, r.dispatchId);
    wr16(p + 4, r.resultType);
    wr16(p + 6, r.slot);
    wr32(p + 8, r.callConv);
    wr32(p + 12, r.invokeFlags);
    wr32(p + 16, r.flags);
    wr32(p + 20, r.interfaceType);
}

void readRecord(const uint8_t *p, zorDllEntry &r) {
    r.library = rd16(p);
    r.flags = rd16(p + 4);
    r.ordinalOrName = rd16(p + 6);
}
void writeRecord(uint8_t *p, const zorDllEntry &r) {
    wr16(p, r.library);
    wr16(p + 2, 0);
    wr16(p + 4, r.flags);
    wr16(p + 6, r.ordinalOrName);
}

void readRecord(const uint8_t *p, zorGlobalEntry &r) {
    r.datatype = rd32(p);
    r.slot = rd16(p + 4);
    r.flags = rd16(p + 6);
    r.signature = rd32(p + 8);
    r.size = rd16(p + 12);
}
void writeRecord(uint8_t *p, const zorGlobalEntry &r) {
    wr32(p, r.datatype);
    wr16(p + 4, r.slot);
    wr16(p + 6, r.flags);
    wr32(p + 8, r.signature);
    wr16(p + 12, r.size);
    wr16(p + 14, 0);
}

void readRecord(const uint8_t *p, zorLoadDataHeader &r) {
    r.dllLibraries = rd16(p);
    r.dllEntryNames = rd16(p + 2);
    r.globalTable = rd16(p + 4);
    r.globalNames = rd16(p + 6);
}
void writeRecord(uint8_t *p, const zorLoadDataHeader &r) {
    wr16(p, r.dllLibraries);
    wr16(p + 2, r.dllEntryNames);
    wr16(p + 4, r.globalTable);
    wr16(p + 6, r.globalNames);
}

void readRecord(const uint8_t *p, zorSharedDataHeader &r) {
    r.moduleVars = rd16(p);
    r.moduleVarNames = rd16(p + 2);
    r.procInfo = rd16(p + 8);
    r.layouts = rd16(p + 10);
}
void writeRecord(uint8_t *p, const zorSharedDataHeader &r) {
    wr16(p, r.moduleVars);
    wr16(p + 2, r.moduleVarNames);
    wr16(p + 4, 0);
    wr16(p + 6, 0);
    wr16(p + 8, r.procInfo);
    wr16(p + 10, r.layouts);
}

void readRecord(const uint8_t *p, zorDebugHeader &r) { r.dllProcNames = rd16(p + 2); }
void writeRecord(uint8_t *p, const zorDebugHeader &r) {
    wr16(p, 0);
    wr16(p + 2, r.dllProcNames);
}

// The kind in byte 0 is not read here: checkSharedData looks at it first to choose which reader
// applies.
void readRecord(const uint8_t *p, zorRecordLayoutHead &r) {
    r.size = rd16(p + 2);
    r.signature = rd32(p + 8);
    r.dataSize = rd16(p + 12);
    r.fieldCount = rd16(p + 14);
    r.flags = rd16(p + 16);
}
void writeRecord(uint8_t *p, const zorRecordLayoutHead &r) {
    p[0] = ZOR_LAYOUT_RECORD;
    p[1] = 0;
    wr16(p + 2, r.size);
    wr32(p + 4, 0);  // name pointer at run time
    wr32(p + 8, r.signature);
    wr16(p + 12, r.dataSize);
    wr16(p + 14, r.fieldCount);
    wr16(p + 16, r.flags);
    wr16(p + 18, 0);
}

void readRecord(const uint8_t *p, zorAdtLayoutHead &r) {
    r.size = rd16(p + 2);
    r.hostValue = rd32(p + 8);
    r.signature = rd32(p + 12);
    // The four slots lie at offsets 16, 18, 20 and 22, just before the field count at 24.
    for (int i = 0; i < 4; ++i) r.supportSlots[i] = rd16(p + 16 + 2 * i);
    r.fieldCount = rd16(p + 24);
}
void writeRecord(uint8_t *p, const zorAdtLayoutHead &r) {
    p[0] = ZOR_LAYOUT_ADT;
    p[1] = 0;
    wr16(p + 2, r.size);
    wr32(p + 4, 0);  // name pointer at run time
    // Only the low half is stored, while the reader takes all 32 bits: 0x00015678 is written as
    // 0x00005678.
    wr32(p + 8, r.hostValue & 0xFFFF);
    wr32(p + 12, r.signature);
    for (int i = 0; i < 4; ++i) wr16(p + 16 + 2 * i, r.supportSlots[i]);
    wr16(p + 24, r.fieldCount);
    wr16(p + 26, 0);
}

void readRecord(const uint8_t *p, zorLayoutField &r) {
    r.datatype = rd32(p);
    r.offset = rd16(p + 4);
    r.flags = rd16(p + 6);
}
void writeRecord(uint8_t *p, const zorLayoutField &r) {
    wr32(p, r.datatype);
    wr16(p + 4, r.offset);
    wr16(p + 6, r.flags);
}

void readRecord(const uint8_t *p, zorArrayLayoutHead &r) {
    r.size = rd16(p + 2);
    r.elementType = rd32(p + 4);
    r.dims = p[8];
    r.descriptorWord = rd16(p + 10);
}
void writeRecord(uint8_t *p, const zorArrayLayoutHead &r) {
    p[0] = ZOR_LAYOUT_ARRAY;
    p[1] = 0;
    wr16(p + 2, r.size);
    wr32(p + 4, r.elementType);
    p[8] = r.dims;
    p[9] = 0;
    wr16(p + 10, r.descriptorWord);
}

void readRecord(const uint8_t *p, zorProcInfoHead &r) {
    // The count is stored plus one, so a procedure without parameters has 1 here, and
    // checkSharedData refuses 0.
    r.paramCountPlusOne = rd16(p);
    r.resultType = rd32(p + 4);
}
void writeRecord(uint8_t *p, const zorProcInfoHead &r) {
    wr16(p, r.paramCountPlusOne);
    wr16(p + 2, 0);
    wr32(p + 4, r.resultType);
}

// ---- header -------------------------------------------------------------------------------

zorStatus readModuleHeader(const uint8_t *p, size_t n, zorModuleHeader &h) {
    // This is the only test that guards the bytes of the header. h is filled before its values are
    // checked, so the caller must not use it after a failure.
    if (!p || n < zorModuleHeader::SIZE) return SHORT;
    readRecord(p, h);
    if (h.magic != ZOR_MODULE_MAGIC || h.version != ZOR_MODULE_VERSION) return BAD;
    // Too large a script base has its own status and is therefore tested apart from one that is
    // too small.
    if (h.scriptBase >= ZOR_MODULE_SCRIPT_BASE_LIMIT) return ZOR_MODULE_ERR_SCRIPT_BASE;
    // The resident part starts with the header, so it can never end before the header does.
    if (h.scriptBase < zorModuleHeader::SIZE) return BAD;
    return 0;
}

zorStatus checkModuleHeaderAgainstFile(const zorModuleHeader &h, uint32_t fileSize) {
    // The resident part is the first scriptBase bytes of the file, so a smaller file cannot hold
    // it.
    if (h.scriptBase > fileSize) return SHORT;
    // The descriptor area is the last 8 * count bytes of the data area.
    if ((uint32_t)h.descriptorCount * 8 > h.dataSize) return BAD;
    // Code lies between the script base and the shared-data block; the
    // blocks after it must lie inside the file.
    if (h.sharedPos < h.scriptBase || h.debugPos < h.scriptBase) return BAD;
    if (!within(h.sharedPos, h.sharedSize, 0, fileSize)) return SHORT;
    if (!within(h.debugPos, h.debugSize, 0, fileSize)) return SHORT;
    // Position 0 means that the block is absent, so position and size must be both zero or both
    // nonzero. The same holds for the external procedures.
    if ((h.classPos == 0) != (h.classSize == 0)) return BAD;
    if ((h.extProcPos == 0) != (h.extProcSize == 0)) return BAD;
    // One condition finds both failures and the return tells them apart: a block that starts
    // inside the resident part is malformed, one that runs past the end means a short file.
    if (h.classPos && (h.classPos < h.scriptBase || !within(h.classPos, h.classSize, 0, fileSize)))
        return h.classPos < h.scriptBase ? BAD : SHORT;
    if (h.extProcPos &&
        (h.extProcPos < h.scriptBase || !within(h.extProcPos, h.extProcSize, 0, fileSize)))
        return h.extProcPos < h.scriptBase ? BAD : SHORT;
    return 0;
}

// ---- resident part ---------------------------------------------------------------------

zorStatus locateLocalTables(const zorModuleHeader &h, const uint8_t *res, size_t size,
                            zorLocalTableRef *out) {
    // Offsets below the header size would point back into the header, so this is the lower limit
    // for every table here.
    const size_t lo = zorModuleHeader::SIZE;
    // Without a procedure table, out is left untouched.
    if (!h.procTable) return 0;
    zorTableHead head;
    if (zorStatus st = checkTableAt(res, lo, size, h.procTable, zorProcEntry::SIZE,
                                    ZOR_MAX_PROCEDURES, head))
        return st;
    // Local tables have no stored offset. They follow the procedure table in procedure order, each
    // with its name list behind it, so the only way to find one is to walk over all those before
    // it.
    size_t at = h.procTable + zorCountedTableSize(head.count, zorProcEntry::SIZE);
    for (unsigned i = 0; i < head.count; ++i) {
        zorProcEntry e;
        readRecord(res + h.procTable + 4 + i * zorProcEntry::SIZE, e);
        zorLocalTableRef ref;
        // -1 means that a local table comes next and 0 that there is none, in which case the
        // position does not move. Any other value is refused, since the walk could not tell where
        // to continue.
        if (e.hasLocals == -1) {
            zorTableHead lh;
            // Must come before the cast to 16 bits: a position of 0x10004 would be cut to 4 and
            // lead to the wrong bytes.
            if (at > 0xFFFF) return BAD;
            if (zorStatus st = checkTableAt(res, lo, size, (uint16_t)at, zorVarEntry::SIZE,
                                            ZOR_MAX_LOCALS, lh))
                return st;
            size_t names = at + zorCountedTableSize(lh.count, zorVarEntry::SIZE);
            size_t listSize;
            unsigned count;
            if (names >= size || names > 0xFFFF) return BAD;
            if (zorCheckNameList(res + names, size - names, &listSize, &count)) return BAD;
            if (count != lh.count) return BAD;  // one name per entry
            ref.table = (uint16_t)at;
            ref.names = (uint16_t)names;
            // Steps over the padding too, because zorCheckNameList counts only up to the closing
            // zero.
            at = names + zorPad4(listSize);
        } else if (e.hasLocals != 0) {
            return BAD;
        }
        // out needs room for one entry per procedure, with or without locals. checkCrossReferences
        // takes a table offset of 0 to mean no locals.
        if (out) out[i] = ref;
    }
    return 0;
}

zorStatus checkResidentPart(const zorModuleHeader &h, const uint8_t *res, size_t size,
                            zorModuleFacts &f) {
    const size_t lo = zorModuleHeader::SIZE;
    // Exactly scriptBase bytes are expected, so an offset that passes here is right both in a
    // block loaded by itself and in the whole file.
    if (!res || size != h.scriptBase) return SHORT;
    zorTableHead t;
    unsigned n;

    if (h.constSize > ZOR_MAX_CONSTANT_POOL) return BAD;
    // The offset counts only when there is a pool; with size 0 it is ignored.
    if (h.constSize && !within(h.constOffset, h.constSize, lo, size)) return BAD;

    // Procedures, their code ranges and local tables.
    if (zorStatus st = checkTableAt(res, lo, size, h.procTable, zorProcEntry::SIZE,
                                    ZOR_MAX_PROCEDURES, t))
        return st;
    f.procCount = t.count;
    for (unsigned i = 0; i < t.count; ++i) {
        zorProcEntry e;
        readRecord(res + h.procTable + 4 + i * zorProcEntry::SIZE, e);
        // Code must lie between the script base and the shared-data block. Code that ends exactly
        // at sharedPos is accepted.
        if (e.codePos < h.scriptBase || !within(e.codePos, e.codeSize, 0, h.sharedPos)) return BAD;
        // A fileSize of 0 means that the length of the file is not known, and the test is skipped.
        // checkModuleFile sets it beforehand.
        if (f.fileSize && !within(e.codePos, e.codeSize, 0, f.fileSize)) return SHORT;
    }
    // Passing null for out runs the walk for its checks alone; checkCrossReferences repeats it to
    // collect the positions.
    if (zorStatus st = locateLocalTables(h, res, size, nullptr)) return st;
    if (checkListAt(res, lo, size, h.procNames, &n, f.procCount)) return BAD;

    // Declarations of procedures in other scripts.
    if (checkListAt(res, lo, size, h.extScripts, &n, -1, ZOR_MAX_EXTERNAL_SCRIPTS)) return BAD;
    f.extScriptCount = (uint16_t)n;
    if (zorStatus st = checkTableAt(res, lo, size, h.extDeclTable, zorExtDeclEntry::SIZE,
                                    ZOR_MAX_EXTERNAL_DECLS, t))
        return st;
    f.extDeclCount = t.count;
    for (unsigned i = 0; i < t.count; ++i) {
        zorExtDeclEntry e;
        readRecord(res + h.extDeclTable + 4 + i * zorExtDeclEntry::SIZE, e);
        // The script names have to be counted before this loop, as each declaration refers to one
        // of them by index.
        if (e.scriptIndex >= f.extScriptCount) return BAD;
    }
    if (checkListAt(res, lo, size, h.extDeclNames, &n, f.extDeclCount)) return BAD;

    if (zorStatus st = checkTableAt(res, lo, size, h.callTable, zorCallDef::SIZE,
                                    ZOR_MAX_CALL_ENTRIES, t))
        return st;
    // Only the count is settled here. A call's slot can refer to the external procedures, which
    // have not been read yet, so checkCrossReferences examines the entries.
    f.callCount = t.count;
    if (zorStatus st = checkTableAt(res, lo, size, h.dllEntryTable, zorDllEntry::SIZE,
                                    ZOR_MAX_DLL_ENTRIES, t))
        return st;
    f.dllEntryCount = t.count;

    // Load-data block: always present, at least its header.
    if (h.loadDataSize < zorLoadDataHeader::SIZE ||
        !within(h.loadDataOffset, h.loadDataSize, lo, size))
        return BAD;
    // Offsets in this block's header count from the start of the block, not from the resident
    // part, so the checks below use ld and its size as their base.
    const uint8_t *ld = res + h.loadDataOffset;
    const size_t ldSize = h.loadDataSize, ldLo = zorLoadDataHeader::SIZE;
    zorLoadDataHeader lh;
    readRecord(ld, lh);
    if (checkListAt(ld, ldLo, ldSize, lh.dllLibraries, &n, -1, ZOR_MAX_DLL_LIBRARIES)) return BAD;
    f.dllLibraryCount = (uint16_t)n;
    if (checkListAt(ld, ldLo, ldSize, lh.dllEntryNames, &n)) return BAD;
    f.dllEntryNameCount = (uint16_t)n;
    if (zorStatus st = checkTableAt(ld, ldLo, ldSize, lh.globalTable, zorGlobalEntry::SIZE,
                                    ZOR_MAX_GLOBALS, t))
        return st;
    f.globalCount = t.count;
    if (checkListAt(ld, ldLo, ldSize, lh.globalNames, &n, f.globalCount)) return BAD;
    for (unsigned i = 0; i < f.globalCount; ++i) {
        zorGlobalEntry g;
        readRecord(ld + lh.globalTable + 4 + i * zorGlobalEntry::SIZE, g);
        // A constant's slot is an offset into the constant pool, and its whole value must fit:
        // with a pool of 100 bytes, slot 96 may have size 4 but not 5.
        if ((g.flags & ZOR_VF_CONSTANT) && !within(g.slot, g.size, 0, h.constSize)) return BAD;
    }

    // This waits until now because the library and entry-name counts come from the load-data
    // block.
    for (unsigned i = 0; i < f.dllEntryCount; ++i) {
        zorDllEntry d;
        readRecord(res + h.dllEntryTable + 4 + i * zorDllEntry::SIZE, d);
        if (d.library >= f.dllLibraryCount) return BAD;
        // An entry bound by ordinal holds the ordinal in this field, so the limit on name indexes
        // applies only to entries bound by name.
        if (!(d.flags & ZOR_DLL_BY_ORDINAL) && d.ordinalOrName >= f.dllEntryNameCount) return BAD;
    }
    // Set only at the very end, so an early return leaves the flag alone and checkSharedData
    // refuses to go on.
    f.residentChecked = true;
    return 0;
}

// ---- shared-data block ------------------------------------------------------------------

namespace {

// Kind 0 and kind 2 layouts: fields, then field names and the type name.
zorStatus checkFieldLayout(const uint8_t *lay, size_t size, size_t head, unsigned fields,
                           unsigned layoutCount) {
    size_t namesAt = zorRecordLayoutSize(head, fields, 0);
    // The names start right behind the fields, so this one comparison also shows that the whole
    // field array is inside the layout.
    if (namesAt >= size) return BAD;
    for (unsigned i = 0; i < fields; ++i) {
        zorLayoutField fd;
        readRecord(lay + head + i * ZOR_LAYOUT_FIELD_SIZE, fd);
        // The limit is the count of the whole table, so a field may name a layout that comes later
        // in it.
        if (!layoutRefOk(fd.datatype, false, layoutCount)) return BAD;
    }
    size_t listSize;
    unsigned count;
    if (zorCheckNameList(lay + namesAt, size - namesAt, &listSize, &count)) return BAD;
    // The extra name is the type's own: a layout with 3 fields must list exactly 4 names.
    return count == fields + 1 ? 0 : BAD;
}

} // namespace

zorStatus checkSharedData(const zorModuleHeader &h, const uint8_t *b, size_t size,
                          zorModuleFacts &f) {
    const size_t lo = zorSharedDataHeader::SIZE;
    if (!b || size != h.sharedSize) return SHORT;
    // The flag matters because procCount, used further down for the procedure information, is set
    // by checkResidentPart.
    if (!f.residentChecked || size < lo) return BAD;
    zorSharedDataHeader sh;
    readRecord(b, sh);
    zorTableHead t;
    unsigned n;

    // Layouts first: the variable and parameter datatypes refer to them.
    f.layoutCount = 0;
    if (sh.layouts) {
        if (!within(sh.layouts, zorTableHead::SIZE, lo, size)) return BAD;
        readRecord(b + sh.layouts, t);
        if (t.count > ZOR_MAX_LAYOUTS) return BAD;
        // At least the 4 bytes of the head are required, even if the size worked out for an empty
        // table is smaller.
        if (!within(sh.layouts, zorLayoutTableSize(t.count) > 4 ? zorLayoutTableSize(t.count) : 4,
                    lo, size))
            return BAD;
        f.layoutCount = t.count;
        for (unsigned i = 0; i < t.count; ++i) {
            uint32_t off = rd32(b + sh.layouts + 4 + 4 * i);
            // The kind byte and the size word are in the first 4 bytes, so these must be inside
            // before the layout's own size can be read and checked.
            if (!within(off, 4, lo, size)) return BAD;
            const uint8_t *lay = b + off;
            uint16_t laySize = rd16(lay + 2);
            if (!within(off, laySize, lo, size)) return BAD;
            switch (lay[0]) {
            case ZOR_LAYOUT_RECORD: {
                // The size the layout claims must cover the fixed head, because readRecord reads
                // all of the head without looking at that size.
                if (laySize < zorRecordLayoutHead::SIZE) return BAD;
                zorRecordLayoutHead rh;
                readRecord(lay, rh);
                if (checkFieldLayout(lay, laySize, zorRecordLayoutHead::SIZE, rh.fieldCount,
                                     t.count))
                    return BAD;
                break;
            }
            case ZOR_LAYOUT_ADT: {
                if (laySize < zorAdtLayoutHead::SIZE) return BAD;
                zorAdtLayoutHead ah;
                readRecord(lay, ah);
                if (checkFieldLayout(lay, laySize, zorAdtLayoutHead::SIZE, ah.fieldCount, t.count))
                    return BAD;
                break;
            }
            case ZOR_LAYOUT_ARRAY: {
                if (laySize < zorArrayLayoutHead::SIZE) return BAD;
                zorArrayLayoutHead ar;
                readRecord(lay, ar);
                // An array layout grows with its number of dimensions, so the head alone is not
                // enough and the size is compared again once dims is known.
                if (laySize < zorArrayLayoutSize(ar.dims)) return BAD;
                if (!layoutRefOk(ar.elementType, false, t.count)) return BAD;
                break;
            }
            default:
                return BAD;
            }
        }
    }

    // Module variables (and the "_" entries of STATIC locals).
    if (zorStatus st = checkTableAt(b, lo, size, sh.moduleVars, zorVarEntry::SIZE,
                                    ZOR_MAX_MODULE_VARS, t))
        return st;
    f.moduleVarCount = t.count;
    if (checkListAt(b, lo, size, sh.moduleVarNames, &n, f.moduleVarCount)) return BAD;
    for (unsigned i = 0; i < f.moduleVarCount; ++i) {
        zorVarEntry v;
        readRecord(b + sh.moduleVars + 4 + i * zorVarEntry::SIZE, v);
        // Offsets have two meanings: a constant's is measured against the constant pool, any other
        // variable's against the data area.
        if (v.flags & ZOR_VF_CONSTANT) {
            if (v.offset > h.constSize) return BAD;
        } else if (v.offset >= h.dataSize) {
            return BAD;
        }
        // Variables may be arrays, whose high word then names an array layout, hence true here;
        // fields, parameters and results pass false.
        if (!layoutRefOk(v.datatype, true, f.layoutCount)) return BAD;
    }

    // Procedure-information area: one record per procedure (readers index it
    // by procedure number, so a module with procedures must have it).
    if (f.procCount && !sh.procInfo) return BAD;
    if (f.procCount) {
        // The area opens with one 32-bit offset per procedure, and the records are reached through
        // those.
        if (!within(sh.procInfo, zorProcInfoAreaSize(f.procCount), lo, size)) return BAD;
        for (unsigned i = 0; i < f.procCount; ++i) {
            uint32_t off = rd32(b + sh.procInfo + 4 * i);
            // Offset 0 means that this procedure has no record, which is allowed.
            if (!off) continue;
            if (!within(off, zorProcInfoHead::SIZE, lo, size)) return BAD;
            zorProcInfoHead ph;
            readRecord(b + off, ph);
            // Must come before the subtraction below, where 0 would wrap to a huge parameter
            // count. A stored 4 means 3 parameters.
            if (ph.paramCountPlusOne == 0) return BAD;
            unsigned params = ph.paramCountPlusOne - 1u;
            // The names follow the parameter types. With an 8-byte head, a record at 100 with 3
            // parameters has its names at 100 + 8 + 12 = 120.
            size_t names = (size_t)off + zorProcInfoHead::SIZE + 4 * params;
            // As the names come last, this also proves that the parameter types read below lie
            // inside the block.
            if (names >= size) return BAD;
            if (!layoutRefOk(ph.resultType, false, f.layoutCount)) return BAD;
            for (unsigned p = 0; p < params; ++p)
                if (!layoutRefOk(rd32(b + off + zorProcInfoHead::SIZE + 4 * p), false,
                                 f.layoutCount))
                    return BAD;
            size_t listSize;
            unsigned count;
            if (zorCheckNameList(b + names, size - names, &listSize, &count)) return BAD;
            if (count != params) return BAD;
        }
    }
    f.sharedChecked = true;
    return 0;
}

// ---- debug block, class table, external procedures ------------------------------------

zorStatus checkDebugBlock(const uint8_t *b, size_t size, zorModuleFacts &f) {
    if (!b || size < zorDebugHeader::SIZE) return BAD;
    zorDebugHeader dh;
    readRecord(b, dh);
    unsigned n;
    // The list has just one legal place, directly behind the header; 0 means that there is none.
    if (dh.dllProcNames && dh.dllProcNames != zorDebugHeader::SIZE) return BAD;
    if (checkListAt(b, zorDebugHeader::SIZE, size, dh.dllProcNames, &n)) return BAD;
    f.debugDllNameCount = (uint16_t)n;
    f.debugChecked = true;
    return 0;
}

zorStatus checkClassTable(const uint8_t *b, size_t size, zorModuleFacts &f) {
    // Reset first, so that an empty table leaves 0 as the highest id and any larger class id fails
    // in checkCrossReferences.
    f.highestClassId = 0;
    if (size == 0) {
        f.classTableChecked = true;
        return 0;
    }
    // The smallest table is the highest id in 2 bytes and the zero that closes it.
    if (!b || size < 3) return BAD;
    uint16_t highest = rd16(b);
    size_t at = 2;
    for (;;) {
        if (at >= size) return BAD;
        if (b[at] == 0) break;  // the empty name closing the table
        const void *nul = memchr(b + at, 0, size - at);
        if (!nul) return BAD;
        at = (size_t)((const uint8_t *)nul - b) + 1;
        // Six bytes follow each name, beginning with the class id. An entry named "A" at position
        // 2 has its data at 4, and the next entry starts at 10.
        if (size - at < 6) return BAD;
        // The word at the front of the table is a promise that the other checks rely on, so no
        // entry may exceed it.
        if (rd16(b + at) > highest) return BAD;
        at += 6;
    }
    f.highestClassId = highest;
    f.classTableChecked = true;
    return 0;
}

zorStatus checkExtProcTable(const uint8_t *b, size_t size, zorModuleFacts &f) {
    f.extProcCount = 0;
    if (size == 0) {
        f.extProcChecked = true;
        return 0;
    }
    if (!b || size < 2) return BAD;
    uint16_t countPlusOne = rd16(b);
    // The count is stored plus one, so even a table without entries holds 1, and 0 is invalid.
    if (countPlusOne == 0) return BAD;
    size_t at = 2;
    uint16_t maxClass = 0;
    // Adding 1 to i matches the stored form: a stored 3 runs the loop for 0 and 1.
    for (unsigned i = 0; i + 1u < countPlusOne; ++i) {
        if (at >= size) return BAD;
        const void *nul = memchr(b + at, 0, size - at);
        if (!nul) return BAD;
        at = (size_t)((const uint8_t *)nul - b) + 1;
        if (size - at < 4) return BAD;
        // Only the highest id is kept. It can be compared with the class table later, so the two
        // blocks can be checked in either order.
        if (rd16(b + at) > maxClass) maxClass = rd16(b + at);
        uint16_t descr = rd16(b + at + 2);
        at += 4;
        // at never passes size, so the difference cannot wrap. A one-letter name at 2 puts the two
        // words at 4; with a descriptor of 8 bytes the next entry starts at 16.
        if (descr > size - at) return BAD;
        at += descr;
    }
    f.extProcCount = (uint16_t)(countPlusOne - 1);
    f.extProcMaxClassId = maxClass;
    f.extProcChecked = true;
    return 0;
}

// ---- cross references ----------------------------------------------------------------

zorStatus checkCrossReferences(const zorModuleHeader &h, const uint8_t *res, size_t size,
                               const zorModuleFacts &f) {
    // The counts used below mean something only after the check that sets them has passed, so one
    // missing flag refuses the module.
    if (!f.residentChecked || !f.sharedChecked || !f.debugChecked || !f.classTableChecked ||
        !f.extProcChecked)
        return BAD;
    if (h.classTypeId > f.highestClassId || f.extProcMaxClassId > f.highestClassId) return BAD;
    if (f.debugDllNameCount < f.dllEntryCount) return BAD;  // one name per DLL entry

    for (unsigned i = 0; i < f.callCount; ++i) {
        zorCallDef c;
        readRecord(res + h.callTable + 4 + i * zorCallDef::SIZE, c);
        // The binding decides what the slot refers to: a DLL entry, an external procedure or an
        // offset in the constant pool. A binding not listed here is refused.
        switch (c.flags & ZOR_CALL_BINDING_MASK) {
        case ZOR_CALL_DLL:
            if (c.slot >= f.dllEntryCount) return BAD;
            break;
        case ZOR_CALL_HOST:
            if (c.slot >= f.extProcCount) return BAD;
            break;
        case ZOR_CALL_METHOD_NUMBER:
        case ZOR_CALL_KIND252:
            break;
        case ZOR_CALL_AUTOMATION:
            if (c.slot >= h.constSize) return BAD;
            break;
        default:
            return BAD;
        }
        // resultType is a class id only when the object flag is set, so it is not compared
        // otherwise.
        if ((c.flags & ZOR_CALL_RESULT_OBJECT) && c.resultType > f.highestClassId) return BAD;
    }

    // Datatypes in the resident tables that name layouts.
    if (f.globalCount) {
        // These datatypes could not be checked with the resident part, because the number of
        // layouts is known only from the shared data.
        const uint8_t *ld = res + h.loadDataOffset;
        uint16_t table = rd16(ld + 4);
        for (unsigned i = 0; i < f.globalCount; ++i)
            if (!layoutRefOk(rd32(ld + table + 4 + i * zorGlobalEntry::SIZE), true, f.layoutCount))
                return BAD;
    }
    if (h.procTable) {
        // The fixed size is enough because checkTableAt has already refused a procedure table with
        // more than ZOR_MAX_PROCEDURES entries.
        zorLocalTableRef refs[ZOR_MAX_PROCEDURES];
        if (locateLocalTables(h, res, size, refs)) return BAD;
        for (unsigned i = 0; i < f.procCount; ++i) {
            if (!refs[i].table) continue;
            // The table starts with its count and the entries begin 4 bytes in; the datatype is
            // the first field of each, so it is read without the rest.
            unsigned count = rd16(res + refs[i].table);
            for (unsigned v = 0; v < count; ++v)
                if (!layoutRefOk(rd32(res + refs[i].table + 4 + v * zorVarEntry::SIZE), true,
                                 f.layoutCount))
                    return BAD;
        }
    }
    return 0;
}

// ---- code ----------------------------------------------------------------------------------

zorStatus checkProcCode(const uint8_t *code, size_t size) {
    // A null pointer is fine only for a procedure of size 0, which then passes with no instruction
    // to look at.
    if (size && !code) return BAD;
    size_t pos = 0;
    while (pos < size) {
        // Goes from instruction to instruction, since each one's position is known only from the
        // one before. A result of -1 ends the walk as a format error.
        size_t next = zorNextInstruction(code, size, pos);
        if (next == (size_t)-1) return BAD;
        pos = next;
    }
    return 0;
}

// ---- a whole file --------------------------------------------------------------------------

zorStatus checkModuleFile(const uint8_t *file, size_t size) {
    zorModuleHeader h;
    if (zorStatus st = readModuleHeader(file, size, h)) return st;
    // Positions and sizes are held in 32 bits, so a larger file is refused before the casts below
    // could cut its size.
    if (size > 0xFFFFFFFFu) return BAD;
    if (zorStatus st = checkModuleHeaderAgainstFile(h, (uint32_t)size)) return st;
    zorModuleFacts f;
    // Must be set before checkResidentPart, which otherwise leaves out its test of the code ranges
    // against the file.
    f.fileSize = (uint32_t)size;
    if (zorStatus st = checkResidentPart(h, file, h.scriptBase, f)) return st;
    if (zorStatus st = checkSharedData(h, file + h.sharedPos, h.sharedSize, f)) return st;
    if (zorStatus st = checkDebugBlock(file + h.debugPos, h.debugSize, f)) return st;
    // Absent blocks go in as null with size 0, which the check accepts as an empty table.
    if (zorStatus st = checkClassTable(h.classSize ? file + h.classPos : nullptr, h.classSize, f))
        return st;
    if (zorStatus st = checkExtProcTable(h.extProcSize ? file + h.extProcPos : nullptr,
                                         h.extProcSize, f))
        return st;
    if (zorStatus st = checkCrossReferences(h, file, h.scriptBase, f)) return st;
    // Code comes last: checkResidentPart has by now confirmed the procedure table and each code
    // range, so these entries can be followed without further range tests.
    for (unsigned i = 0; i < f.procCount; ++i) {
        zorProcEntry e;
        readRecord(file + h.procTable + 4 + i * zorProcEntry::SIZE, e);
        if (zorStatus st = checkProcCode(file + e.codePos, e.codeSize)) return st;
    }
    return 0;
}
