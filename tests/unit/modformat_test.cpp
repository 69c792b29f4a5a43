// Records, lists and size rules of the compiled module file, a whole module
// laid out in file order, and the refusal of damaged files.
#include <gtest/gtest.h>
#include <windows.h>
#include <random>
#include <string>
#include <vector>
#include "modformat.h"
#include "opcodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The buffer starts as 0xCC, not zero, so a reserved byte that writeRecord fails to write shows up
// in the tests that expect 0 there.
template <class R> Bytes encode(const R &r) {
    Bytes b(R::SIZE, 0xCC);
    writeRecord(b.data(), r);
    return b;
}

// The length of b is not checked here; the caller passes at least R::SIZE bytes. The tests decode
// a record and encode it again, which compares all stored fields without needing an equality
// operator on the structs.
template <class R> R decode(const Bytes &b) {
    R r;
    readRecord(b.data(), r);
    return r;
}

// Calls the writer twice: with a null target it returns the padded size, then it fills a buffer of
// that size. The pointers in p borrow from names, so names must stay unchanged until the second
// call is done.
Bytes nameList(const std::vector<std::string> &names) {
    std::vector<const char *> p;
    for (auto &n : names) p.push_back(n.c_str());
    Bytes b(zorWriteNameList(nullptr, p.data(), (unsigned)p.size()));
    zorWriteNameList(b.data(), p.data(), (unsigned)p.size());
    return b;
}

void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }
// Low byte first, as the format stores its integers: 300 becomes 2C 01.
void put16(Bytes &out, uint16_t v) { out.push_back((uint8_t)v); out.push_back((uint8_t)(v >> 8)); }
void put32(Bytes &out, uint32_t v) { put16(out, (uint16_t)v); put16(out, (uint16_t)(v >> 16)); }
// Pads relative to the start of the vector passed in. A block built in its own vector is therefore
// aligned to the block's start, even when the block later lands at an odd file position.
void pad4(Bytes &out) { out.resize(zorPad4(out.size()), 0); }
// The four bytes in front of a table: the entry count, then a word that holds the OR of the
// entries' flags for variable and global tables and stays 0 for the others.
void putHead(Bytes &out, uint16_t count, uint16_t word = 0) { put(out, encode(zorTableHead{count, word})); }

// ---- a module laid out as the writer lays it out -----------------------------------

struct Var { std::string name; zorVarEntry e; };
struct Global { std::string name; zorGlobalEntry e; };
// What build() needs for one procedure. params and paramNames run in parallel, and code must end
// with a whole instruction, because the checks walk the instructions up to the recorded code size.
struct Proc {
    std::string name;
    Bytes code;
    uint16_t firstLine = 1, endLine = 2, scope = 0;
    uint32_t signature = 0x40404040;
    uint32_t result = 5;
    std::vector<uint32_t> params;
    std::vector<std::string> paramNames;
    std::vector<Var> locals;
};
struct ExtDecl { std::string name; zorExtDeclEntry e; };
struct ClassRef { std::string name; uint16_t id; uint32_t value; };
struct ExtProc { std::string name; uint16_t classId; Bytes descr; };

// The content of a module before it has any positions. An empty vector leaves its section out and
// its header field at 0. The load-data, shared-data and debug blocks are written in any case, with
// at least their own headers of 8, 12 and 4 bytes. build() does not check the values, so indexes
// between the vectors have to agree here.
struct Module {
    Bytes constants;
    std::vector<Proc> procs;
    std::vector<ExtDecl> extDecls;
    std::vector<std::string> extScripts;
    std::vector<zorCallDef> calls;
    std::vector<zorDllEntry> dllEntries;
    std::vector<std::string> dllLibs, dllEntryNames, dllProcNames;
    std::vector<Global> globals;
    std::vector<Var> moduleVars;
    std::vector<Bytes> layouts;
    uint16_t highestClass = 0;
    std::vector<ClassRef> classes;
    std::vector<ExtProc> extProcs;
    uint16_t dataSize = 0, descriptorCount = 0, classTypeId = 0;
};

// Where the builder put things, for the tests to look at and to damage.
struct Built {
    Bytes file;
    zorModuleHeader h;
    // Positions from the start of the file.
    size_t loadData = 0, shared = 0, debug = 0;
    // Positions from the start of the shared-data block, so a test must add shared to reach the
    // bytes in the file. 0 means the part was not written; a real one starts at 12 or later,
    // behind the block's header.
    size_t layoutTable = 0, procInfo = 0;
};

// Gives the second word of a variable table's head. For the module variables of fullModule(), with
// flags 0x16, 0x17 and 0, the result is 0x17.
uint16_t orFlags(const std::vector<Var> &vars) {
    uint16_t w = 0;
    for (auto &v : vars) w |= v.e.flags;
    return w;
}

// Keeps the order of the entries, since a name belongs to an entry by its index alone.
std::vector<std::string> namesOf(const std::vector<Var> &vars) {
    std::vector<std::string> n;
    for (auto &v : vars) n.push_back(v.name);
    return n;
}

// Appends the sections to f one after the other and notes each position in the header, which is
// written last because the positions are known only then. Sections in front of the script base
// stay on multiples of 4; code and the blocks behind it are packed without padding. Offsets in
// front of the script base are 16 bits wide and are cut by the casts without notice, so test
// modules must stay small.
Built build(const Module &m) {
    Built b;
    zorModuleHeader &h = b.h;
    // Room for the header, zeroed for now. The first section therefore starts at 68, and an offset
    // of 0 can mean that a section is absent.
    Bytes f(68, 0);
    h.dataSize = m.dataSize;
    h.descriptorCount = m.descriptorCount;
    h.classTypeId = m.classTypeId;
    if (!m.constants.empty()) {
        h.constOffset = (uint16_t)f.size();
        // The size is taken before padding, so it gives the pool's real length and not the rounded
        // one.
        h.constSize = (uint16_t)m.constants.size();
        put(f, m.constants);
        pad4(f);
    }
    size_t procTable = 0;
    if (!m.procs.empty()) {
        // Kept as an offset and not a pointer, because later appends can move the vector's storage
        // before the entries are filled in.
        h.procTable = (uint16_t)(procTable = f.size());
        putHead(f, (uint16_t)m.procs.size());
        f.resize(f.size() + m.procs.size() * zorProcEntry::SIZE);  // filled once the code places are known
        for (auto &p : m.procs) {
            // No offset to a local table is stored anywhere. A reader finds the tables by walking
            // them behind the procedure entries, guided by hasLocals, so they must stand in
            // procedure order with no gap for a procedure that has none.
            if (p.locals.empty()) continue;
            putHead(f, (uint16_t)p.locals.size(), orFlags(p.locals));
            for (auto &v : p.locals) put(f, encode(v.e));
            put(f, nameList(namesOf(p.locals)));
        }
    }
    if (!m.extDecls.empty()) {
        h.extDeclTable = (uint16_t)f.size();
        putHead(f, (uint16_t)m.extDecls.size());
        for (auto &d : m.extDecls) put(f, encode(d.e));
    }
    // Appends one name list and records where it starts. With no names it returns before touching
    // the field, which leaves the offset at 0 and writes not even an empty list.
    auto list = [&](const std::vector<std::string> &names, uint16_t &field) {
        if (names.empty()) return;
        field = (uint16_t)f.size();
        put(f, nameList(names));
    };
    std::vector<std::string> procNames, extDeclNames;
    for (auto &p : m.procs) procNames.push_back(p.name);
    for (auto &d : m.extDecls) extDeclNames.push_back(d.name);
    list(procNames, h.procNames);
    list(m.extScripts, h.extScripts);
    list(extDeclNames, h.extDeclNames);
    if (!m.calls.empty()) {
        h.callTable = (uint16_t)f.size();
        putHead(f, (uint16_t)m.calls.size());
        for (auto &c : m.calls) put(f, encode(c));
    }
    if (!m.dllEntries.empty()) {
        h.dllEntryTable = (uint16_t)f.size();
        putHead(f, (uint16_t)m.dllEntries.size());
        for (auto &d : m.dllEntries) put(f, encode(d));
    }
    // Load-data block.
    {
        // Built in a vector of its own, so that the offsets stored in its header count from the
        // start of the block. The first 8 bytes are reserved for that header and overwritten once
        // the offsets are known.
        Bytes ld(8, 0);
        zorLoadDataHeader lh;
        if (!m.dllLibs.empty()) { lh.dllLibraries = (uint16_t)ld.size(); put(ld, nameList(m.dllLibs)); }
        if (!m.dllEntryNames.empty()) { lh.dllEntryNames = (uint16_t)ld.size(); put(ld, nameList(m.dllEntryNames)); }
        if (!m.globals.empty()) {
            lh.globalTable = (uint16_t)ld.size();
            uint16_t w = 0;
            for (auto &g : m.globals) w |= g.e.flags;
            putHead(ld, (uint16_t)m.globals.size(), w);
            for (auto &g : m.globals) put(ld, encode(g.e));
            std::vector<std::string> gn;
            for (auto &g : m.globals) gn.push_back(g.name);
            lh.globalNames = (uint16_t)ld.size();
            put(ld, nameList(gn));
        }
        // Has to come after the appends, both for the final offsets and because data() may change
        // as the vector grows.
        writeRecord(ld.data(), lh);
        h.loadDataOffset = (uint16_t)(b.loadData = f.size());
        h.loadDataSize = (uint16_t)ld.size();
        put(f, ld);
    }
    // End of the resident part: everything below this offset is what checkResidentPart receives,
    // and the first procedure's code begins here.
    h.scriptBase = (uint16_t)f.size();
    for (size_t i = 0; i < m.procs.size(); ++i) {
        const Proc &p = m.procs[i];
        zorProcEntry e;
        e.codePos = (uint32_t)f.size();
        e.signature = p.signature;
        // The marker is 0 or -1 and nothing else; another value, such as 5, is refused.
        e.hasLocals = p.locals.empty() ? 0 : -1;
        e.firstLine = p.firstLine;
        e.endLine = p.endLine;
        e.codeSize = (uint16_t)p.code.size();
        e.scopeFlags = p.scope;
        // Fills the entry reserved earlier. With the table at 68, entry 0 lies at 72 and entry 1
        // at 100. Code is packed, so in fullModule() the second procedure starts 11 bytes after
        // the first, at a position that is no multiple of 4.
        writeRecord(f.data() + procTable + 4 + i * zorProcEntry::SIZE, e);
        put(f, p.code);  // unpadded
    }
    // Shared-data block.
    {
        Bytes sd(12, 0);
        zorSharedDataHeader sh;
        if (!m.moduleVars.empty()) {
            sh.moduleVars = (uint16_t)sd.size();
            putHead(sd, (uint16_t)m.moduleVars.size(), orFlags(m.moduleVars));
            for (auto &v : m.moduleVars) put(sd, encode(v.e));
            sh.moduleVarNames = (uint16_t)sd.size();
            put(sd, nameList(namesOf(m.moduleVars)));
        }
        if (!m.layouts.empty()) {
            // Both the header field and b.layoutTable count from the start of the shared block,
            // not of the file.
            sh.layouts = (uint16_t)(b.layoutTable = sd.size());
            size_t at = sd.size();
            // The size comes from the library rule and not from 4 + 4 * n, which would be too
            // small for more than one layout: two layouts take 36 bytes, not 12. The bytes behind
            // the last offset stay zero.
            sd.resize(at + zorLayoutTableSize(m.layouts.size()), 0);
            zorWriteU16(sd.data() + at, (uint16_t)m.layouts.size());
            for (size_t i = 0; i < m.layouts.size(); ++i) {
                // The offset is taken before the layout is appended, so it points at the layout's
                // first byte. The padding after it is needed because a record layout ends with an
                // unpadded name list, and the next layout must start on a multiple of 4.
                zorWriteU32(sd.data() + at + 4 + 4 * i, (uint32_t)sd.size());
                put(sd, m.layouts[i]);
                pad4(sd);
            }
        }
        if (!m.procs.empty()) {
            sh.procInfo = (uint16_t)(b.procInfo = sd.size());
            size_t at = sd.size();
            // Reserves the offsets of all the information records first; the loop then appends
            // each record and stores its place. As with layouts, the area may be larger than the
            // offsets need: 4 bytes for one procedure but 20 for three.
            sd.resize(at + zorProcInfoAreaSize(m.procs.size()), 0);
            for (size_t i = 0; i < m.procs.size(); ++i) {
                const Proc &p = m.procs[i];
                zorWriteU32(sd.data() + at + 4 * i, (uint32_t)sd.size());
                // The count is stored plus one, so 0 is never valid and 1 means no parameters. The
                // types follow the 8-byte head, then the names. For Twice the count word is 3 and
                // the names start at 8 + 2 * 4 = 16. A procedure without parameters still gets an
                // empty list of 4 bytes, 12 in all.
                put(sd, encode(zorProcInfoHead{(uint16_t)(p.params.size() + 1), p.result}));
                for (uint32_t t : p.params) put32(sd, t);
                put(sd, nameList(p.paramNames));
            }
        }
        writeRecord(sd.data(), sh);
        // Follows the last code byte directly, so this position may be odd; in the minimal module
        // it is 121.
        h.sharedPos = (uint32_t)(b.shared = f.size());
        h.sharedSize = (uint16_t)sd.size();
        put(f, sd);
    }
    // Debug block.
    {
        Bytes db(4, 0);
        zorDebugHeader dh;
        // The list stands right behind the 4-byte header, hence the fixed offset 4. An offset of 0
        // says there are no names, which is refused when the module has DLL entries.
        if (!m.dllProcNames.empty()) { dh.dllProcNames = 4; put(db, nameList(m.dllProcNames)); }
        writeRecord(db.data(), dh);
        h.debugPos = (uint32_t)(b.debug = f.size());
        h.debugSize = (uint16_t)db.size();
        put(f, db);
    }
    if (!m.classes.empty()) {
        Bytes ct;
        // The table opens with the highest class id; an entry with a larger id is refused. Entries
        // have no count in front of them, so a reader goes on until it meets an empty name.
        put16(ct, m.highestClass);
        for (auto &c : m.classes) {
            ct.insert(ct.end(), c.name.begin(), c.name.end());
            ct.push_back(0);
            put16(ct, c.id);
            put32(ct, c.value);
        }
        // The empty name that ends the table. It is counted in classSize: for the classes of
        // fullModule() that is 2 + 12 + 11 + 1 = 26.
        ct.push_back(0);
        h.classPos = (uint32_t)f.size();
        h.classSize = (uint16_t)ct.size();
        put(f, ct);
    }
    if (!m.extProcs.empty()) {
        Bytes et;
        // Stored plus one like the parameter count, so two functions give 3 and a stored 0 is
        // refused.
        put16(et, (uint16_t)(m.extProcs.size() + 1));
        for (auto &e : m.extProcs) {
            et.insert(et.end(), e.name.begin(), e.name.end());
            et.push_back(0);
            put16(et, e.classId);
            // The descriptor's length stands in front of its bytes and is what leads a reader to
            // the next entry, so a wrong length must be caught before it is followed.
            put16(et, (uint16_t)e.descr.size());
            put(et, e.descr);
        }
        h.extProcPos = (uint32_t)f.size();
        h.extProcSize = (uint16_t)et.size();
        put(f, et);
    }
    writeRecord(f.data(), h);
    b.file = std::move(f);
    return b;
}

// Builds a record layout: head, field entries, then one list with the field names and the type's
// own name last. The list holds one name more than fieldCount says, so for Rec, with two fields
// and three names, raising the count to 3 would need a fourth name and is refused.
Bytes recordLayout(const std::vector<std::pair<std::string, zorLayoutField>> &fields,
                   const std::string &typeName, uint16_t dataSize, uint16_t flags = 0) {
    std::vector<std::string> names;
    for (auto &fd : fields) names.push_back(fd.first);
    names.push_back(typeName);
    std::vector<const char *> p;
    for (auto &n : names) p.push_back(n.c_str());
    // The unpadded list size: "x", "name" and "Rec" take 2 + 5 + 4 bytes and the closing NUL makes
    // 12. It feeds the head's size field and later cuts the list to length.
    size_t listSize = zorNameListSize(p.data(), (unsigned)p.size());
    zorRecordLayoutHead rh;
    rh.size = (uint16_t)zorRecordLayoutSize(zorRecordLayoutHead::SIZE, fields.size(), listSize);
    rh.signature = 0x20202020;
    rh.dataSize = dataSize;
    rh.fieldCount = (uint16_t)fields.size();
    rh.flags = flags;
    Bytes b = encode(rh);
    for (auto &fd : fields) put(b, encode(fd.second));
    Bytes nl = nameList(names);
    nl.resize(listSize);  // the layout's size counts the list without its padding
    put(b, nl);
    return b;
}

// A 12-byte head followed by 4 bytes for each dimension, so two dimensions make 20. The count is
// stored in one byte. The descriptor word has two different bytes, so a test can see if they are
// swapped.
Bytes arrayLayout(uint32_t element, std::vector<uint32_t> dims) {
    zorArrayLayoutHead ah;
    ah.size = (uint16_t)zorArrayLayoutSize(dims.size());
    ah.elementType = element;
    ah.dims = (uint8_t)dims.size();
    ah.descriptorWord = 0x0102;
    Bytes b = encode(ah);
    for (uint32_t d : dims) put32(b, d);
    return b;
}

Bytes code(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

// A module that uses every section.
Module fullModule() {
    Module m;
    m.constants = {5, 0, 'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9};
    Proc main;
    main.name = "Main";
    // Opcodes take two bytes, low byte first. The code must end with the two-byte HALT, because
    // one of the damaged cases overwrites the byte two places before the end to turn it into a
    // longer instruction.
    main.code = code({ZOR_OP_STATEMENT_B, 0, 0, ZOR_OP_PUSHI_1 & 0xFF, ZOR_OP_PUSHI_1 >> 8,
                      ZOR_OP_STORE_LOC2 & 0xFF, ZOR_OP_STORE_LOC2 >> 8, 0, 0, ZOR_OP_HALT, 0});
    main.locals = {{"i", {0x80, 0, 4}}, {"r", {0x2000 | (1u << 16), 4, 0x16}}};
    Proc f;
    f.name = "Twice";
    f.scope = ZOR_PROC_PRIVATE;
    f.firstLine = 10;
    f.endLine = 14;
    f.result = 0x81;
    f.params = {0x81, 0x2000};  // a Long and a record of layout 0
    f.paramNames = {"a", "rec"};
    // The lock list has to stay last: one of the damaged cases finds its length word four bytes
    // before the end of the code.
    f.code = code({ZOR_OP_STATEMENT_W, 1, 0, ZOR_OP_CALLXM_B & 0xFF, ZOR_OP_CALLXM_B >> 8, 0, 1, 0,
                   ZOR_OP_ON_GOTO & 0xFF, ZOR_OP_ON_GOTO >> 8, 6, 0, 0, 0, 0xFF, 0xFF,
                   ZOR_OP_MAKE_LOCKLIST & 0xFF, ZOR_OP_MAKE_LOCKLIST >> 8, 6, 0, 0xFE, ZOR_LOCK_NONE});
    m.procs = {main, f};
    m.extScripts = {"other", "third"};
    // The second number is an index into extScripts. 1 names "third", the last one, so the damaged
    // case that writes 2 is just out of range.
    m.extDecls = {{"Remote", {0x40000001, 1}}};
    // For a DLL call the slot is a zero-based index into dllEntries, and for a host call into
    // extProcs. Both calls below use 1, the last valid index of two, so raising either to 2 gives
    // the smallest wrong value.
    zorCallDef dll;
    dll.flags = ZOR_CALL_DLL;
    dll.slot = 1;
    dll.resultType = 0x81;
    dll.callConv = 1;
    zorCallDef host;
    host.flags = ZOR_CALL_HOST | ZOR_CALL_RESULT_OBJECT;
    host.slot = 1;
    host.resultType = 2;  // class id
    zorCallDef autom;
    autom.flags = ZOR_CALL_AUTOMATION;
    autom.slot = 12;
    autom.dispatchId = 0x60020000;
    zorCallDef method;
    method.flags = ZOR_CALL_METHOD_NUMBER;
    method.slot = 7;
    method.interfaceType = 0x00022008;
    m.calls = {dll, host, autom, method};
    m.dllLibs = {"kernel32.dll", "user32.dll"};
    m.dllEntryNames = {"GetTickCount"};
    // The fields are the library index, the flags, and either an index into dllEntryNames or an
    // ordinal. The first entry is GetTickCount from kernel32.dll; the second is ordinal 17 from
    // user32.dll and needs no entry name, which is why that list has one name for two entries.
    m.dllEntries = {{0, 0, 0}, {1, ZOR_DLL_BY_ORDINAL, 17}};
    // One name for each DLL entry, including the one bound by ordinal; a shorter list does not
    // pass the checks.
    m.dllProcNames = {"Ticks", "Ord17"};
    // K's second number is an offset into the constant pool: 4 bytes at 8 lie inside the pool's
    // 20. The damaged case moves that offset to 0x100.
    m.globals = {{"G", {0x84, 1, 4, 0x11111111, 8}}, {"K", {0x80, 8, 0x20 | 4, 0x22222222, 4}}};
    // The high 16 bits of a type can name a layout: arr refers to layout 1, the array. The second
    // number is the offset in the data area, which must lie below dataSize, 24 here.
    m.moduleVars = {{"s", {4, 0, 0x16}}, {"arr", {0x4080 | (1u << 16), 8, 0x17}}, {"_", {0x81, 16, 0}}};
    m.layouts = {recordLayout({{"x", {0x80, 0, 0}}, {"name", {4, 4, 0x12}}}, "Rec", 12),
                 arrayLayout(0x80, {10, 20})};
    m.dataSize = 24;
    m.descriptorCount = 2;
    m.highestClass = 3;
    m.classes = {{"Sheet", 2, 0xAAAA}, {"Cell", 3, 0xBBBB}};
    m.extProcs = {{"HostFn", 0, Bytes(40, 1)}, {"Method", 2, Bytes(44, 2)}};
    return m;
}

// The smallest module: one procedure without parameters and nothing else.
Module minimalModule() {
    Module m;
    Proc p;
    p.name = "Main";
    p.code = code({ZOR_OP_STATEMENT_B, 0, 0, ZOR_OP_HALT, 0});
    m.procs = {p};
    return m;
}

// ---- records ---------------------------------------------------------------------------

TEST(ModFormat, HeaderFieldsAtTheirOffsets) {
    zorModuleHeader h;
    h.sharedPos = 0x11223344;
    h.debugPos = 0x55667788;
    h.classPos = 0x01020304;
    h.extProcPos = 0x05060708;
    uint16_t v = 0x100;
    // Listed in file order from offset 28 on. The consecutive values from 0x100 make a swapped,
    // missing or shifted field visible at its own offset.
    uint16_t *fields[] = {&h.scriptBase, &h.constOffset, &h.constSize, &h.dataSize, &h.descriptorCount,
                          &h.procTable, &h.procNames, &h.extDeclTable, &h.extScripts, &h.extDeclNames,
                          &h.callTable, &h.dllEntryTable, &h.loadDataSize, &h.loadDataOffset,
                          &h.sharedSize, &h.debugSize, &h.classSize, &h.extProcSize, &h.classTypeId};
    for (uint16_t *f : fields) *f = v++;
    Bytes b = encode(h);
    ASSERT_EQ(b.size(), 68u);
    EXPECT_EQ(b[0], 3);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(zorReadU32(&b[8]), 0x11223344u);
    EXPECT_EQ(zorReadU32(&b[20]), 0x05060708u);
    EXPECT_EQ(zorReadU16(&b[24]), 0xFEED);
    EXPECT_EQ(zorReadU16(&b[26]), 0x0413);
    // The addition binds tighter than <<, so the message is the byte offset: 28 for the first
    // field and 64 for the last.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(zorReadU16(&b[28 + 2 * i]), 0x100 + i) << 28 + 2 * i;
    EXPECT_EQ(zorReadU16(&b[66]), 0);
    zorModuleHeader back = decode<zorModuleHeader>(b);
    EXPECT_EQ(encode(back), b);
}

// Each record written with distinct field values: the bytes at each offset,
// and the same record read back.
TEST(ModFormat, RecordsRoundTripFieldByField) {
    {
        // hasLocals is -1 here and must fill all four bytes with FF. The words at 12, 16 and 26
        // must be written as 0, over the 0xCC that encode() put there.
        zorProcEntry e{0x01020304, 0x40AABBCC, -1, 0, 7, 9, 33, 3};
        Bytes b = encode(e);
        EXPECT_EQ(zorReadU32(&b[0]), 0x01020304u);
        EXPECT_EQ(zorReadU32(&b[4]), 0x40AABBCCu);
        EXPECT_EQ(zorReadU32(&b[8]), 0xFFFFFFFFu);
        EXPECT_EQ(zorReadU32(&b[12]), 0u);
        EXPECT_EQ(zorReadU16(&b[16]), 0);
        EXPECT_EQ(zorReadU16(&b[18]), 7);
        EXPECT_EQ(zorReadU16(&b[20]), 9);
        EXPECT_EQ(zorReadU16(&b[22]), 33);
        EXPECT_EQ(zorReadU16(&b[24]), 3);
        EXPECT_EQ(zorReadU16(&b[26]), 0);
        EXPECT_EQ(encode(decode<zorProcEntry>(b)), b);
    }
    {
        zorCallDef c{0x11, 0x2233, 0x4455, 0x66, 0x77, 0x88, 0x99AABBCC};
        Bytes b = encode(c);
        ASSERT_EQ(b.size(), 24u);
        EXPECT_EQ(zorReadU32(&b[0]), 0x11u);
        EXPECT_EQ(zorReadU16(&b[4]), 0x2233);
        EXPECT_EQ(zorReadU16(&b[6]), 0x4455);
        EXPECT_EQ(zorReadU32(&b[8]), 0x66u);
        EXPECT_EQ(zorReadU32(&b[12]), 0x77u);
        EXPECT_EQ(zorReadU32(&b[16]), 0x88u);
        EXPECT_EQ(zorReadU32(&b[20]), 0x99AABBCCu);
        EXPECT_EQ(encode(decode<zorCallDef>(b)), b);
    }
    {
        zorDllEntry d{5, ZOR_DLL_BY_ORDINAL, 300};
        Bytes b = encode(d);
        EXPECT_EQ(b, (Bytes{5, 0, 0, 0, 1, 0, 0x2C, 1}));
        EXPECT_EQ(encode(decode<zorDllEntry>(b)), b);
    }
    {
        zorGlobalEntry g{0x00030084, 9, 0x24, 0xDEADBEEF, 8};
        Bytes b = encode(g);
        EXPECT_EQ(zorReadU32(&b[0]), 0x00030084u);
        EXPECT_EQ(zorReadU16(&b[4]), 9);
        EXPECT_EQ(zorReadU16(&b[6]), 0x24);
        EXPECT_EQ(zorReadU32(&b[8]), 0xDEADBEEFu);
        EXPECT_EQ(zorReadU16(&b[12]), 8);
        EXPECT_EQ(zorReadU16(&b[14]), 0);
        EXPECT_EQ(encode(decode<zorGlobalEntry>(b)), b);
    }
    {
        Bytes b = encode(zorVarEntry{0x00050006, 12, 0x16});
        // The low word comes first, so the layout index in the type's high word sits at offset 2
        // of the entry. The damaged case for a missing layout writes to that place.
        EXPECT_EQ(b, (Bytes{6, 0, 5, 0, 12, 0, 0x16, 0}));
        EXPECT_EQ(encode(decode<zorVarEntry>(b)), b);
        b = encode(zorExtDeclEntry{0x40112233, 4});
        EXPECT_EQ(b, (Bytes{0x33, 0x22, 0x11, 0x40, 4, 0, 0, 0}));
        b = encode(zorLoadDataHeader{8, 20, 32, 100});
        EXPECT_EQ(b, (Bytes{8, 0, 20, 0, 32, 0, 100, 0}));
        b = encode(zorSharedDataHeader{12, 40, 60, 80});
        // The four offsets are not adjacent: bytes 4 to 7 between the second and the third are
        // written as 0.
        EXPECT_EQ(b, (Bytes{12, 0, 40, 0, 0, 0, 0, 0, 60, 0, 80, 0}));
        b = encode(zorDebugHeader{4});
        EXPECT_EQ(b, (Bytes{0, 0, 4, 0}));
        b = encode(zorProcInfoHead{3, 0x81});
        EXPECT_EQ(b, (Bytes{3, 0, 0, 0, 0x81, 0, 0, 0}));
        b = encode(zorLayoutField{0x00020000, 6, 0x12});
        EXPECT_EQ(b, (Bytes{0, 0, 2, 0, 6, 0, 0x12, 0}));
    }
    {
        // The first byte of a layout is its kind: 0 for a record, 1 for an array and 2 for the
        // third head below. A reader picks the head by this byte, so an unknown kind such as 7 has
        // to be refused.
        zorRecordLayoutHead r{48, 0x20ABCDEF, 12, 2, 4 | 1};
        Bytes b = encode(r);
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(zorReadU16(&b[2]), 48);
        EXPECT_EQ(zorReadU32(&b[4]), 0u);  // name pointer at run time
        EXPECT_EQ(zorReadU32(&b[8]), 0x20ABCDEFu);
        EXPECT_EQ(zorReadU16(&b[12]), 12);
        EXPECT_EQ(zorReadU16(&b[14]), 2);
        EXPECT_EQ(zorReadU16(&b[16]), 5);
        EXPECT_EQ(encode(decode<zorRecordLayoutHead>(b)), b);
    }
    {
        zorAdtLayoutHead a;
        a.size = 60;
        a.hostValue = 0x12345678;  // only its low 16 bits are kept
        a.signature = 0x21000001;
        for (int i = 0; i < 4; ++i) a.supportSlots[i] = (uint16_t)(10 + i);
        a.fieldCount = 1;
        Bytes b = encode(a);
        EXPECT_EQ(b[0], 2);
        EXPECT_EQ(zorReadU32(&b[8]), 0x5678u);
        EXPECT_EQ(zorReadU32(&b[12]), 0x21000001u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(zorReadU16(&b[16 + 2 * i]), 10 + i);
        EXPECT_EQ(zorReadU16(&b[24]), 1);
        EXPECT_EQ(encode(decode<zorAdtLayoutHead>(b)), b);
    }
    {
        // The head ends at 12, so the dimension 3 lies at 12 and 4 at 16. The element type keeps
        // its layout index in the high word, as variables do.
        Bytes b = arrayLayout(0x00010000 | 0x2000, {3, 4});
        EXPECT_EQ(b.size(), 20u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(zorReadU16(&b[2]), 20);
        EXPECT_EQ(zorReadU32(&b[4]), 0x00012000u);
        EXPECT_EQ(b[8], 2);
        EXPECT_EQ(zorReadU16(&b[10]), 0x0102);
        EXPECT_EQ(zorReadU32(&b[16]), 4u);
    }
}

TEST(ModFormat, NameListsAndSizeRules) {
    Bytes l = nameList({"ab", "c"});
    EXPECT_EQ(l, (Bytes{'a', 'b', 0, 'c', 0, 0, 0, 0}));  // size 6, padded to 8
    // An empty list is one closing NUL, padded to 4 bytes.
    EXPECT_EQ(nameList({}), (Bytes{0, 0, 0, 0}));
    size_t size;
    unsigned count;
    // The size reported counts the closing NUL but not the padding: 3 + 2 + 1 = 6.
    ASSERT_EQ(zorCheckNameList(l.data(), l.size(), &size, &count), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(zorNameListEntry(l.data(), 1), "c");
    // Asking for an entry past the last name gives null, so the closing NUL is not taken for an
    // empty name.
    EXPECT_EQ(zorNameListEntry(l.data(), 2), nullptr);
    Bytes cut = {'a', 'b', 0, 'c', 0};  // the closing NUL missing
    EXPECT_EQ(zorCheckNameList(cut.data(), cut.size(), &size, &count), ZOR_MODULE_ERR_FORMAT);
    EXPECT_EQ(zorCheckNameList(cut.data(), 0, &size, &count), ZOR_MODULE_ERR_FORMAT);

    EXPECT_EQ(zorLayoutTableSize(1), 8u);
    EXPECT_EQ(zorLayoutTableSize(2), 36u);
    EXPECT_EQ(zorProcInfoAreaSize(1), 4u);
    // The sizes below can be followed by hand. Three entries of 28 bytes with a 4-byte head are
    // 88. A class entry with a 5-letter name is 5 + 1 + 2 + 4 = 12. An external procedure with a
    // 6-letter name and a 40-byte descriptor is 6 + 1 + 2 + 2 + 40 = 51, with no padding.
    EXPECT_EQ(zorProcInfoAreaSize(3), 20u);
    EXPECT_EQ(zorProcInfoRecordSize(0, 1), 12u);
    EXPECT_EQ(zorCountedTableSize(3, 28), 88u);
    EXPECT_EQ(zorArrayLayoutSize(2), 20u);
    EXPECT_EQ(zorClassEntrySize(5), 12u);
    EXPECT_EQ(zorExtProcEntrySize(6, 40), 51u);
}

// ---- whole modules ---------------------------------------------------------------------

TEST(ModFormat, MinimalModuleSizes) {
    Built b = build(minimalModule());
    EXPECT_EQ(b.h.loadDataSize, 8);
    EXPECT_EQ(b.h.debugSize, 4);
    EXPECT_EQ(b.h.sharedSize, 28);  // header 12, offsets 4, information record 12
    EXPECT_EQ(b.h.classPos, 0u);
    EXPECT_EQ(b.h.extProcPos, 0u);
    EXPECT_EQ(b.h.constOffset, 0);
    // procedure table at 68: 4 + 28; name list "Main" padded to 8; load data.
    EXPECT_EQ(b.h.procTable, 68);
    EXPECT_EQ(b.h.procNames, 100);
    EXPECT_EQ(b.h.loadDataOffset, 108);
    EXPECT_EQ(b.h.scriptBase, 116);
    EXPECT_EQ(b.h.sharedPos, 116u + 5u);  // code unpadded, shared data follows directly
    EXPECT_EQ(checkModuleFile(b.file.data(), b.file.size()), 0);
}

TEST(ModFormat, FullModuleChecksAndReadsBack) {
    Module m = fullModule();
    Built b = build(m);
    const Bytes &f = b.file;
    ASSERT_EQ(checkModuleFile(f.data(), f.size()), 0);

    zorModuleHeader h;
    ASSERT_EQ(readModuleHeader(f.data(), f.size(), h), 0);
    EXPECT_EQ(encode(h), Bytes(f.begin(), f.begin() + 68));
    // Sections start at multiples of 4 up to the script base.
    for (uint16_t off : {h.constOffset, h.procTable, h.extDeclTable, h.procNames, h.extScripts,
                         h.extDeclNames, h.callTable, h.dllEntryTable, h.loadDataOffset, h.scriptBase})
        EXPECT_EQ(off % 4, 0) << off;
    // The blocks behind the code follow one another without gaps, and the last one ends the file.
    EXPECT_EQ(h.debugPos, h.sharedPos + h.sharedSize);
    EXPECT_EQ(h.classPos, h.debugPos + h.debugSize);
    EXPECT_EQ(h.extProcPos, h.classPos + h.classSize);
    EXPECT_EQ(f.size(), h.extProcPos + h.extProcSize);

    // One facts object goes through all the part checks. Each adds the counts it found, and
    // checkCrossReferences at the end compares indexes from one part with counts from another, so
    // the same object has to be passed along.
    zorModuleFacts facts;
    ASSERT_EQ(checkResidentPart(h, f.data(), h.scriptBase, facts), 0);
    EXPECT_EQ(facts.procCount, 2);
    EXPECT_EQ(facts.extScriptCount, 2);
    EXPECT_EQ(facts.callCount, 4);
    EXPECT_EQ(facts.dllLibraryCount, 2);
    EXPECT_EQ(facts.globalCount, 2);

    // Needs one element per procedure, two here, since a procedure without locals also gets a
    // reference, with table 0.
    zorLocalTableRef refs[2];
    ASSERT_EQ(locateLocalTables(h, f.data(), h.scriptBase, refs), 0);
    EXPECT_EQ(refs[0].table, h.procTable + 4 + 2 * 28);
    EXPECT_EQ(refs[0].names, refs[0].table + 4 + 2 * 8);
    EXPECT_EQ(refs[1].table, 0);
    // The OR is 0x16, as the bit of 4 is already part of 0x16.
    EXPECT_EQ(zorReadU16(&f[refs[0].table + 2]), 0x16 | 4);  // OR of the entries' flags
    EXPECT_STREQ(zorNameListEntry(&f[refs[0].names], 1), "r");

    for (size_t i = 0; i < m.procs.size(); ++i) {
        zorProcEntry e;
        readRecord(&f[h.procTable + 4 + i * 28], e);
        EXPECT_EQ(e.codeSize, m.procs[i].code.size());
        EXPECT_EQ(Bytes(f.begin() + e.codePos, f.begin() + e.codePos + e.codeSize), m.procs[i].code);
        EXPECT_EQ(e.scopeFlags, m.procs[i].scope);
        EXPECT_STREQ(zorNameListEntry(&f[h.procNames], (unsigned)i), m.procs[i].name.c_str());
    }
    for (size_t i = 0; i < m.calls.size(); ++i) {
        zorCallDef c;
        readRecord(&f[h.callTable + 4 + i * 24], c);
        EXPECT_EQ(encode(c), encode(m.calls[i]));
    }
    // DLL entries: by name with the name's index, by ordinal with flag 1.
    zorDllEntry d0, d1;
    readRecord(&f[h.dllEntryTable + 4], d0);
    readRecord(&f[h.dllEntryTable + 12], d1);
    EXPECT_EQ(d0.flags, 0);
    EXPECT_EQ(d0.ordinalOrName, 0);
    EXPECT_EQ(d1.flags, ZOR_DLL_BY_ORDINAL);
    EXPECT_EQ(d1.ordinalOrName, 17);

    ASSERT_EQ(checkSharedData(h, &f[h.sharedPos], h.sharedSize, facts), 0);
    EXPECT_EQ(facts.layoutCount, 2);
    EXPECT_EQ(facts.moduleVarCount, 3);
    // Two layouts: a 36-byte layout table.
    zorSharedDataHeader sh;
    readRecord(&f[h.sharedPos], sh);
    EXPECT_EQ(sh.moduleVars, 12);
    EXPECT_EQ(sh.procInfo - sh.layouts > 36, true);
    // Offsets in the layout table count from the start of the shared block, so the first layout
    // lies right behind the 36-byte table.
    EXPECT_EQ(zorReadU32(&f[h.sharedPos + sh.layouts + 4]), sh.layouts + 36u);
    // Information record of the second procedure: 2 parameters and their names.
    uint32_t rec = zorReadU32(&f[h.sharedPos + sh.procInfo + 4]);
    zorProcInfoHead ph;
    readRecord(&f[h.sharedPos + rec], ph);
    EXPECT_EQ(ph.paramCountPlusOne, 3);
    EXPECT_EQ(ph.resultType, 0x81u);
    // 16 is the 8-byte head plus two parameter types of 4 bytes.
    EXPECT_STREQ(zorNameListEntry(&f[h.sharedPos + rec + 16], 1), "rec");

    ASSERT_EQ(checkDebugBlock(&f[h.debugPos], h.debugSize, facts), 0);
    ASSERT_EQ(checkClassTable(&f[h.classPos], h.classSize, facts), 0);
    EXPECT_EQ(facts.highestClassId, 3);
    EXPECT_EQ(h.classSize, 2 + (5 + 7) + (4 + 7) + 1);
    ASSERT_EQ(checkExtProcTable(&f[h.extProcPos], h.extProcSize, facts), 0);
    // Two host functions: the count word is 3.
    EXPECT_EQ(zorReadU16(&f[h.extProcPos]), 3);
    EXPECT_EQ(h.extProcSize, 2 + zorExtProcEntrySize(6, 40) + zorExtProcEntrySize(6, 44));
    EXPECT_EQ(checkCrossReferences(h, f.data(), h.scriptBase, facts), 0);
}

TEST(ModFormat, OneLayoutGivesAnEightByteTable) {
    Module m = minimalModule();
    m.layouts = {arrayLayout(0x80, {5})};
    Built b = build(m);
    ASSERT_EQ(checkModuleFile(b.file.data(), b.file.size()), 0);
    zorSharedDataHeader sh;
    readRecord(&b.file[b.h.sharedPos], sh);
    EXPECT_EQ(zorReadU16(&b.file[b.h.sharedPos + sh.layouts]), 1);
    EXPECT_EQ(zorReadU32(&b.file[b.h.sharedPos + sh.layouts + 4]), sh.layouts + 8u);
}

TEST(ModFormat, ModuleWithoutProcedures) {
    Module m;
    m.globals = {{"G", {0x81, 1, 4, 0x33333333, 4}}};
    Built b = build(m);
    EXPECT_EQ(b.h.procTable, 0);
    // Without procedures and layouts the block is nothing but its 12-byte header; no empty
    // information area is written.
    EXPECT_EQ(b.h.sharedSize, 12);
    EXPECT_EQ(checkModuleFile(b.file.data(), b.file.size()), 0);
}

// ---- refusals --------------------------------------------------------------------------

using Mutation = void (*)(Built &);

// Overwrites two bytes in place. b.h is left as it was, so a mutation still finds its target
// through the positions of the undamaged file.
void set16(Built &b, size_t at, uint16_t v) { zorWriteU16(&b.file[at], v); }
void set32(Built &b, size_t at, uint32_t v) { zorWriteU32(&b.file[at], v); }

struct Corruption {
    const char *what;
    Mutation apply;
    zorStatus expect;
};

// Damages are written as position sums: table start, 4 bytes of head, entry size times index, then
// the field's offset. callTable + 4 + 24 + 6 is thus the slot of the second call. Plain numbers
// from 8 to 64 are header offsets. Positions inside the shared or load-data block need that
// block's file position added. The mutations have no captures, which lets them convert to plain
// function pointers.
const Corruption corruptions[] = {
    {"magic", [](Built &b) { set16(b, 24, 0xFEEE); }, ZOR_MODULE_ERR_FORMAT},
    {"version", [](Built &b) { set16(b, 26, 0x0412); }, ZOR_MODULE_ERR_FORMAT},
    {"script base at the limit", [](Built &b) { set16(b, 28, 65364); }, ZOR_MODULE_ERR_SCRIPT_BASE},
    {"script base inside the header", [](Built &b) { set16(b, 28, 40); }, ZOR_MODULE_ERR_FORMAT},
    {"truncated header", [](Built &b) { b.file.resize(60); }, ZOR_MODULE_ERR_FILE},
    {"truncated file", [](Built &b) { b.file.resize(b.file.size() - 1); }, ZOR_MODULE_ERR_FILE},
    {"shared block past the end", [](Built &b) { set32(b, 8, (uint32_t)b.file.size()); }, ZOR_MODULE_ERR_FILE},
    {"debug block before the code", [](Built &b) { set32(b, 12, 4); }, ZOR_MODULE_ERR_FORMAT},
    {"class table size without position", [](Built &b) { set32(b, 16, 0); }, ZOR_MODULE_ERR_FORMAT},
    {"descriptor area larger than the data", [](Built &b) { set16(b, 36, 4); }, ZOR_MODULE_ERR_FORMAT},
    {"constant data beyond the resident part", [](Built &b) { set16(b, 32, 0x1000); }, ZOR_MODULE_ERR_FORMAT},
    {"constant data above the pool limit", [](Built &b) { set16(b, 32, 20481); }, ZOR_MODULE_ERR_FORMAT},
    {"procedure count above the table", [](Built &b) { set16(b, b.h.procTable, 0x300); }, ZOR_MODULE_ERR_FORMAT},
    {"procedure code beyond the code area",
     [](Built &b) { set16(b, b.h.procTable + 4 + 22, 0x4000); }, ZOR_MODULE_ERR_FORMAT},
    {"procedure code position inside the resident part",
     [](Built &b) { set32(b, b.h.procTable + 4, 68); }, ZOR_MODULE_ERR_FORMAT},
    {"local-table marker neither 0 nor -1",
     [](Built &b) { set32(b, b.h.procTable + 4 + 8, 5); }, ZOR_MODULE_ERR_FORMAT},
    {"local table with more entries than names",
     [](Built &b) { set16(b, b.h.procTable + 4 + 2 * 28, 3); }, ZOR_MODULE_ERR_FORMAT},
    {"procedure-name list missing", [](Built &b) { set16(b, 40, 0); }, ZOR_MODULE_ERR_FORMAT},
    {"offset into the header", [](Built &b) { set16(b, 44, 20); }, ZOR_MODULE_ERR_FORMAT},
    {"external declaration naming a missing script",
     [](Built &b) { set16(b, b.h.extDeclTable + 4 + 4, 2); }, ZOR_MODULE_ERR_FORMAT},
    {"load-data block smaller than its header", [](Built &b) { set16(b, 52, 6); }, ZOR_MODULE_ERR_FORMAT},
    {"DLL entry naming a missing library",
     [](Built &b) { set16(b, b.h.dllEntryTable + 4, 2); }, ZOR_MODULE_ERR_FORMAT},
    {"DLL entry naming a missing entry name",
     [](Built &b) { set16(b, b.h.dllEntryTable + 4 + 6, 1); }, ZOR_MODULE_ERR_FORMAT},
    {"global table offset past the block", [](Built &b) { set16(b, b.loadData + 4, 0x7000); }, ZOR_MODULE_ERR_FORMAT},
    {"global constant outside the pool",
     [](Built &b) {
         // The table's offset is read from the load-data header and counts from that block. 4 + 16
         // + 4 then skips the head, the entry of G and the type of K.
         uint16_t gt = zorReadU16(&b.file[b.loadData + 4]);
         set16(b, b.loadData + gt + 4 + 16 + 4, 0x100);
     },
     ZOR_MODULE_ERR_FORMAT},
    {"call to a DLL entry that does not exist",
     [](Built &b) { set16(b, b.h.callTable + 4 + 6, 2); }, ZOR_MODULE_ERR_FORMAT},
    {"call to a host function that does not exist",
     [](Built &b) { set16(b, b.h.callTable + 4 + 24 + 6, 2); }, ZOR_MODULE_ERR_FORMAT},
    {"call with an unknown binding", [](Built &b) { set32(b, b.h.callTable + 4 + 16, 6); }, ZOR_MODULE_ERR_FORMAT},
    {"object result with a class beyond the table",
     [](Built &b) { set16(b, b.h.callTable + 4 + 24 + 4, 9); }, ZOR_MODULE_ERR_FORMAT},
    {"module variable past the data area",
     [](Built &b) { set16(b, b.shared + 12 + 4 + 4, 24); }, ZOR_MODULE_ERR_FORMAT},
    {"record variable naming a missing layout",
     [](Built &b) { set16(b, b.h.procTable + 4 + 2 * 28 + 4 + 8 + 2, 5); }, ZOR_MODULE_ERR_FORMAT},
    {"layout count above the table", [](Built &b) { set16(b, b.shared + b.layoutTable, 40); }, ZOR_MODULE_ERR_FORMAT},
    {"layout offset past the block", [](Built &b) { set32(b, b.shared + b.layoutTable + 4, 0x8000); }, ZOR_MODULE_ERR_FORMAT},
    {"layout of an unknown kind",
     [](Built &b) { b.file[b.shared + zorReadU32(&b.file[b.shared + b.layoutTable + 4])] = 7; },
     ZOR_MODULE_ERR_FORMAT},
    {"layout size past the block",
     [](Built &b) { set16(b, b.shared + zorReadU32(&b.file[b.shared + b.layoutTable + 4]) + 2, 0xFFF0); },
     ZOR_MODULE_ERR_FORMAT},
    {"record layout with more fields than names",
     [](Built &b) { set16(b, b.shared + zorReadU32(&b.file[b.shared + b.layoutTable + 4]) + 14, 3); },
     ZOR_MODULE_ERR_FORMAT},
    {"array layout with more dimensions than its size",
     [](Built &b) { b.file[b.shared + zorReadU32(&b.file[b.shared + b.layoutTable + 8]) + 8] = 9; },
     ZOR_MODULE_ERR_FORMAT},
    {"procedure information past the block",
     [](Built &b) { set32(b, b.shared + b.procInfo, 0xFFFF); }, ZOR_MODULE_ERR_FORMAT},
    {"parameter count beyond the record",
     [](Built &b) { set16(b, b.shared + zorReadU32(&b.file[b.shared + b.procInfo + 4]), 200); },
     ZOR_MODULE_ERR_FORMAT},
    {"parameter count zero", [](Built &b) { set16(b, b.shared + zorReadU32(&b.file[b.shared + b.procInfo]), 0); },
     ZOR_MODULE_ERR_FORMAT},
    {"debug names fewer than DLL entries", [](Built &b) { set16(b, b.debug + 2, 0); }, ZOR_MODULE_ERR_FORMAT},
    {"class id above the highest", [](Built &b) { set16(b, b.h.classPos, 1); }, ZOR_MODULE_ERR_FORMAT},
    {"class table without its closing name",
     [](Built &b) { b.file[b.h.classPos + b.h.classSize - 1] = 'x'; }, ZOR_MODULE_ERR_FORMAT},
    {"external procedure count too high", [](Built &b) { set16(b, b.h.extProcPos, 9); }, ZOR_MODULE_ERR_FORMAT},
    {"external procedure count zero", [](Built &b) { set16(b, b.h.extProcPos, 0); }, ZOR_MODULE_ERR_FORMAT},
    {"external procedure descriptor past the table",
     [](Built &b) { set16(b, b.h.extProcPos + 2 + 7 + 2, 0x1000); }, ZOR_MODULE_ERR_FORMAT},
    {"class module of an unknown class", [](Built &b) { set16(b, 64, 4); }, ZOR_MODULE_ERR_FORMAT},
    {"code ending inside an instruction",
     [](Built &b) {
         zorProcEntry e;
         readRecord(&b.file[b.h.procTable + 4], e);
         // The push wants four more bytes than the procedure has. The file goes on with the code
         // of Twice, so the check must hold to the procedure's own code size and not to the end of
         // the file.
         b.file[e.codePos + e.codeSize - 2] = ZOR_OP_PUSHI4;  // the HALT becomes a 6-byte push
     },
     ZOR_MODULE_ERR_FORMAT},
    {"lock list of length zero",
     [](Built &b) {
         zorProcEntry e;
         readRecord(&b.file[b.h.procTable + 4 + 28], e);
         set16(b, e.codePos + e.codeSize - 4, 0);
     },
     ZOR_MODULE_ERR_FORMAT},
};

TEST(ModFormat, DamagedFilesAreRefused) {
    for (const Corruption &c : corruptions) {
        // Built anew for each case, so damages do not add up, and checked before the damage, so a
        // refusal can come only from the change just made.
        Built b = build(fullModule());
        ASSERT_EQ(checkModuleFile(b.file.data(), b.file.size()), 0);
        c.apply(b);
        EXPECT_EQ(checkModuleFile(b.file.data(), b.file.size()), c.expect) << c.what;
    }
}

// A copy of the file ending exactly at a page that cannot be read, so that a
// read past its end faults instead of passing unnoticed.
class GuardedCopy {
  public:
    explicit GuardedCopy(const Bytes &b) {
        // Rounds the size up to whole pages and adds one for the guard. 5000 bytes need 2 + 1
        // pages; the guard starts at 8192 and the data at 8192 - 5000 = 3192, so the byte after
        // the last one cannot be read.
        size_t pages = (b.size() + 4095) / 4096 + 1;
        base_ = (uint8_t *)VirtualAlloc(nullptr, pages * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        // VirtualProtect fails without a place for the old protection, so old is passed although
        // it is not used. The tests assert guarded(), since without the guard page an overrun
        // would go unseen.
        guarded_ = base_ && VirtualProtect(base_ + (pages - 1) * 4096, 4096, PAGE_NOACCESS, &old);
        data_ = base_ + (pages - 1) * 4096 - b.size();
        memcpy(data_, b.data(), b.size());
    }
    // With MEM_RELEASE the size must be 0 and the address the one VirtualAlloc returned, hence
    // base_ and not data_.
    ~GuardedCopy() { VirtualFree(base_, 0, MEM_RELEASE); }
    const uint8_t *data() const { return data_; }
    bool guarded() const { return guarded_; }

  private:
    uint8_t *base_;
    uint8_t *data_;
    bool guarded_ = false;
};

// The outcomes allowed for damaged input. Random damage may leave a file acceptable, so 0 is
// included; any other status fails the test.
bool cleanStatus(zorStatus st) {
    return st == 0 || st == ZOR_MODULE_ERR_FILE || st == ZOR_MODULE_ERR_FORMAT ||
           st == ZOR_MODULE_ERR_SCRIPT_BASE;
}

TEST(ModFormat, RandomCorruptionIsRefusedCleanly) {
    const Bytes good = build(fullModule()).file;
    // The fixed seed gives the same sequence on each run, so the round number in a failure message
    // is enough to find the damaged file again.
    std::mt19937 rng(20261226);
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes f = good;
        int edits = 1 + (int)(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Drawn from the current size, because an earlier edit in the same round may have
            // shortened the file.
            size_t at = rng() % f.size();
            switch (rng() % 4) {
            case 0: f[at] = (uint8_t)rng(); break;
            case 1: f[at] ^= (uint8_t)(1u << (rng() % 8)); break;
            case 2: f[at] = (rng() & 1) ? 0xFF : 0x00; break;
            // Keeps at least one byte: an empty file would make the next edit take a remainder by
            // zero.
            case 3: f.resize(at ? at : 1); break;
            }
        }
        // Keep the magic and version most of the time, so that the checks
        // past the header are the ones exercised.
        if (f.size() >= 28 && rng() % 8) {
            // The size test above covers both words, which end at byte 28. The other draw leaves
            // the damage in place in about one round of eight.
            zorWriteU16(&f[24], ZOR_MODULE_MAGIC);
            zorWriteU16(&f[26], ZOR_MODULE_VERSION);
        }
        GuardedCopy g(f);
        ASSERT_TRUE(g.guarded());
        zorStatus st = checkModuleFile(g.data(), f.size());
        ASSERT_TRUE(cleanStatus(st)) << "round " << round << " status " << st;
        refused += st != 0;
    }
    // More than half of the rounds must be refused, which shows that the edits really reach
    // checked data. Not all can be, since an edit may write the value that was already there.
    EXPECT_GT(refused, 10000);
}

// Header fields and table heads drive every other read: random values in
// them, one or two at a time.
TEST(ModFormat, RandomHeaderAndCountValuesAreRefusedCleanly) {
    const Built good = build(fullModule());
    std::vector<size_t> spots;
    // The sixteen-bit words of the header from the block positions on. The 32-bit positions are
    // covered as two halves, so a change can hit either half alone.
    for (size_t at = 8; at < 68; at += 2) spots.push_back(at);
    for (uint16_t t : {good.h.procTable, good.h.extDeclTable, good.h.callTable, good.h.dllEntryTable})
        spots.push_back(t);
    for (size_t at = 0; at < 8; at += 2) spots.push_back(good.loadData + at);
    for (size_t at = 0; at < 12; at += 2) spots.push_back(good.shared + at);
    spots.push_back(good.shared + good.layoutTable);
    spots.push_back(good.debug + 2);
    spots.push_back(good.h.classPos);
    spots.push_back(good.h.extProcPos);
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        Bytes f = good.file;
        for (int e = 1 + (int)(rng() % 2); e > 0; --e) {
            size_t at = spots[rng() % spots.size()];
            // Half of the values are random; the others move the present value by -4 to +4, to
            // reach the borders of the range checks. A count of 2 becomes at most 6, and at the
            // low end wraps to 0xFFFE.
            uint16_t v = (rng() & 1) ? (uint16_t)rng() : (uint16_t)(zorReadU16(&f[at]) + (int)(rng() % 9) - 4);
            zorWriteU16(&f[at], v);
        }
        GuardedCopy g(f);
        ASSERT_TRUE(g.guarded());
        zorStatus st = checkModuleFile(g.data(), f.size());
        ASSERT_TRUE(cleanStatus(st)) << "round " << round << " status " << st;
    }
}

// The guard itself: the good file checks cleanly right against the page.
TEST(ModFormat, GuardedGoodFileChecks) {
    const Bytes good = build(fullModule()).file;
    GuardedCopy g(good);
    EXPECT_EQ(checkModuleFile(g.data(), good.size()), 0);
    // With size 0 the length alone must lead to the refusal, before the null pointer is read.
    EXPECT_EQ(checkModuleFile(nullptr, 0), ZOR_MODULE_ERR_FILE);
}

// The loader keeps its run-time fields where the header's bytes would be in
// front of the resident image: the resident checks must not touch offsets
// below 68. Here those bytes lie on a page that cannot be read.
TEST(ModFormat, ResidentChecksNeverReadTheHeaderRegion) {
    Built b = build(fullModule());
    uint8_t *mem = (uint8_t *)VirtualAlloc(nullptr, 3 * 4096 + 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(mem, nullptr);
    // Placed so that offset 68 falls on the first byte of the second page. Offsets 0 to 67 then
    // lie at the end of the first page, which is made unreadable after the copy. The allocation
    // leaves 64 KB and more behind it, enough for any 16-bit script base.
    uint8_t *resident = mem + 4096 - 68;
    memcpy(resident + 68, b.file.data() + 68, b.h.scriptBase - 68);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(mem, 4096, PAGE_NOACCESS, &old));
    zorModuleFacts facts;
    EXPECT_EQ(checkResidentPart(b.h, resident, b.h.scriptBase, facts), 0);
    zorLocalTableRef refs[2];
    EXPECT_EQ(locateLocalTables(b.h, resident, b.h.scriptBase, refs), 0);
    // The later blocks are not part of the resident image, so they come from the file buffer,
    // while the cross-check reads the resident image again.
    EXPECT_EQ(checkSharedData(b.h, &b.file[b.h.sharedPos], b.h.sharedSize, facts), 0);
    EXPECT_EQ(checkDebugBlock(&b.file[b.h.debugPos], b.h.debugSize, facts), 0);
    EXPECT_EQ(checkClassTable(&b.file[b.h.classPos], b.h.classSize, facts), 0);
    EXPECT_EQ(checkExtProcTable(&b.file[b.h.extProcPos], b.h.extProcSize, facts), 0);
    EXPECT_EQ(checkCrossReferences(b.h, resident, b.h.scriptBase, facts), 0);
    VirtualFree(mem, 0, MEM_RELEASE);
}

// The cross-check runs only once every part has been checked.
TEST(ModFormat, CrossCheckNeedsEveryPart) {
    Built b = build(minimalModule());
    zorModuleFacts facts;
    ASSERT_EQ(checkResidentPart(b.h, b.file.data(), b.h.scriptBase, facts), 0);
    // facts has seen the resident part alone, so the cross-check must refuse although the module
    // itself is valid.
    EXPECT_EQ(checkCrossReferences(b.h, b.file.data(), b.h.scriptBase, facts), ZOR_MODULE_ERR_FORMAT);
    // A shared block given with another size than the header's is a short read.
    EXPECT_EQ(checkSharedData(b.h, &b.file[b.h.sharedPos], b.h.sharedSize - 4, facts), ZOR_MODULE_ERR_FILE);
}

} // namespace
