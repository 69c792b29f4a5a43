// The p-code instruction set: opcode numbers, names, operand layouts and
// instruction lengths, all derived from vm/opcodes.def, plus the stepping rule
// and the unaligned little-endian operand readers and writers.
//
// An instruction is a 16-bit little-endian opcode followed by its operands,
// packed without padding or alignment. Displacements count from the end of
// the displacement field itself.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum zorOpcode : uint16_t {
#define ZOR_OP(num, ident, name, len, operands, stack) ZOR_OP_##ident = num,
#include "opcodes.def"
#undef ZOR_OP
};

// Opcodes run from 0 to ZOR_OPCODE_COUNT - 1.
constexpr unsigned ZOR_OPCODE_COUNT = 451;
// Length-table value of the two variable-length instructions.
constexpr uint8_t ZOR_OP_VARIABLE_LENGTH = 255;
// Length by which an opcode word above the table is stepped: like NOP.
constexpr unsigned ZOR_UNKNOWN_OPCODE_LENGTH = 2;
// Longest fixed instruction (FOR_NEXT_*) and most operands of one opcode.
constexpr unsigned ZOR_MAX_FIXED_INSTRUCTION = 12;
constexpr unsigned ZOR_MAX_OPERANDS = 5;
// The name the module dump prints for an opcode outside the table.
constexpr const char *ZOR_ILLEGAL_OPCODE_NAME = "Illegal OpCode";
// MAKE_LOCKLIST pads an odd number of selectors with this one (no lock).
constexpr uint8_t ZOR_LOCK_NONE = 0xFD;
constexpr uint8_t ZOR_LOCK_MODULEVARS = 0xFE;
constexpr uint8_t ZOR_LOCK_GLOBALVARS = 0xFF;
// ON_ERROR handler words kept as they are (not displacements).
constexpr uint16_t ZOR_ON_ERROR_SPECIAL_MIN = 0x7FF9;
// RESUME target meaning "the failed statement".
constexpr uint16_t ZOR_RESUME_FAILED_STATEMENT = 0xFFFF;

// Static description of one opcode, straight from the table.
struct zorOpcodeInfo {
    uint16_t number;
    uint8_t length;        // total bytes, or ZOR_OP_VARIABLE_LENGTH
    const char *name;      // as the module dump prints it
    const char *operands;  // width+kind tokens, see opcodes.def
    const char *stack;     // consumed -> produced
};

extern const zorOpcodeInfo zorOpcodeTable[ZOR_OPCODE_COUNT];

// The instruction-length table: one byte per opcode, filled by
// initOpcodeLengths() when the library is attached (idempotent).
extern uint8_t zorOpcodeLengths[ZOR_OPCODE_COUNT];
void initOpcodeLengths();

inline bool zorIsValidOpcode(unsigned op) { return op < ZOR_OPCODE_COUNT; }
// Name for the dump; ZOR_ILLEGAL_OPCODE_NAME outside the table.
const char *zorOpcodeName(unsigned op);
// Operand tokens ("" for none or outside the table).
const char *zorOpcodeOperands(unsigned op);

// ---- unaligned little-endian operand access ---------------------------------

inline uint8_t zorReadU8(const uint8_t *p) { return p[0]; }
inline int8_t zorReadS8(const uint8_t *p) { return (int8_t)p[0]; }
inline uint16_t zorReadU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline int16_t zorReadS16(const uint8_t *p) { return (int16_t)zorReadU16(p); }
inline uint32_t zorReadU32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline int32_t zorReadI32(const uint8_t *p) { return (int32_t)zorReadU32(p); }
inline uint64_t zorReadU64(const uint8_t *p) {
    return (uint64_t)zorReadU32(p) | ((uint64_t)zorReadU32(p + 4) << 32);
}
inline double zorReadF64(const uint8_t *p) {
    uint64_t u = zorReadU64(p);
    double d;
    memcpy(&d, &u, 8);
    return d;
}
inline uint16_t zorReadOpcode(const uint8_t *p) { return zorReadU16(p); }

inline void zorWriteU8(uint8_t *p, uint8_t v) { p[0] = v; }
inline void zorWriteU16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void zorWriteU32(uint8_t *p, uint32_t v) {
    zorWriteU16(p, (uint16_t)v);
    zorWriteU16(p + 2, (uint16_t)(v >> 16));
}
inline void zorWriteU64(uint8_t *p, uint64_t v) {
    zorWriteU32(p, (uint32_t)v);
    zorWriteU32(p + 4, (uint32_t)(v >> 32));
}

// ---- operand layouts ----------------------------------------------------------

// One operand of an opcode: its width letter and kind letter (opcodes.def).
struct zorOperandSpec {
    char width;
    char kind;
};

// Bytes of a width letter: 1, 2, 4 or 8; 0 for J and K (variable tables).
unsigned zorOperandWidth(char width);
// Splits an opcode's operand tokens; returns the count (0 outside the table).
unsigned zorOpcodeOperandSpecs(unsigned op, zorOperandSpec out[ZOR_MAX_OPERANDS]);
// Reads one fixed operand as the interpreter reads it (signed widths sign-
// extended, 'x' sign-extended to 16 bits then unsigned, 'n' byte - 256).
// An 8-byte operand yields its raw bits.
int64_t zorReadOperand(const uint8_t *p, char width);
// True when value is representable in an operand of that width as it is read;
// this decides between a _B and a _W form.
bool zorOperandFits(char width, int64_t value);

// ---- stepping -----------------------------------------------------------------

// Length of the instruction at code[pos], for code of `size` bytes: the table
// value; ON_GOTO 2 + L; MAKE_LOCKLIST L, plus 1 when L is odd; an opcode above
// the table steps like NOP. Returns 0 when the instruction does not lie wholly
// inside the code (or a MAKE_LOCKLIST length is below 4, which could never
// make progress): the caller treats the code as damaged.
unsigned zorInstructionLength(const uint8_t *code, size_t size, size_t pos);

// Byte offset of the next instruction after pos, or `size` when pos is the
// last instruction; returns (size_t)-1 for damaged code (see above).
size_t zorNextInstruction(const uint8_t *code, size_t size, size_t pos);

// Number of ON_GOTO displacements in an instruction of table length L.
inline unsigned zorOnGotoEntries(uint16_t L) { return L >= 2 ? (L - 2u) / 2u : 0u; }
// MAKE_LOCKLIST length for a number of selectors (one 0xFD pad when odd).
inline uint16_t zorLockListLength(unsigned selectors) { return (uint16_t)(((selectors + 5u) / 2u) * 2u); }
