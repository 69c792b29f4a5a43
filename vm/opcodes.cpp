// Tables derived from vm/opcodes.def and the stepping rule over p-code.
#include "opcodes.h"

// The instruction set is expanded from opcodes.def into a table indexed by opcode number, and the
// build fails if a row is out of order or its length disagrees with its operand letters. Lookups
// by opcode and the split of operand strings into width and kind pairs read that table, with a
// fixed answer above its end. Stepping takes a fixed length from it, or works one out from the
// instruction's own length word, and refuses an instruction that runs past the code.
const zorOpcodeInfo zorOpcodeTable[ZOR_OPCODE_COUNT] = {
#define ZOR_OP(num, ident, name, len, operands, stack) {num, len, name, operands, stack},
#include "opcodes.def"
#undef ZOR_OP
};

// All zero until initOpcodeLengths has run; the functions here read zorOpcodeTable instead and do
// not depend on it.
uint8_t zorOpcodeLengths[ZOR_OPCODE_COUNT];

namespace {

constexpr unsigned widthBytes(char w) {
    switch (w) {
    case 'b': case 'c': case 'x': case 'n': return 1;
    case 'w': case 's': return 2;
    case 'd': return 4;
    case 'q': return 8;
    default: return 0;
    }
}

// The length column must agree with the operand layouts; checked when the
// table is compiled, so a mistyped row cannot build.
constexpr unsigned lengthFromOperands(const char *ops) {
    unsigned len = 2;
    for (const char *p = ops; *p; ++p) {
        if (*p == 'J' || *p == 'K') return ZOR_OP_VARIABLE_LENGTH;
        if (*p == ' ') continue;
        len += widthBytes(*p);
        ++p;  // skip the kind letter
        // A token cut off after its width letter leaves p on the terminator; without this break
        // the loop's own ++p would step past it.
        if (!*p) break;
    }
    return len;
}

constexpr bool tableConsistent() {
    unsigned expect = 0;
#define ZOR_OP(num, ident, name, len, operands, stack)                  \
    if (num != expect++ || lengthFromOperands(operands) != len) return false;
#include "opcodes.def"
#undef ZOR_OP
    return expect == ZOR_OPCODE_COUNT;
}
static_assert(tableConsistent(), "opcodes.def: numbering or a length disagrees with its operands");

} // namespace

void initOpcodeLengths() {
    for (unsigned i = 0; i < ZOR_OPCODE_COUNT; ++i) zorOpcodeLengths[i] = zorOpcodeTable[i].length;
}

const char *zorOpcodeName(unsigned op) {
    return op < ZOR_OPCODE_COUNT ? zorOpcodeTable[op].name : ZOR_ILLEGAL_OPCODE_NAME;
}

const char *zorOpcodeOperands(unsigned op) {
    return op < ZOR_OPCODE_COUNT ? zorOpcodeTable[op].operands : "";
}

unsigned zorOperandWidth(char width) { return widthBytes(width); }

unsigned zorOpcodeOperandSpecs(unsigned op, zorOperandSpec out[ZOR_MAX_OPERANDS]) {
    unsigned n = 0;
    for (const char *p = zorOpcodeOperands(op); *p && n < ZOR_MAX_OPERANDS; ++p) {
        if (*p == ' ') continue;
        if (*p == 'J' || *p == 'K') {
            out[n++] = {*p, 0};
            continue;
        }
        out[n].width = p[0];
        out[n].kind = p[1];
        ++n;
        if (!p[1]) break;
        ++p;
    }
    return n;
}

int64_t zorReadOperand(const uint8_t *p, char width) {
    switch (width) {
    case 'b': return zorReadU8(p);
    case 'c': return zorReadS8(p);
    // The byte 0x7F reads as 127, but 0x80 reads as 65408, which is why zorOperandFits refuses 128
    // to 255 for this width.
    case 'x': return (uint16_t)(int16_t)zorReadS8(p);
    case 'n': return (int64_t)zorReadU8(p) - 256;
    case 'w': return zorReadU16(p);
    case 's': return zorReadS16(p);
    case 'd': return zorReadI32(p);
    case 'q': return (int64_t)zorReadU64(p);
    default: return 0;
    }
}

bool zorOperandFits(char width, int64_t v) {
    switch (width) {
    case 'b': return v >= 0 && v <= 255;
    case 'c': return v >= -128 && v <= 127;
    case 'x': return v >= 0 && v <= 127;
    case 'n': return v >= -256 && v <= -1;
    case 'w': return v >= 0 && v <= 0xFFFF;
    case 's': return v >= -32768 && v <= 32767;
    case 'd': return v >= INT32_MIN && v <= (int64_t)UINT32_MAX;
    case 'q': return true;
    default: return false;
    }
}

unsigned zorInstructionLength(const uint8_t *code, size_t size, size_t pos) {
    // pos is compared with size first, so size - pos cannot wrap round.
    if (!code || pos >= size || size - pos < 2) return 0;
    size_t left = size - pos;
    const uint8_t *p = code + pos;
    unsigned op = zorReadOpcode(p);
    if (op >= ZOR_OPCODE_COUNT) return ZOR_UNKNOWN_OPCODE_LENGTH;
    unsigned len = zorOpcodeTable[op].length;
    if (len == ZOR_OP_VARIABLE_LENGTH) {
        if (left < 4) return 0;
        unsigned L = zorReadU16(p + 2);
        if (op == ZOR_OP_ON_GOTO) {
            // L counts the bytes after the opcode, its own word included: L = 8 makes a 10-byte
            // instruction with three displacements.
            len = 2 + L;
        } else {
            // MAKE_LOCKLIST: L counts the whole instruction; anything shorter
            // than its own opcode and length word is damage, and L = 0 would
            // never move on.
            if (L < 4) return 0;
            // An odd L takes in one pad byte, so L = 7 steps 8 bytes.
            len = L + (L & 1);
        }
    }
    return len <= left ? len : 0;
}

size_t zorNextInstruction(const uint8_t *code, size_t size, size_t pos) {
    unsigned len = zorInstructionLength(code, size, pos);
    return len ? pos + len : (size_t)-1;
}
