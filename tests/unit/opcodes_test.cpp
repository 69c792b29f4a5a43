// The instruction table, the length table, the operand readers and stepping.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "opcodes.h"

namespace {

// Builds one instruction: zorWriteU16 stores the opcode in the first two bytes and the operands
// follow as raw bytes, so a word operand is passed low byte first (0x1234 as 0x34, 0x12). The
// operand count is not checked against the table, which lets tests build truncated instructions.
std::vector<uint8_t> op(uint16_t code, std::initializer_list<uint8_t> operands = {}) {
    std::vector<uint8_t> v(2 + operands.size());
    zorWriteU16(v.data(), code);
    std::copy(operands.begin(), operands.end(), v.begin() + 2);
    return v;
}

void append(std::vector<uint8_t> &code, const std::vector<uint8_t> &ins) {
    code.insert(code.end(), ins.begin(), ins.end());
}

// Offsets of the instruction starts found by stepping from 0.
std::vector<size_t> starts(const std::vector<uint8_t> &code) {
    std::vector<size_t> out;
    size_t pos = 0;
    while (pos < code.size()) {
        // The position is recorded before the step, so an instruction that cannot be stepped over
        // still appears as the last entry. The loop relies on every successful step moving
        // forward.
        out.push_back(pos);
        pos = zorNextInstruction(code.data(), code.size(), pos);
        if (pos == (size_t)-1) break;
    }
    return out;
}

TEST(Opcodes, TableIsNumberedAndLengthsFollowOperandLayouts) {
    initOpcodeLengths();
    for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) {
        const zorOpcodeInfo &info = zorOpcodeTable[i];
        ASSERT_EQ(info.number, i);
        EXPECT_EQ(zorOpcodeLengths[i], info.length) << info.name;
        zorOperandSpec ops[ZOR_MAX_OPERANDS];
        unsigned n = zorOpcodeOperandSpecs(i, ops);
        // Starts at 2 for the opcode word and grows by each operand's width. PUSHI8, at 10 bytes,
        // therefore carries 8 operand bytes.
        unsigned len = 2;
        bool variable = false;
        for (unsigned k = 0; k < n; ++k) {
            // With a J or K operand the length cannot be summed from widths, so the table must
            // hold ZOR_OP_VARIABLE_LENGTH instead.
            if (ops[k].width == 'J' || ops[k].width == 'K') variable = true;
            else {
                EXPECT_NE(zorOperandWidth(ops[k].width), 0u) << info.name;
                EXPECT_NE(ops[k].kind, 0) << info.name;
                len += zorOperandWidth(ops[k].width);
            }
        }
        if (variable) {
          EXPECT_EQ(info.length, ZOR_OP_VARIABLE_LENGTH) << info.name;
        }
        else EXPECT_EQ(info.length, len) << info.name;
        // The variable-length marker is not a byte count, so 0 stands in for it in the comparison
        // with the limit.
        EXPECT_LE(info.length == ZOR_OP_VARIABLE_LENGTH ? 0u : info.length, ZOR_MAX_FIXED_INSTRUCTION);
    }
    EXPECT_EQ(zorOpcodeLengths[ZOR_OP_ON_GOTO], 255);
    EXPECT_EQ(zorOpcodeLengths[ZOR_OP_MAKE_LOCKLIST], 255);
}

TEST(Opcodes, NamesAndNumbers) {
    // The lengths include the opcode word, so a row with length 2 has no operand bytes.
    struct { unsigned num; const char *name; unsigned len; } cases[] = {
        {ZOR_OP_HALT, "HALT", 2},
        {ZOR_OP_STATEMENT_W, "STATEMENT_W", 4},
        {ZOR_OP_PUSHI8, "PUSHI8", 10},
        {ZOR_OP_ENTER_W, "ENTER_W", 10},
        {ZOR_OP_ARRAY_INDEX_SAVE_B, "ARRAY_INDEX&SAVE_B", 3},
        {ZOR_OP_DYNARRAY_INDEX_SAVE_W, "DYNARRAY_INDEX&SAVE_W", 6},
        {ZOR_OP_NULL, "NULL", 2},
        {ZOR_OP_ERROR, "ERROR", 2},
        {ZOR_OP_PUSH_GLOBALV_MEM_B, "PUSH_GLOBALV_MEM_W", 4},  // 326 shares 327's name
        {ZOR_OP_PUSH_GLOBALV_MEM_W, "PUSH_GLOBALV_MEM_W", 6},
        {ZOR_OP_FOR_NEXT_V, "FOR_NEXT_V", 12},
        {ZOR_OP_PUSHI_0, "PUSHI_0", 2},
        {ZOR_OP_PUSHI_31, "PUSHI_31", 2},
        {ZOR_OP_CALLXM_B, "CALLXM_B", 5},
        {ZOR_OP_STORE_LOC4, "STORE_LOC4", 4},
    };
    for (auto &c : cases) {
        EXPECT_STREQ(zorOpcodeName(c.num), c.name);
        EXPECT_EQ(zorOpcodeTable[c.num].length, c.len) << c.name;
    }
    EXPECT_EQ(ZOR_OP_PUSH_GLOBALV_MEM_B, 326);
    EXPECT_EQ(ZOR_OP_ON_GOTO, 268);
    EXPECT_EQ(ZOR_OP_MAKE_LOCKLIST, 444);
    EXPECT_EQ(ZOR_OP_STORE_LOC4, 450);
    // Needs PUSHI_0 to PUSHI_31 to be numbered consecutively, because the pushed value is the
    // opcode's distance from ZOR_OP_PUSHI_0.
    for (unsigned v = 0; v <= 31; ++v)
        EXPECT_EQ(std::string(zorOpcodeName(ZOR_OP_PUSHI_0 + v)), "PUSHI_" + std::to_string(v));
    // 451 comes right after STORE_LOC4 at 450, and 0xFFFF is the largest 16-bit opcode. Both must
    // get the fallback name.
    EXPECT_STREQ(zorOpcodeName(451), "Illegal OpCode");
    EXPECT_STREQ(zorOpcodeName(0xFFFF), "Illegal OpCode");
    // 163 and 164 behave as 17 and 21: same layouts.
    EXPECT_STREQ(zorOpcodeOperands(ZOR_OP_PUSH_ADDR_B), zorOpcodeOperands(ZOR_OP_PUSH_LOC4_B));
    EXPECT_STREQ(zorOpcodeOperands(ZOR_OP_PUSH_ADDR_W), zorOpcodeOperands(ZOR_OP_PUSH_LOC4_W));
}

// Every _B opcode with a _W twin carries the same operand kinds in the same
// order; its widths are the byte forms of the twin's.
TEST(Opcodes, ByteAndWordFormsAgree) {
    unsigned pairs = 0;
    for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) {
        std::string name = zorOpcodeName(i);
        // The size test comes first so that size() - 2 cannot wrap for a very short name. Opcode
        // 326 is not taken as a byte form here, since its name ends in _W.
        if (name.size() < 3 || name.compare(name.size() - 2, 2, "_B") != 0) continue;
        std::string twin = name.substr(0, name.size() - 2) + "_W";
        unsigned w = ZOR_OPCODE_COUNT;
        // The twin is found by name, not by number, and ZOR_OPCODE_COUNT left in w means that none
        // exists.
        for (unsigned j = 0; j < ZOR_OPCODE_COUNT; ++j)
            if (j != i && twin == zorOpcodeName(j)) w = j;
        if (w == ZOR_OPCODE_COUNT) continue;
        ++pairs;
        zorOperandSpec b[ZOR_MAX_OPERANDS], wd[ZOR_MAX_OPERANDS];
        unsigned nb = zorOpcodeOperandSpecs(i, b), nw = zorOpcodeOperandSpecs(w, wd);
        ASSERT_EQ(nb, nw) << name;
        for (unsigned k = 0; k < nb; ++k) {
            EXPECT_EQ(b[k].kind, wd[k].kind) << name << " operand " << k;
            // A single operand may have the same width in both forms; the strict length comparison
            // after the loop demands that at least one is narrower.
            EXPECT_LE(zorOperandWidth(b[k].width), zorOperandWidth(wd[k].width)) << name;
        }
        EXPECT_LT(zorOpcodeTable[i].length, zorOpcodeTable[w].length) << name;
    }
    // Opcodes without a twin are skipped silently, so this floor catches a renaming that would
    // leave the loop with little or nothing to compare.
    EXPECT_GE(pairs, 60u);
}

TEST(Opcodes, ByteOperandReadings) {
    // The same byte reads differently by width letter: 0xFF is -1 under n and c but 255 under b.
    // Under x, 0x80 becomes -128 and then the unsigned word 0xFF80, while 0x7F stays 127.
    const uint8_t ff = 0xFF, zero = 0x00, x80 = 0x80, x7f = 0x7F;
    // PUSHI1N pushes operand - 256; PUSHI1 the unsigned byte.
    EXPECT_EQ(zorReadOperand(&zero, 'n'), -256);
    EXPECT_EQ(zorReadOperand(&ff, 'n'), -1);
    EXPECT_EQ(zorReadOperand(&ff, 'b'), 255);
    EXPECT_EQ(zorReadOperand(&ff, 'c'), -1);
    // PUSHA_LOC_DESCR_B: sign-extended to a word, then unsigned.
    EXPECT_EQ(zorReadOperand(&x80, 'x'), 0xFF80);
    EXPECT_EQ(zorReadOperand(&x7f, 'x'), 0x7F);
    zorOperandSpec s[ZOR_MAX_OPERANDS];
    // The operand count is asserted before s[0] is looked at, since s is reused and would
    // otherwise still hold the previous opcode's operand.
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_PUSHI1N, s), 1u);
    EXPECT_EQ(s[0].width, 'n');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_PUSHA_LOC_DESCR_B, s), 1u);
    EXPECT_EQ(s[0].width, 'x');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_GENREF_DESCR_B, s), 1u);
    EXPECT_EQ(s[0].width, 'c');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_STRCAT_B, s), 1u);
    EXPECT_EQ(s[0].width, 'b');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_CONST_STRING_B, s), 2u);
    EXPECT_EQ(s[0].width, 'b');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_ADDL_CONST_B, s), 1u);
    EXPECT_EQ(s[0].width, 'c');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_ADDL_CONST_W, s), 1u);
    EXPECT_EQ(s[0].width, 'w');
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_JUMP_B, s), 1u);
    EXPECT_EQ(s[0].width, 'b');  // forward only
    ASSERT_EQ(zorOpcodeOperandSpecs(ZOR_OP_JUMP_W, s), 1u);
    // The signed word lets JUMP_W go backwards, which the unsigned byte of JUMP_B cannot express.
    EXPECT_EQ(s[0].width, 's');
}

TEST(Opcodes, OperandFitsDecidesByteForm) {
    // Each letter is tried on both sides of its limits. An x operand takes only 0 to 127: 128
    // would be stored as 0x80 and read back as 0xFF80, so it needs the word form.
    struct { char w; int64_t v; bool fits; } cases[] = {
        {'b', 0, true}, {'b', 255, true}, {'b', 256, false}, {'b', -1, false},
        {'c', -128, true}, {'c', 127, true}, {'c', 128, false}, {'c', -129, false},
        {'x', 0, true}, {'x', 127, true}, {'x', 128, false}, {'x', -1, false},
        {'w', 65535, true}, {'w', 65536, false}, {'s', -32768, true}, {'s', 32768, false},
    };
    for (auto &c : cases) EXPECT_EQ(zorOperandFits(c.w, c.v), c.fits) << c.w << " " << c.v;
}

TEST(Opcodes, UnalignedLittleEndianReadersAndWriters) {
    uint8_t buf[16] = {};
    // The three values lie back to back at odd offsets 1, 3 and 7 and fill bytes 1 to 14. They are
    // read only after all the writes, so a later write that strayed into an earlier value would
    // show.
    zorWriteU16(buf + 1, 0xBEEF);
    zorWriteU32(buf + 3, 0x12345678);
    zorWriteU64(buf + 7, 0x0102030405060708ull);
    EXPECT_EQ(buf[1], 0xEF);
    EXPECT_EQ(buf[2], 0xBE);
    EXPECT_EQ(buf[3], 0x78);
    EXPECT_EQ(buf[6], 0x12);
    EXPECT_EQ(zorReadU16(buf + 1), 0xBEEF);
    // As a signed word 0xBEEF is -16657.
    EXPECT_EQ(zorReadS16(buf + 1), (int16_t)0xBEEF);
    EXPECT_EQ(zorReadU32(buf + 3), 0x12345678u);
    EXPECT_EQ(zorReadU64(buf + 7), 0x0102030405060708ull);
    double d = -2.5, back;
    uint64_t bits;
    // memcpy takes the bit pattern of the double without a numeric conversion. Writing it at
    // offset 5 overlaps the earlier values, which have all been checked by now.
    memcpy(&bits, &d, 8);
    zorWriteU64(buf + 5, bits);
    back = zorReadF64(buf + 5);
    EXPECT_EQ(back, -2.5);
}

TEST(Opcodes, OnGotoLengths) {
    // No entries: L = 2, 4 bytes; three entries: L = 8, 10 bytes.
    auto none = op(ZOR_OP_ON_GOTO, {2, 0});
    // L counts its own two bytes and the entries but not the opcode, so the instruction takes L +
    // 2 bytes and holds (L - 2) / 2 entries: L = 8 gives 10 bytes and 3 entries.
    EXPECT_EQ(zorInstructionLength(none.data(), none.size(), 0), 4u);
    EXPECT_EQ(zorOnGotoEntries(2), 0u);
    auto three = op(ZOR_OP_ON_GOTO, {8, 0, 1, 0, 2, 0, 0xFF, 0xFF});
    EXPECT_EQ(zorInstructionLength(three.data(), three.size(), 0), 10u);
    EXPECT_EQ(zorOnGotoEntries(8), 3u);
    // Stepping over the table lands on the next instruction.
    std::vector<uint8_t> code = three;
    append(code, op(ZOR_OP_NOP));
    EXPECT_EQ(starts(code), (std::vector<size_t>{0, 10}));
}

TEST(Opcodes, LockListLengths) {
    // The length is 4 bytes of head plus one per selector, rounded up to even: 3 selectors make 7,
    // hence 8. Unlike ON_GOTO, L here includes the opcode word.
    EXPECT_EQ(zorLockListLength(3), 8);  // written with a fourth selector 0xFD
    EXPECT_EQ(zorLockListLength(2), 6);
    EXPECT_EQ(zorLockListLength(0), 4);
    auto three = op(ZOR_OP_MAKE_LOCKLIST, {8, 0, 1, 2, 0xFE, ZOR_LOCK_NONE});
    EXPECT_EQ(zorInstructionLength(three.data(), three.size(), 0), 8u);
    // An odd L (never written) is followed by one byte of padding.
    auto odd = op(ZOR_OP_MAKE_LOCKLIST, {7, 0, 1, 2, 3, 0});
    // L is 7, but stepping must cover 8 bytes, otherwise the next instruction would be read from
    // the pad byte.
    EXPECT_EQ(zorInstructionLength(odd.data(), odd.size(), 0), 8u);
    std::vector<uint8_t> code = three;
    append(code, odd);
    append(code, op(ZOR_OP_HALT));
    EXPECT_EQ(starts(code), (std::vector<size_t>{0, 8, 16}));
}

TEST(Opcodes, InstructionAfterCallxmBStartsAtOddOffset) {
    // CALLXM_B takes 5 bytes: opcode, a byte operand at 2 and a word at 3. PUSHI2 then starts at 5
    // and its 4 bytes put STATEMENT_W at 9, so opcodes and word operands must be readable at odd
    // addresses.
    std::vector<uint8_t> code = op(ZOR_OP_CALLXM_B, {7, 0x34, 0x12});
    append(code, op(ZOR_OP_PUSHI2, {0xCD, 0xAB}));
    append(code, op(ZOR_OP_STATEMENT_W, {0x01, 0x02}));
    auto s = starts(code);
    ASSERT_EQ(s, (std::vector<size_t>{0, 5, 9}));
    EXPECT_EQ(zorReadOpcode(code.data() + 5), ZOR_OP_PUSHI2);
    EXPECT_EQ(zorReadU16(code.data() + 7), 0xABCD);
    EXPECT_EQ(zorReadU16(code.data() + 3), 0x1234);
    EXPECT_EQ(zorReadOpcode(code.data() + 9), ZOR_OP_STATEMENT_W);
}

// Code made of every opcode once (zero operands) is stepped instruction by
// instruction, each start visited once, ending exactly at the end.
TEST(Opcodes, SteppingVisitsEveryInstructionOnce) {
    std::vector<uint8_t> code;
    std::vector<size_t> expect;
    for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) {
        expect.push_back(code.size());
        // The two variable-length opcodes need a valid L of their own, as all-zero operands would
        // be refused. L = 4 makes an ON_GOTO of 6 bytes with one entry; L = 6 makes a lock list of
        // 6 bytes.
        if (i == ZOR_OP_ON_GOTO) append(code, op(i, {4, 0, 0, 0}));
        else if (i == ZOR_OP_MAKE_LOCKLIST) append(code, op(i, {6, 0, 0, ZOR_LOCK_NONE}));
        else {
            std::vector<uint8_t> ins(zorOpcodeTable[i].length, 0);
            zorWriteU16(ins.data(), (uint16_t)i);
            append(code, ins);
        }
    }
    EXPECT_EQ(starts(code), expect);
    // Stepping over the last instruction gives the code size, not -1, so a finished walk can be
    // told from a damaged one.
    EXPECT_EQ(zorNextInstruction(code.data(), code.size(), expect.back()), code.size());
}

// Opcodes above the table step like NOP (2 bytes) instead of indexing past
// the length table; truncated or self-looping instructions are refused.
TEST(Opcodes, UnknownAndDamagedInstructions) {
    std::vector<uint8_t> code = op(451);
    append(code, op(0xFFFF));
    append(code, op(ZOR_OP_NOP));
    EXPECT_EQ(starts(code), (std::vector<size_t>{0, 2, 4}));

    struct { std::vector<uint8_t> bytes; } damaged[] = {
        {{0x0A}},                                          // half an opcode
        {op(ZOR_OP_PUSHI4, {1, 2, 3})},                     // operand cut short
        {op(ZOR_OP_ON_GOTO, {8, 0, 1, 0})},                 // table beyond the end
        {op(ZOR_OP_ON_GOTO, {2})},                          // length word cut short
        {op(ZOR_OP_MAKE_LOCKLIST, {0, 0})},                 // L = 0 would never move on
        {op(ZOR_OP_MAKE_LOCKLIST, {3, 0})},                 // L below its own head
        {op(ZOR_OP_MAKE_LOCKLIST, {7, 0, 1, 2, 3})},        // odd L without its pad byte
    };
    for (auto &d : damaged) {
        // The two functions report failure differently: a length of 0, but a next position of -1,
        // because 0 is a valid offset.
        EXPECT_EQ(zorInstructionLength(d.bytes.data(), d.bytes.size(), 0), 0u);
        EXPECT_EQ(zorNextInstruction(d.bytes.data(), d.bytes.size(), 0), (size_t)-1);
    }
    // Empty code and a position exactly at the end hold no opcode, so both count as failures.
    EXPECT_EQ(zorInstructionLength(nullptr, 0, 0), 0u);
    EXPECT_EQ(zorInstructionLength(code.data(), code.size(), code.size()), 0u);
}

} // namespace
