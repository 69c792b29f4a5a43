// The dispatch loop with the commonest instructions done in place: ip, sp
// and fp live in registers, and the instructions that run most (pushes of
// constants and locals, stores, Long and Integer arithmetic, comparisons,
// jumps, FOR_NEXT on Integer and Long, the statement boundary) are carried
// out here without a call. Each in-place form covers only the ordinary
// case; anything else (an overflow, a null address, a stack about to need
// more committed pages, a statement with boundary work to do) runs the
// instruction's handler from the table instead, with the registers handed
// over in the zorExec record, so every error is raised by the handler that
// always raised it.
#include <string.h>
#include "execute.h"
#include "typeddata.h"

// The loop fetches an opcode word, jumps through a table of labels built on entry, and returns
// when a handler sets x.done. The local ip, sp and fp are the live state; the zorExec record lags
// behind until an in-place form or the slow path writes to it, and after a handler the locals are
// loaded from it again. An in-place form may give up only before it has changed ip, sp or p-code
// data, because the handler then carries out the whole instruction. This list names the opcodes
// with in-place forms, ZOR_OP_PUSHI_0 standing also for the ten after it.
const uint16_t zorQuickOpcodes[] = {
    ZOR_OP_STATEMENT_B, ZOR_OP_STATEMENT_W, ZOR_OP_PUSHI1, ZOR_OP_PUSHI1N, ZOR_OP_PUSHI2,
    ZOR_OP_PUSHI4, ZOR_OP_PUSHZ4, ZOR_OP_PUSH_LOC2_B, ZOR_OP_PUSH_LOC2_W, ZOR_OP_PUSH_LOC4_B,
    ZOR_OP_PUSH_LOC4_W, ZOR_OP_PUSHA_LOC_B, ZOR_OP_PUSHA_LOC_W, ZOR_OP_PUSHA_LOC_DESCR_B,
    ZOR_OP_PUSHA_LOC_DESCR_W, ZOR_OP_PUSH_PARAM4_B, ZOR_OP_PUSH_PARAM4_W, ZOR_OP_STORE_LOC2,
    ZOR_OP_STORE_LOC4, ZOR_OP_STORE2, ZOR_OP_STORE4, ZOR_OP_DEREF2, ZOR_OP_DEREF4,
    ZOR_OP_GENREF4_B, ZOR_OP_GENREF4_W, ZOR_OP_POP, ZOR_OP_POP4, ZOR_OP_ADD_I, ZOR_OP_SUB_I,
    ZOR_OP_MUL_I, ZOR_OP_ADD_L, ZOR_OP_SUB_L, ZOR_OP_MUL_L, ZOR_OP_DIV_L, ZOR_OP_MOD_L,
    ZOR_OP_LT_I, ZOR_OP_GT_I, ZOR_OP_LE_I, ZOR_OP_GE_I, ZOR_OP_EQ_I, ZOR_OP_NE_I, ZOR_OP_LT_L,
    ZOR_OP_GT_L, ZOR_OP_LE_L, ZOR_OP_GE_L, ZOR_OP_EQ_L, ZOR_OP_NE_L, ZOR_OP_CVT_I_L,
    ZOR_OP_CVT_L_I, ZOR_OP_JUMP_B, ZOR_OP_JUMP_W, ZOR_OP_JUMPIF_TRUE_B, ZOR_OP_JUMPIF_TRUE_W,
    ZOR_OP_JUMPIF_FALSE_B, ZOR_OP_JUMPIF_FALSE_W, ZOR_OP_FOR_NEXT_I, ZOR_OP_FOR_NEXT_L,
    ZOR_OP_PUSHI_0, ZOR_OP_ARRAY_INDEX};
const unsigned zorQuickOpcodeCount = sizeof zorQuickOpcodes / sizeof zorQuickOpcodes[0];

namespace {

// Operands are packed without alignment, so the loads and stores go through memcpy rather than a
// cast pointer.
inline uint32_t ld32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint16_t ld16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline int16_t lds16(const uint8_t *p) { return (int16_t)ld16(p); }
inline void st32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
inline void st16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }
inline uint8_t *ldPtr(const uint8_t *p) { return reinterpret_cast<uint8_t *>((uintptr_t)ld32(p)); }

// An Integer as a stack slot carries it: the low word, the high word zero.
inline uint32_t intSlot(int32_t v) { return (uint16_t)(int16_t)v; }
// True is 0xFFFF, the Integer -1 with a zero high word; the conditional jumps test just the low
// word.
inline uint32_t boolSlot(bool b) { return b ? 0xFFFFu : 0u; }

// The caller's operand type sets the width and signedness of the comparison, so one switch serves
// Integer and Long; NE is the default case.
template <class T> inline bool relation(uint16_t op, T a, T b) {
  switch (op) {
  case ZOR_OP_LT_I: case ZOR_OP_LT_L: return a < b;
  case ZOR_OP_GT_I: case ZOR_OP_GT_L: return a > b;
  case ZOR_OP_LE_I: case ZOR_OP_LE_L: return a <= b;
  case ZOR_OP_GE_I: case ZOR_OP_GE_L: return a >= b;
  case ZOR_OP_EQ_I: case ZOR_OP_EQ_L: return a == b;
  default: return a != b;
  }
}

}  // namespace

// do_pushi_0 gets its constant by subtracting ZOR_OP_PUSHI_0 from the opcode, which needs these
// opcodes to be numbered in a row.
static_assert(ZOR_OP_PUSHI_31 == ZOR_OP_PUSHI_0 + 31, "small constants");

// Kept from merging the dispatch tails of the in-place forms back into one.
__attribute__((optimize("no-crossjumping", "no-gcse")))
int32_t zorQuickLoop(zorExec &x, const zorOpHandler *table) {
  zorThread *const t = x.thread;
  uint8_t *ip = x.ip, *sp = x.sp, *fp = x.fp;
  // End of the committed part of the operand stack. It is a copy, so it must be refreshed after
  // any handler that may commit more pages.
  uint8_t *limit = t->stackBase + t->stackCommitted;
  // One label per opcode: the in-place forms, else the handler. Each form
  // ends with its own dispatch, which branch predictors handle far better
  // than one shared jump.
  void *labels[ZOR_OPCODE_COUNT];
  // Label addresses exist only inside this function, so the table is filled on each entry.
  // Starting with slow everywhere sends every opcode not assigned below to its handler.
  for (void *&l : labels) l = &&slow;
  labels[ZOR_OP_STATEMENT_W] = &&do_statement_w;
  labels[ZOR_OP_STATEMENT_B] = &&do_statement_w;
  labels[ZOR_OP_PUSHI4] = &&do_pushi4;
  labels[ZOR_OP_PUSHI2] = &&do_pushi2;
  labels[ZOR_OP_PUSHI1] = &&do_pushi1;
  labels[ZOR_OP_PUSHI1N] = &&do_pushi1n;
  labels[ZOR_OP_PUSHZ4] = &&do_pushz4;
  // Just the constants 0 to 10 are done in place; the remaining small constants stay on slow.
  labels[ZOR_OP_PUSHI_0 + 0] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 1] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 2] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 3] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 4] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 5] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 6] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 7] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 8] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 9] = &&do_pushi_0;
  labels[ZOR_OP_PUSHI_0 + 10] = &&do_pushi_0;
  labels[ZOR_OP_PUSH_LOC4_W] = &&do_push_loc4_w;
  labels[ZOR_OP_PUSH_LOC4_B] = &&do_push_loc4_b;
  labels[ZOR_OP_PUSH_LOC2_W] = &&do_push_loc2_w;
  labels[ZOR_OP_PUSH_LOC2_B] = &&do_push_loc2_b;
  labels[ZOR_OP_PUSHA_LOC_W] = &&do_pusha_loc_w;
  labels[ZOR_OP_PUSHA_LOC_B] = &&do_pusha_loc_b;
  labels[ZOR_OP_PUSHA_LOC_DESCR_W] = &&do_pusha_loc_descr_w;
  labels[ZOR_OP_PUSHA_LOC_DESCR_B] = &&do_pusha_loc_descr_b;
  labels[ZOR_OP_PUSH_PARAM4_W] = &&do_push_param4_w;
  labels[ZOR_OP_PUSH_PARAM4_B] = &&do_push_param4_w;
  labels[ZOR_OP_STORE_LOC4] = &&do_store_loc4;
  labels[ZOR_OP_STORE_LOC2] = &&do_store_loc2;
  labels[ZOR_OP_GENREF4_W] = &&do_genref4_w;
  labels[ZOR_OP_GENREF4_B] = &&do_genref4_w;
  labels[ZOR_OP_STORE4] = &&do_store4;
  labels[ZOR_OP_STORE2] = &&do_store2;
  labels[ZOR_OP_DEREF4] = &&do_deref4;
  labels[ZOR_OP_DEREF2] = &&do_deref2;
  labels[ZOR_OP_POP] = &&do_pop;
  labels[ZOR_OP_POP4] = &&do_pop;
  labels[ZOR_OP_ADD_L] = &&do_add_l;
  labels[ZOR_OP_SUB_L] = &&do_add_l;
  labels[ZOR_OP_MUL_L] = &&do_add_l;
  labels[ZOR_OP_DIV_L] = &&do_div_l;
  labels[ZOR_OP_MOD_L] = &&do_div_l;
  labels[ZOR_OP_ADD_I] = &&do_add_i;
  labels[ZOR_OP_SUB_I] = &&do_add_i;
  labels[ZOR_OP_MUL_I] = &&do_add_i;
  labels[ZOR_OP_LT_I] = &&do_lt_i;
  labels[ZOR_OP_GT_I] = &&do_lt_i;
  labels[ZOR_OP_LE_I] = &&do_lt_i;
  labels[ZOR_OP_GE_I] = &&do_lt_i;
  labels[ZOR_OP_EQ_I] = &&do_lt_i;
  labels[ZOR_OP_NE_I] = &&do_lt_i;
  labels[ZOR_OP_LT_L] = &&do_lt_l;
  labels[ZOR_OP_GT_L] = &&do_lt_l;
  labels[ZOR_OP_LE_L] = &&do_lt_l;
  labels[ZOR_OP_GE_L] = &&do_lt_l;
  labels[ZOR_OP_EQ_L] = &&do_lt_l;
  labels[ZOR_OP_NE_L] = &&do_lt_l;
  labels[ZOR_OP_CVT_I_L] = &&do_cvt_i_l;
  labels[ZOR_OP_CVT_L_I] = &&do_cvt_l_i;
  labels[ZOR_OP_JUMP_W] = &&do_jump_w;
  labels[ZOR_OP_JUMP_B] = &&do_jump_b;
  labels[ZOR_OP_JUMPIF_FALSE_W] = &&do_jumpif_false_w;
  labels[ZOR_OP_JUMPIF_TRUE_W] = &&do_jumpif_false_w;
  labels[ZOR_OP_JUMPIF_FALSE_B] = &&do_jumpif_false_b;
  labels[ZOR_OP_JUMPIF_TRUE_B] = &&do_jumpif_false_b;
  labels[ZOR_OP_FOR_NEXT_L] = &&do_for_next_l;
  labels[ZOR_OP_ARRAY_INDEX] = &&do_array_index;
  labels[ZOR_OP_FOR_NEXT_I] = &&do_for_next_i;
  // Keeps the opcode after the dispatch, because forms that share a label read it to tell their
  // variants apart, and slow uses it to pick the handler.
  uint16_t op;
// The range test must precede the jump: an opcode word above the table would index past the end of
// labels.
#define NEXT                                   \
  do {                                         \
    op = ld16(ip);                             \
    if (op >= ZOR_OPCODE_COUNT) goto slow;     \
    goto *labels[op];                          \
  } while (0)
  NEXT;
  // ---- statements ----
  do_statement_w:
    if (!zorQuietStatement(x, t)) goto slow;
    // Taken before ip moves on, so the recorded offset, counted from codeBase, is that of the
    // STATEMENT instruction itself.
    t->statementOffset = (uint16_t)(ip - t->codeBase);
    --t->yieldCountdown;
    ip += op == ZOR_OP_STATEMENT_W ? 4 : 3;
    NEXT;

  // ---- constants ----
  do_pushi4:
    // A push that ends exactly at limit still fits; one byte more goes to the handler.
    if (sp + 4 > limit) goto slow;
    st32(sp, ld32(ip + 2));
    sp += 4;
    ip += 6;
    NEXT;
  do_pushi2:
    if (sp + 4 > limit) goto slow;
    // Zero-extended, so the Integer -1 is pushed as 0x0000FFFF, the slot form that intSlot also
    // makes.
    st32(sp, ld16(ip + 2));
    sp += 4;
    ip += 4;
    NEXT;
  do_pushi1:
    if (sp + 4 > limit) goto slow;
    st32(sp, ip[2]);
    sp += 4;
    ip += 3;
    NEXT;
  do_pushi1n:
    if (sp + 4 > limit) goto slow;
    // The high byte is fixed at 0xFF, so the operand byte 0xFE gives 0xFFFE, the Integer -2; the
    // form covers -256 to -1.
    st32(sp, 0xFF00u | ip[2]);
    sp += 4;
    ip += 3;
    NEXT;
  do_pushz4:
    if (sp + 4 > limit) goto slow;
    st32(sp, 0);
    sp += 4;
    ip += 2;
    NEXT;
  do_pushi_0:
    // The handler comparison limits this form to opcodes that share the table entry of
    // ZOR_OP_PUSHI_0; one with an entry of its own is run through that entry.
    if (sp + 4 > limit || table[op] != table[ZOR_OP_PUSHI_0]) goto slow;
    st32(sp, (uint32_t)(op - ZOR_OP_PUSHI_0));
    sp += 4;
    ip += 2;
    NEXT;

  // ---- locals and parameters ----
  do_push_loc4_w:
    if (sp + 4 > limit) goto slow;
    // The displacement is signed, so a local may lie on either side of fp.
    st32(sp, ld32(fp + lds16(ip + 2)));
    sp += 4;
    ip += 4;
    NEXT;
  do_push_loc4_b:
    if (sp + 4 > limit) goto slow;
    st32(sp, ld32(fp + (int8_t)ip[2]));
    sp += 4;
    ip += 3;
    NEXT;
  do_push_loc2_w:
    if (sp + 4 > limit) goto slow;
    st32(sp, ld16(fp + lds16(ip + 2)));
    sp += 4;
    ip += 4;
    NEXT;
  do_push_loc2_b:
    if (sp + 4 > limit) goto slow;
    st32(sp, ld16(fp + (int8_t)ip[2]));
    sp += 4;
    ip += 3;
    NEXT;
  do_pusha_loc_w:
    if (sp + 4 > limit) goto slow;
    st32(sp, (uint32_t)(uintptr_t)(fp + lds16(ip + 2)));
    sp += 4;
    ip += 4;
    NEXT;
  do_pusha_loc_b:
    if (sp + 4 > limit) goto slow;
    st32(sp, (uint32_t)(uintptr_t)(fp + (int8_t)ip[2]));
    sp += 4;
    ip += 3;
    NEXT;
  do_pusha_loc_descr_w:
    if (sp + 4 > limit) goto slow;
    // Unlike the fp displacements, this offset is unsigned and counts from the thread's descriptor
    // area for the frame.
    st32(sp, (uint32_t)(uintptr_t)(t->frameDescrArea + ld16(ip + 2)));
    sp += 4;
    ip += 4;
    NEXT;
  do_pusha_loc_descr_b:
    if (sp + 4 > limit) goto slow;
    // The byte is sign-extended to 16 bits and then taken as unsigned, the reading zorReadOperand
    // gives width x: 0x10 is offset 16, 0x80 is offset 65408.
    st32(sp, (uint32_t)(uintptr_t)(t->frameDescrArea + (uint16_t)(int16_t)(int8_t)ip[2]));
    sp += 4;
    ip += 3;
    NEXT;
  do_push_param4_w: {
    bool wide = op == ZOR_OP_PUSH_PARAM4_W;
    // The frame slot holds the address of the value, not the value, so two loads are needed and a
    // null address is left to the handler.
    const uint8_t *p = ldPtr(fp + (wide ? lds16(ip + 2) : (int8_t)ip[2]));
    if (!p || sp + 4 > limit) goto slow;
    x.ip = ip + (wide ? 4 : 3);  // as the handler leaves them, should the address fault
    x.sp = sp;
    st32(sp, ld32(p));
    sp += 4;
    ip += wide ? 4 : 3;
    NEXT;
  }
  do_store_loc4:
    sp -= 4;
    st32(fp + lds16(ip + 2), ld32(sp));
    ip += 4;
    NEXT;
  do_store_loc2:
    sp -= 4;
    // Just the low word is stored; writing the full slot would overwrite the two bytes after the
    // local.
    st16(fp + lds16(ip + 2), (uint16_t)ld32(sp));
    ip += 4;
    NEXT;
  do_genref4_w: {
    bool wide = op == ZOR_OP_GENREF4_W;
    uint8_t *slot = fp + (wide ? lds16(ip + 2) : (int8_t)ip[2]);
    // The value on top moves into the frame slot and the slot's address takes its place. The copy
    // must come first, since the next store overwrites the value; sp does not change.
    st32(slot, ld32(sp - 4));
    st32(sp - 4, (uint32_t)(uintptr_t)slot);
    ip += wide ? 4 : 3;
    NEXT;
  }

  // ---- through addresses ----
  do_store4: {
    // The address lies on top with the value to store below it; both slots are dropped once the
    // store has succeeded.
    uint8_t *a = ldPtr(sp - 4);
    if (!a) goto slow;
    // The record is brought up to date before memory is touched, because a bad address faults in
    // the store and the locals would be lost; x.sp then shows the address popped and the value
    // still in place.
    x.ip = ip + 2;
    x.sp = sp - 4;
    st32(a, ld32(sp - 8));
    sp -= 8;
    ip += 2;
    NEXT;
  }
  do_store2: {
    uint8_t *a = ldPtr(sp - 4);
    if (!a) goto slow;
    x.ip = ip + 2;
    x.sp = sp - 4;
    st16(a, (uint16_t)ld32(sp - 8));
    sp -= 8;
    ip += 2;
    NEXT;
  }
  do_deref4: {
    const uint8_t *a = ldPtr(sp - 4);
    if (!a) goto slow;
    x.ip = ip + 2;
    x.sp = sp - 4;
    st32(sp - 4, ld32(a));
    ip += 2;
    NEXT;
  }
  do_deref2: {
    const uint8_t *a = ldPtr(sp - 4);
    if (!a) goto slow;
    x.ip = ip + 2;
    x.sp = sp - 4;
    st32(sp - 4, ld16(a));
    ip += 2;
    NEXT;
  }
  do_pop:
    sp -= 4;
    ip += 2;
    NEXT;

  // ---- Integer and Long arithmetic ----
  do_add_l: {
    int32_t b = (int32_t)ld32(sp - 4), a = (int32_t)ld32(sp - 8), r;
    // a was pushed first, so SUB gives a - b. On overflow nothing has been written, and the
    // handler finds both operands intact.
    bool over = op == ZOR_OP_ADD_L   ? __builtin_add_overflow(a, b, &r)
                : op == ZOR_OP_SUB_L ? __builtin_sub_overflow(a, b, &r)
                                     : __builtin_mul_overflow(a, b, &r);
    if (over) goto slow;
    st32(sp - 8, (uint32_t)r);
    sp -= 4;
    ip += 2;
    NEXT;
  }
  do_div_l: {
    int32_t b = (int32_t)ld32(sp - 4), a = (int32_t)ld32(sp - 8), r;
    if (b == 0) goto slow;
    // The divisor -1 is kept away from the division below, because INT32_MIN / -1 does not fit in
    // 32 bits and would trap, for the remainder too. MOD by -1 is 0 for every a; the one DIV that
    // has no result goes to the handler.
    if (b == -1) {
      if (op == ZOR_OP_DIV_L) {
        if (a == INT32_MIN) goto slow;
        r = -a;
      } else {
        r = 0;
      }
    } else {
      // Division truncates toward zero and the remainder takes the sign of a: -7 and 2 give -3 and
      // -1.
      r = op == ZOR_OP_DIV_L ? a / b : a % b;
    }
    st32(sp - 8, (uint32_t)r);
    sp -= 4;
    ip += 2;
    NEXT;
  }
  do_add_i: {
    int32_t b = (int16_t)ld16(sp - 4), a = (int16_t)ld16(sp - 8);
    // Computed in 32 bits, where even -32768 * -32768 fits, so the range test sees the true
    // result: 32767 + 1 arrives as 32768 and goes to the handler.
    int32_t r = op == ZOR_OP_ADD_I ? a + b : op == ZOR_OP_SUB_I ? a - b : a * b;
    if (r < INT16_MIN || r > INT16_MAX) goto slow;
    st32(sp - 8, intSlot(r));
    sp -= 4;
    ip += 2;
    NEXT;
  }
  do_lt_i: {
    int16_t b = (int16_t)ld16(sp - 4), a = (int16_t)ld16(sp - 8);
    st32(sp - 8, boolSlot(relation(op, a, b)));
    sp -= 4;
    ip += 2;
    NEXT;
  }
  do_lt_l: {
    int32_t b = (int32_t)ld32(sp - 4), a = (int32_t)ld32(sp - 8);
    st32(sp - 8, boolSlot(relation(op, a, b)));
    sp -= 4;
    ip += 2;
    NEXT;
  }
  do_cvt_i_l:
    // The slot's high word is zero for a negative Integer, so it must be sign-extended: 0x0000FFFF
    // becomes 0xFFFFFFFF.
    st32(sp - 4, (uint32_t)(int32_t)(int16_t)ld16(sp - 4));
    ip += 2;
    NEXT;
  do_cvt_l_i: {
    int32_t v = (int32_t)ld32(sp - 4);
    if (v < INT16_MIN || v > INT16_MAX) goto slow;
    st32(sp - 4, intSlot(v));
    ip += 2;
    NEXT;
  }

  // ---- jumps ----
  do_jump_w:
    // The displacement counts from the end of the instruction and is signed, so this form can jump
    // backward.
    ip += 4 + lds16(ip + 2);
    NEXT;
  do_jump_b:
    // The byte is unsigned here, so the short form only goes forward, by 0 to 255 bytes.
    ip += 3 + ip[2];
    NEXT;
  do_jumpif_false_w: {
    sp -= 4;
    bool yes = ld16(sp) != 0;
    int16_t d = lds16(ip + 2);
    ip += 4;
    // One comparison serves both opcodes: TRUE jumps when yes is true, FALSE when it is false.
    if (yes == (op == ZOR_OP_JUMPIF_TRUE_W)) ip += d;
    NEXT;
  }
  do_jumpif_false_b: {
    sp -= 4;
    bool yes = ld16(sp) != 0;
    uint8_t d = ip[2];
    ip += 3;
    if (yes == (op == ZOR_OP_JUMPIF_TRUE_B)) ip += d;
    NEXT;
  }

  // ---- FOR loops on Integer and Long ----
  do_for_next_l: {
    // The first operand locates a frame slot holding the address of the loop variable; the next
    // two locate step and limit in the frame itself. The word at offset 8 is passed over, and the
    // one at offset 10 is the jump back into the loop body.
    uint8_t *v = ldPtr(fp + lds16(ip + 2));
    if (!v) goto slow;
    x.ip = ip + 12;
    x.sp = sp;
    int32_t step = (int32_t)ld32(fp + lds16(ip + 4)), last = (int32_t)ld32(fp + lds16(ip + 6));
    int32_t counter;
    // Tested before the variable is written, so on overflow the handler still finds the old
    // counter.
    if (__builtin_add_overflow((int32_t)ld32(v), step, &counter)) goto slow;
    // Stored even when the loop is about to end: counting from 1 to 3 by 1 leaves 4 in the
    // variable.
    st32(v, (uint32_t)counter);
    int16_t d = lds16(ip + 10);
    ip += 12;
    // The sign of step picks the direction, and a zero step counts as upward. With step -2 and
    // limit 1, a counter going from 3 to 1 jumps once more, and -1 falls through.
    if (step < 0 ? counter >= last : counter <= last) ip += d;
    NEXT;
  }
  do_for_next_i: {
    uint8_t *v = ldPtr(fp + lds16(ip + 2));
    if (!v) goto slow;
    x.ip = ip + 12;
    x.sp = sp;
    int32_t step = (int16_t)ld16(fp + lds16(ip + 4)), last = (int16_t)ld16(fp + lds16(ip + 6));
    // The sum is formed in 32 bits, so leaving the Integer range is seen by the test below instead
    // of wrapping.
    int32_t counter = (int16_t)ld16(v) + step;
    if (counter < INT16_MIN || counter > INT16_MAX) goto slow;
    st16(v, (uint16_t)counter);
    int16_t d = lds16(ip + 10);
    ip += 12;
    if (step < 0 ? counter >= last : counter <= last) ip += d;
    NEXT;
  }

  // ---- elements of one-dimensional arrays ----
  do_array_index: {
    // The array variable's address is on top and the subscript below it; the variable's data field
    // leads to the array header, which the bounds follow directly.
    auto *var = reinterpret_cast<const zorStringDescr *>(ldPtr(sp - 4));
    if (!var) goto slow;
    x.ip = ip + 2;
    x.sp = sp - 4;
    auto *block = reinterpret_cast<zorArrayHeader *>(var->data);
    // A variable with no array block, or with another number of dimensions, is left to the
    // handler.
    if (!block || block->dims != 1) goto slow;
    auto *bounds = reinterpret_cast<const zorArrayBound *>(block + 1);
    int16_t s = (int16_t)ld16(sp - 8);
    // Both bounds are inclusive and compared as signed values, so i below cannot be negative.
    if (s < bounds->lower || s > bounds->upper) goto slow;
    uint32_t i = (uint32_t)(s - bounds->lower);
    // The element's address replaces the subscript. With lower bound 1, 4-byte elements and
    // subscript 3, i is 2 and the address lies 8 bytes into the elements.
    st32(sp - 8, (uint32_t)(uintptr_t)(arrayElements(block) + (uint32_t)block->elementSize * i));
    sp -= 4;
    ip += 2;
    NEXT;
  }

  // The instruction's handler, with the registers in the record.
slow:
  // Handlers start with ip at the operands, just past the opcode word. Setting both fields here
  // also replaces whatever a form wrote before giving up; an opcode above the table is thereby
  // stepped by two bytes.
  x.ip = ip + 2;
  x.sp = sp;
  if (op >= ZOR_OPCODE_COUNT) {  // stepped over like NOP
    zorUseExecFpu();
    t->postError();
  } else {
    x.op = op;
    table[op](x);
    // The only way out of the loop; the locals are not written back, as the handler has left the
    // final state in x.
    if (x.done) return x.status;
  }
  // A handler may have jumped, changed frames or committed more stack, so all four copies are
  // reloaded. An old limit would no longer match the thread's stack.
  ip = x.ip;
  sp = x.sp;
  fp = x.fp;
  limit = t->stackBase + t->stackCommitted;
  NEXT;
#undef NEXT
}
