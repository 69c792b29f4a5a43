// Plain value instructions: constants, locals, by-reference parameters,
// module data, the constant pool, loads and stores through addresses,
// generated references, copies into temporaries and stack housekeeping.
// They allocate nothing.
#include "execute.h"
#include <stdio.h>
#include "errors.h"
#include "globals.h"
#include "modtable.h"
#include "zor_string.h"

namespace {

// The shared empty descriptor NULL_STRING pushes.
const char kEmptyText[1] = {0};
// Pushes of this object share one descriptor, so code that receives its address must not write
// through it: a changed length or flag would show up in later empty strings, and the text is a
// const byte behind the cast.
zorStringDescr gEmptyDescr = {0, 0, const_cast<char *>(kEmptyText)};

// Pushes n bytes read from p: 1 zero-extended to an Integer slot, 2 as an
// Integer, 4 or 8 as they are.
template <unsigned N> void pushFrom(zorExec &x, const uint8_t *p) {
  if constexpr (N == 1) {
    push32(x, *p);
  } else if constexpr (N == 2) {
    // The upper half of the slot is filled with zeros, not with the sign: -1 in memory lies on the
    // stack as 0x0000FFFF. Code that takes an Integer from a slot must look at the low 16 bits.
    push32(x, zorReadU16(p));
  } else if constexpr (N == 4) {
    push32(x, zorReadU32(p));
  } else {
    push64(x, zorReadU64(p));
  }
}

// Pops a value of N bytes (1 and 2 from an Integer slot) into p.
template <unsigned N> void popInto(zorExec &x, uint8_t *p) {
  if constexpr (N == 1) {
    *p = (uint8_t)pop32(x);
  } else if constexpr (N == 2) {
    // Cuts the slot to its low half without a range check: 0x12345 is stored as 0x2345.
    zorWriteU16(p, (uint16_t)pop32(x));
  } else if constexpr (N == 4) {
    zorWriteU32(p, pop32(x));
  } else {
    zorWriteU64(p, pop64(x));
  }
}

// Operand readers by width letter: c signed byte, s signed word, b
// unsigned byte, w unsigned word, x byte sign-extended to a word.
int32_t opC(zorExec &x) { return rdC(x); }
int32_t opS(zorExec &x) { return rdS(x); }
int32_t opB(zorExec &x) { return rdB(x); }
int32_t opW(zorExec &x) { return rdW(x); }
// Gives the byte form of a descriptor offset the same value as the word form would carry: byte
// 0xF0 is -16, which becomes 0xFFF0 (65520), so one byte reaches offsets 0 to 127 and 65408 to
// 65535.
int32_t opX(zorExec &x) { return (uint16_t)(int16_t)rdC(x); }
// Readers are template arguments, so a handler's operand width and sign are fixed when it is
// registered and nothing is decided at run time.
typedef int32_t (*Reader)(zorExec &);

uint8_t *moduleData(zorExec &x) {
  if (!x.thread->moduleData) zorRaise(x.thread, ZOR_ERR_MODULE_DATA_NOT_SET);
  return x.thread->moduleData;
}
// Callers add an offset to the result at once and do not test it; they rely on zorRaise not
// returning when there is no module or no pool.
const uint8_t *constPool(zorExec &x) {
  zorModule *m = x.thread->moduleRecord;
  if (!m || !m->constData) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  return m->constData;
}

// ---- constants ----
void opPushI1(zorExec &x) { push32(x, rdB(x)); }
// The operand is the low byte of a negative Integer: 0xFE gives 0xFFFE, which is -2, so the
// one-byte form covers -256 to -1. The upper half of the slot stays zero, as in pushFrom<2>.
void opPushI1N(zorExec &x) { push32(x, 0xFF00u | rdB(x)); }
void opPushI2(zorExec &x) { push32(x, rdW(x)); }
void opPushI4(zorExec &x) { push32(x, rdD(x)); }
void opPushI8(zorExec &x) {
  uint64_t v = zorReadU64(x.ip);
  // The literal lies in the code stream, so ip must step over all 8 bytes or the next instruction
  // would be decoded from the middle of it.
  x.ip += 8;
  push64(x, v);
}
void opPushZ4(zorExec &x) { push32(x, 0); }
void opPushZ8(zorExec &x) { push64(x, 0); }
// The value is encoded in the opcode itself and there is no operand to read: the opcode 5 above
// ZOR_OP_PUSHI_0 pushes 5. This holds while the opcodes of the range stay consecutive.
void opPushSmall(zorExec &x) { push32(x, (uint32_t)(x.op - ZOR_OP_PUSHI_0)); }
void opNullString(zorExec &x) { pushPtr(x, &gEmptyDescr); }

// ---- locals ----
template <unsigned N, Reader R> void opPushLoc(zorExec &x) { pushFrom<N>(x, x.fp + R(x)); }
template <Reader R> void opPushALoc(zorExec &x) { pushPtr(x, x.fp + R(x)); }
// Descriptors of locals are addressed from frameDescrArea, not from fp, and by an unsigned 16-bit
// offset, hence the cast.
template <Reader R> void opPushALocDescr(zorExec &x) {
  pushPtr(x, x.thread->frameDescrArea + (uint16_t)R(x));
}
template <unsigned N> void opStoreLoc(zorExec &x) { popInto<N>(x, x.fp + rdS(x)); }
// Address of a member behind a pointer held in the frame: a slot holding 0x1000 with member offset
// 12 pushes 0x100C. The target itself is not read.
template <Reader R, Reader M> void opPushAddrMem(zorExec &x) {
  int32_t off = R(x);
  int32_t member = M(x);
  pushPtr(x, reinterpret_cast<uint8_t *>((uintptr_t)zorReadU32(x.fp + off)) + member);
}

// ---- by-reference parameters ----
template <unsigned N, Reader R> void opPushParam(zorExec &x) {
  // The frame slot holds the address of the caller's variable, so the value is two reads away; a
  // null address is refused before the second one.
  const uint8_t *p = reinterpret_cast<const uint8_t *>((uintptr_t)zorReadU32(x.fp + R(x)));
  if (!p) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  pushFrom<N>(x, p);
}

// ---- module data ----
template <unsigned N, Reader R> void opPushMd(zorExec &x) {
  // The operand is read in its own statement, since C++ does not fix the order of the two sides of
  // a +. It also means ip is already past the operand if moduleData raises.
  int32_t off = R(x);
  pushFrom<N>(x, moduleData(x) + off);
}
template <Reader R> void opPushAMd(zorExec &x) {
  int32_t off = R(x);
  pushPtr(x, moduleData(x) + off);
}
template <Reader R> void opPushAMdDescr(zorExec &x) {
  int32_t off = R(x);
  // Called for its check alone: it raises when the module has no data, before an address is formed
  // from the separate descriptor area.
  moduleData(x);
  pushPtr(x, x.thread->moduleDescrArea + off);
}

// ---- constant pool ----
template <Reader R> void opPushCon8(zorExec &x) {
  int32_t off = R(x);
  pushFrom<8>(x, constPool(x) + off);
}
template <Reader R> void opPushACon(zorExec &x) {
  int32_t off = R(x);
  pushPtr(x, constPool(x) + off);
}
// Builds a descriptor in a frame slot for a pool string, stored as a length word followed by the
// text. A length word of 3 before ABC gives length 3 and data 2 bytes into the entry. The text is
// not copied, so the descriptor must not outlive the pool or be used to change it.
template <Reader F, Reader K> void opConstString(zorExec &x) {
  int32_t slot = F(x);
  uint16_t off = (uint16_t)K(x);
  const uint8_t *pool = constPool(x) + off;
  auto *d = reinterpret_cast<zorStringDescr *>(x.fp + slot);
  // The slot may hold leftovers from earlier use, so all three fields are set. Flags of 0 leave
  // out ZOR_DESCR_OWNED, because the text belongs to the pool.
  d->flags = 0;
  d->length = zorReadU16(pool);
  d->data = const_cast<char *>(reinterpret_cast<const char *>(pool + 2));
  pushPtr(x, d);
}

// ---- globals ----
// The address of global g of the running module (numbered from 1), through
// the module's reference table into the instance's store.
uint8_t *globalAddress(zorExec &x, uint16_t g) {
  zorThread *t = x.thread;
  void *p = zorModuleGlobalAddress(t->instance, t->moduleRecord, g);
  if (!p) {
    char text[64];
    // The longest text, for global 65535, takes 36 bytes with its zero and fits the buffer.
    snprintf(text, sizeof text, "Global variable %u is not linked", (unsigned)g);
    zorRaise(t, ZOR_ERR_ILLEGAL_CALL, text);
  }
  return static_cast<uint8_t *>(p);
}
template <unsigned N, Reader G> void opPushGlobal(zorExec &x) {
  uint16_t g = (uint16_t)G(x);
  pushFrom<N>(x, globalAddress(x, g));
}
template <Reader G> void opPushAGlobal(zorExec &x) {
  uint16_t g = (uint16_t)G(x);
  pushPtr(x, globalAddress(x, g));
}
template <unsigned N, Reader G, Reader M> void opPushGlobalMem(zorExec &x) {
  // Global number first, then member offset, as they lie in the code. Two separate statements keep
  // that order; as arguments of one call the reads could be swapped.
  uint16_t g = (uint16_t)G(x);
  uint16_t member = (uint16_t)M(x);
  pushFrom<N>(x, globalAddress(x, g) + member);
}
template <Reader G, Reader M> void opPushAGlobalMem(zorExec &x) {
  uint16_t g = (uint16_t)G(x);
  uint16_t member = (uint16_t)M(x);
  pushPtr(x, globalAddress(x, g) + member);
}

// ---- loads and stores through addresses ----
template <unsigned N> void opStore(zorExec &x) {
  // The address is on top and the value below it, so the address must come off first. On a null
  // address the value is still on the stack when the error is raised.
  uint8_t *a = popPtr(x);
  if (!a) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  popInto<N>(x, a);
}
template <unsigned N> void opDeref(zorExec &x) {
  uint8_t *a = popPtr(x);
  if (!a) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  pushFrom<N>(x, a);
}
// Unlike opDeref, the address stays on the stack and the value goes above it.
void opPushDerefed(zorExec &x) {
  uint8_t *a = reinterpret_cast<uint8_t *>((uintptr_t)top32(x));
  if (!a) zorRaise(x.thread, ZOR_ERR_ILLEGAL_CALL);
  push32(x, zorReadU32(a));
}
void opClearA(zorExec &x) {
  uint8_t *a = reinterpret_cast<uint8_t *>((uintptr_t)top32(x));
  // A null address is passed over without an error, unlike in the other handlers of this group,
  // and the address stays on the stack either way.
  if (a) zorWriteU32(a, 0);
}

// ---- generated references and copies into temporaries ----
template <unsigned N, Reader R> void opGenRef(zorExec &x) {
  // Turns a value on the stack into a reference: it moves to a frame slot whose address replaces
  // it. The address is good while the frame lives and until the slot is used again.
  uint8_t *slot = x.fp + R(x);
  popInto<N>(x, slot);
  pushPtr(x, slot);
}
template <unsigned N, Reader R> void opNoPop(zorExec &x) {
  uint8_t *slot = x.fp + R(x);
  // An Integer fills a 4-byte slot, so copying the 2 bytes below sp would fetch its upper half;
  // the low half is taken from the whole slot instead. The other sizes fill their slots and are
  // copied as they are.
  if constexpr (N == 2) zorWriteU16(slot, (uint16_t)top32(x));
  else memcpy(slot, x.sp - N, N);
}

// ---- housekeeping ----
void opPop4(zorExec &x) { x.sp -= 4; }
// The stack grows upwards, so lowering sp drops the value, be it one of 8 bytes or two of 4.
// Nothing the value refers to is released.
void opPop8(zorExec &x) { x.sp -= 8; }
void opDupA(zorExec &x) { push32(x, top32(x)); }
// The copy is cut to 16 bits while the original keeps its upper half: above 0x12345 goes 0x2345.
void opDup2(zorExec &x) { push32(x, (uint16_t)top32(x)); }
void opAddlConstB(zorExec &x) {
  // The byte is signed, so this form can also subtract: 0xFC turns 100 into 96 through unsigned
  // wraparound. The word form below is unsigned and adds 0 to 65535.
  int32_t d = rdC(x);
  uint32_t v = pop32(x);
  push32(x, v + (uint32_t)d);
}
void opAddlConstW(zorExec &x) {
  uint32_t d = rdW(x);
  uint32_t v = pop32(x);
  push32(x, v + d);
}

}  // namespace

// Fills in the entries of this group and leaves the rest of the table alone. The reader chosen
// here must match the operand the instruction carries, because a wrong width would shift the
// decoding of everything after it. Offsets from fp are mostly signed, those into module data, the
// pool and globals unsigned.
void zorRegisterValueOps(zorOpHandler *t) {
  t[ZOR_OP_PUSHI1] = opPushI1;
  t[ZOR_OP_PUSHI1N] = opPushI1N;
  t[ZOR_OP_PUSHI2] = opPushI2;
  t[ZOR_OP_PUSHI4] = opPushI4;
  t[ZOR_OP_PUSHI8] = opPushI8;
  t[ZOR_OP_PUSHZ4] = opPushZ4;
  t[ZOR_OP_PUSHZ8] = opPushZ8;
  for (unsigned op = ZOR_OP_PUSHI_0; op <= ZOR_OP_PUSHI_31; ++op) t[op] = opPushSmall;
  t[ZOR_OP_NULL_STRING] = opNullString;

  t[ZOR_OP_PUSH_LOC1_B] = opPushLoc<1, opC>;
  t[ZOR_OP_PUSH_LOC2_B] = opPushLoc<2, opC>;
  t[ZOR_OP_PUSH_LOC4_B] = opPushLoc<4, opC>;
  t[ZOR_OP_PUSH_LOC8_B] = opPushLoc<8, opC>;
  t[ZOR_OP_PUSH_LOC1_W] = opPushLoc<1, opS>;
  t[ZOR_OP_PUSH_LOC2_W] = opPushLoc<2, opS>;
  t[ZOR_OP_PUSH_LOC4_W] = opPushLoc<4, opS>;
  t[ZOR_OP_PUSH_LOC8_W] = opPushLoc<8, opS>;
  t[ZOR_OP_PUSHA_LOC_B] = opPushALoc<opC>;
  t[ZOR_OP_PUSHA_LOC_W] = opPushALoc<opS>;
  // An address held in the frame is an ordinary 4-byte value, so the plain local push serves.
  t[ZOR_OP_PUSH_ADDR_B] = opPushLoc<4, opC>;
  t[ZOR_OP_PUSH_ADDR_W] = opPushLoc<4, opS>;
  t[ZOR_OP_PUSHA_LOC_DESCR_B] = opPushALocDescr<opX>;
  t[ZOR_OP_PUSHA_LOC_DESCR_W] = opPushALocDescr<opW>;
  t[ZOR_OP_STORE_LOC2] = opStoreLoc<2>;
  t[ZOR_OP_STORE_LOC4] = opStoreLoc<4>;
  t[ZOR_OP_PUSH_ADDR_MEM_B] = opPushAddrMem<opC, opB>;
  t[ZOR_OP_PUSH_ADDR_MEM_W] = opPushAddrMem<opS, opW>;

  t[ZOR_OP_PUSH_PARAM1_B] = opPushParam<1, opC>;
  t[ZOR_OP_PUSH_PARAM2_B] = opPushParam<2, opC>;
  t[ZOR_OP_PUSH_PARAM4_B] = opPushParam<4, opC>;
  t[ZOR_OP_PUSH_PARAM8_B] = opPushParam<8, opC>;
  t[ZOR_OP_PUSH_PARAM1_W] = opPushParam<1, opS>;
  t[ZOR_OP_PUSH_PARAM2_W] = opPushParam<2, opS>;
  t[ZOR_OP_PUSH_PARAM4_W] = opPushParam<4, opS>;
  t[ZOR_OP_PUSH_PARAM8_W] = opPushParam<8, opS>;

  t[ZOR_OP_PUSH_MD1_B] = opPushMd<1, opB>;
  t[ZOR_OP_PUSH_MD2_B] = opPushMd<2, opB>;
  t[ZOR_OP_PUSH_MD4_B] = opPushMd<4, opB>;
  t[ZOR_OP_PUSH_MD8_B] = opPushMd<8, opB>;
  t[ZOR_OP_PUSH_MD1_W] = opPushMd<1, opW>;
  t[ZOR_OP_PUSH_MD2_W] = opPushMd<2, opW>;
  t[ZOR_OP_PUSH_MD4_W] = opPushMd<4, opW>;
  t[ZOR_OP_PUSH_MD8_W] = opPushMd<8, opW>;
  t[ZOR_OP_PUSHA_MD_B] = opPushAMd<opB>;
  t[ZOR_OP_PUSHA_MD_W] = opPushAMd<opW>;
  t[ZOR_OP_PUSHA_MD_DESCR_B] = opPushAMdDescr<opB>;
  t[ZOR_OP_PUSHA_MD_DESCR_W] = opPushAMdDescr<opW>;

  t[ZOR_OP_PUSH_CON8_B] = opPushCon8<opB>;
  t[ZOR_OP_PUSH_CON8_W] = opPushCon8<opW>;
  t[ZOR_OP_PUSHA_CON_B] = opPushACon<opB>;
  t[ZOR_OP_PUSHA_CON_W] = opPushACon<opW>;
  t[ZOR_OP_CONST_STRING_B] = opConstString<opB, opB>;
  t[ZOR_OP_CONST_STRING_W] = opConstString<opS, opW>;

  t[ZOR_OP_PUSH_GLOBAL1_B] = opPushGlobal<1, opB>;
  t[ZOR_OP_PUSH_GLOBAL2_B] = opPushGlobal<2, opB>;
  t[ZOR_OP_PUSH_GLOBAL4_B] = opPushGlobal<4, opB>;
  t[ZOR_OP_PUSH_GLOBAL8_B] = opPushGlobal<8, opB>;
  t[ZOR_OP_PUSH_GLOBAL1_W] = opPushGlobal<1, opW>;
  t[ZOR_OP_PUSH_GLOBAL2_W] = opPushGlobal<2, opW>;
  t[ZOR_OP_PUSH_GLOBAL4_W] = opPushGlobal<4, opW>;
  t[ZOR_OP_PUSH_GLOBAL8_W] = opPushGlobal<8, opW>;
  t[ZOR_OP_PUSHA_GLOBAL_B] = opPushAGlobal<opB>;
  t[ZOR_OP_PUSHA_GLOBAL_W] = opPushAGlobal<opW>;
  // String globals have no descriptor area of their own here: the lookup that finds any other
  // global also yields the descriptor's address.
  t[ZOR_OP_PUSHA_GLOBAL_DESCR_B] = opPushAGlobal<opB>;
  t[ZOR_OP_PUSHA_GLOBAL_DESCR_W] = opPushAGlobal<opW>;
  t[ZOR_OP_PUSHA_GLOBAL_MEM_B] = opPushAGlobalMem<opB, opB>;
  t[ZOR_OP_PUSHA_GLOBAL_MEM_W] = opPushAGlobalMem<opW, opW>;
  t[ZOR_OP_PUSH_GLOBAL1_MEM_B] = opPushGlobalMem<1, opB, opB>;
  t[ZOR_OP_PUSH_GLOBAL2_MEM_B] = opPushGlobalMem<2, opB, opB>;
  t[ZOR_OP_PUSH_GLOBAL4_MEM_B] = opPushGlobalMem<4, opB, opB>;
  t[ZOR_OP_PUSH_GLOBAL8_MEM_B] = opPushGlobalMem<8, opB, opB>;
  t[ZOR_OP_PUSH_GLOBAL1_MEM_W] = opPushGlobalMem<1, opW, opW>;
  t[ZOR_OP_PUSH_GLOBAL2_MEM_W] = opPushGlobalMem<2, opW, opW>;
  t[ZOR_OP_PUSH_GLOBAL4_MEM_W] = opPushGlobalMem<4, opW, opW>;
  t[ZOR_OP_PUSH_GLOBAL8_MEM_W] = opPushGlobalMem<8, opW, opW>;

  t[ZOR_OP_STORE1] = opStore<1>;
  t[ZOR_OP_STORE2] = opStore<2>;
  t[ZOR_OP_STORE4] = opStore<4>;
  t[ZOR_OP_STORE8] = opStore<8>;
  t[ZOR_OP_DEREF1] = opDeref<1>;
  t[ZOR_OP_DEREF2] = opDeref<2>;
  t[ZOR_OP_DEREF4] = opDeref<4>;
  t[ZOR_OP_DEREF8] = opDeref<8>;
  t[ZOR_OP_PUSH_DEREFED] = opPushDerefed;
  t[ZOR_OP_CLEARA] = opClearA;

  t[ZOR_OP_GENREF1_B] = opGenRef<1, opC>;
  t[ZOR_OP_GENREF2_B] = opGenRef<2, opC>;
  t[ZOR_OP_GENREF4_B] = opGenRef<4, opC>;
  t[ZOR_OP_GENREF8_B] = opGenRef<8, opC>;
  t[ZOR_OP_GENREF1_W] = opGenRef<1, opS>;
  t[ZOR_OP_GENREF2_W] = opGenRef<2, opS>;
  t[ZOR_OP_GENREF4_W] = opGenRef<4, opS>;
  t[ZOR_OP_GENREF8_W] = opGenRef<8, opS>;
  t[ZOR_OP_OP_NOPOP_4_B] = opNoPop<4, opC>;
  t[ZOR_OP_OP_NOPOP_4_W] = opNoPop<4, opS>;
  t[ZOR_OP_OP_NOPOP_8_B] = opNoPop<8, opC>;
  t[ZOR_OP_OP_NOPOP_8_W] = opNoPop<8, opS>;
  t[ZOR_OP_OP_NOPOP_2_B] = opNoPop<2, opC>;
  t[ZOR_OP_OP_NOPOP_2_W] = opNoPop<2, opS>;

  // Both names drop one 4-byte slot, which is also what an Integer occupies.
  t[ZOR_OP_POP] = opPop4;
  t[ZOR_OP_POP4] = opPop4;
  t[ZOR_OP_POP8] = opPop8;
  t[ZOR_OP_DUPA] = opDupA;
  t[ZOR_OP_DUP2] = opDup2;
  t[ZOR_OP_ADDL_CONST_B] = opAddlConstB;
  t[ZOR_OP_ADDL_CONST_W] = opAddlConstW;
}
