// Late binding: DYNBIND_* walk a packed member chain (obj.A(1).B = x) on an
// object value by calling its class's _dynamicInvoke for each link, with
// default-member hops; DYNBIND_COPYBACK writes a by-reference argument back
// through the property it came from.
//
// Chain items: a name item (count byte: length + 1 in the low 6 bits, bit
// 0x80 a flag for the handler; then the name and its zero), an arguments
// item (0x40 + count; with bit 0x80 a byte with the named-argument count and
// that many names, each a count byte and the name with its zero), and 0 at
// the end. The argument Variants lie in an area in chain order, each link's
// arguments last one first.
#include <string.h>
#include <new>
#include "bstr.h"
#include "errors.h"
#include "execute.h"
#include "heap.h"
#include "hostobj.h"
#include "instance.h"
#include "modio.h"
#include "modtable.h"
#include "nativecall.h"
#include "scope.h"
#include "variant.h"
#include "zor_string.h"
#include "zor_variant.h"

namespace {

constexpr int kReservedDynamicInvoke = 5;
constexpr uint16_t kVtObject = 9;
constexpr int kMaxHops = 10;
constexpr int kMaxNamed = 63;

// DYNBIND flags.
constexpr uint32_t F_ASSIGN = 1, F_SET = 2, F_NO_RESULT = 4, F_SELF_WHEN_EMPTY = 8;
// _dynamicInvoke answers and kinds.
constexpr uint32_t R_HANDLED = 1, R_UNKNOWN = 4, R_NO_HOPS = 8;
constexpr uint32_t K_METHOD = 1, K_GET = 3, K_PUT = 4, K_PUTREF = 8;

zorDataType classType(uint16_t classId) { return 0x2008u | ((uint32_t)classId << 16); }

// One link: its name item and its arguments item (or null).
struct Link {
  const uint8_t *name = nullptr;
  const uint8_t *args = nullptr;
  const uint8_t *next = nullptr;  // the item after the link
  uint32_t argc = 0;
  uint32_t named = 0;
  const char *names[kMaxNamed];
};

const uint8_t *skipArgs(const uint8_t *p, Link *l) {
  uint8_t b = *p++;
  l->argc = b & 0x3F;
  if (b & 0x80) {
    uint32_t named = *p++ & 0x3F;
    for (uint32_t i = 0; i < named; ++i) {
      uint8_t n = *p++;
      if (i < (uint32_t)kMaxNamed) l->names[i] = reinterpret_cast<const char *>(p);
      p += n;
    }
    l->named = named < (uint32_t)kMaxNamed ? named : kMaxNamed;
  }
  return p;
}

// Reads the link at p (a name item, optionally followed by arguments).
bool readLink(const uint8_t *p, Link *l) {
  *l = Link{};
  if (!*p || (*p & 0x40)) return false;
  l->name = p;
  p += 1 + (*p & 0x3F);
  if (*p & 0x40) {
    l->args = p;
    p = skipArgs(p, l);
  }
  l->next = p;
  return true;
}

// What a by-reference argument's write-back needs, kept in the binding block
// behind the descriptor of DYNBIND_GETNODEFMEM.
struct Binding {
  Link link;
  bool valid = false;
  zorVariant object = {};     // the object the member belongs to (one reference)
  zorVariant *area = nullptr; // the argument Variants (after the header)
  uint32_t areaCount = 0;
};

struct Walk {
  zorThread *t;
  zorContext *ctx;
  uint32_t flags;
  zorVariant *value;  // to assign (LET / SET)
  Binding *binding;   // null unless by reference
};

bool pending(const Walk &w) { return w.ctx->errorNumber != 0; }

void *dynamicInvokeOf(const Walk &w, const zorVariant &v) {
  if (v.vt != kVtObject || !v.objVal) return nullptr;
  return resolveClassMethod(w.t->instance, classType(v.classId), kReservedDynamicInvoke,
                            w.t->moduleRecord);
}

uint32_t invoke(const Walk &w, void *entry, const zorVariant &v, const char *name, uint32_t argc,
                zorVariant *args, const Link &l, uint32_t kind, zorVariant *result,
                bool nameFlag) {
  uint32_t a[11] = {(uint32_t)(uintptr_t)v.objVal, v.classId, (uint32_t)(uintptr_t)name, argc,
                    (uint32_t)(uintptr_t)args, l.named, (uint32_t)(uintptr_t)l.names, kind,
                    (uint32_t)(uintptr_t)result, nameFlag ? 1u : 0u, (uint32_t)(uintptr_t)w.ctx};
  zorNativeRegs regs = {};
  try {
    zorNativeInvoke(a, sizeof a, entry, 0, &regs);
  } catch (...) {
    w.ctx->setErrorNumber((uint16_t)ZOR_ERR_ILLEGAL_CALL, true);
    return 0;
  }
  return regs.eax;
}

const char *nameOf(const Link &l) { return reinterpret_cast<const char *>(l.name + 1); }

// The put form: the value first, then the link's arguments.
uint32_t invokePut(const Walk &w, void *entry, const zorVariant &v, const Link &l,
                   zorVariant *args, const zorVariant *value, bool set) {
  zorVariant local[8];
  uint32_t n = l.argc + 1;
  zorVariant *vec = n <= 8 ? local : static_cast<zorVariant *>(ZorAllocMem(nullptr, 16 * n));
  if (!vec) {
    w.ctx->setErrorNumber((uint16_t)ZOR_ERR_OUT_OF_MEMORY, true);
    return 0;
  }
  memcpy(&vec[0], value, sizeof(zorVariant));
  if (l.argc) memcpy(&vec[1], args, 16 * l.argc);
  uint32_t r = invoke(w, entry, v, nameOf(l), n, vec, l, set ? K_PUTREF : K_PUT, nullptr,
                      (*l.name & 0x80) != 0);
  if (vec != local) ZorFreeMem(vec);
  return r;
}

// Walks the chain from `item` on the value v; R_HANDLED when done.
uint32_t walk(const Walk &w, const zorVariant &v, const uint8_t *item, zorVariant *args,
              zorVariant *result, int hops, bool hopsAllowed) {
  if (!*item) {
    if (w.flags & F_NO_RESULT) return R_HANDLED;
    bool isObject = v.vt == kVtObject;
    if ((!(w.flags & F_ASSIGN) && ((w.flags & F_SET) != 0) == isObject) || (w.flags & F_SELF_WHEN_EMPTY))
      copyVariant(w.ctx, result, &v);
    return R_HANDLED;
  }
  if (v.vt != kVtObject || !v.objVal) {
    if (!pending(w)) w.ctx->setErrorNumber((uint16_t)ZOR_ERR_OBJECT_NOT_SET, true);
    return 0;
  }
  void *entry = dynamicInvokeOf(w, v);
  if (!entry) return 0;
  Link l;
  if (!readLink(item, &l)) return 0;
  bool last = !*l.next;
  bool nameFlag = (*l.name & 0x80) != 0;
  uint32_t r;
  if ((w.flags & F_ASSIGN) && last) {
    r = invokePut(w, entry, v, l, args, w.value, (w.flags & F_SET) != 0);
    if (pending(w)) return 0;
    if (r == R_HANDLED) return R_HANDLED;
    if (r == R_NO_HOPS) hopsAllowed = false;
  } else {
    uint32_t kind = last && (w.flags & F_NO_RESULT) ? K_METHOD : K_GET;
    zorVariant temp = {};
    r = invoke(w, entry, v, nameOf(l), l.argc, args, l, kind, &temp, nameFlag);
    if (pending(w)) {
      clearVariant(w.ctx, &temp);
      return 0;
    }
    if (r == R_HANDLED) {
      if (last && w.binding) {
        w.binding->link = l;
        w.binding->valid = true;
        copyVariant(w.ctx, &w.binding->object, &v);
      }
      uint32_t done = walk(w, temp, l.next, args + l.argc, result, hops, true);
      clearVariant(w.ctx, &temp);
      return done;
    }
    clearVariant(w.ctx, &temp);
    if (r == R_NO_HOPS) hopsAllowed = false;
  }
  // The member is unknown to the object: try it on the object's default
  // member instead.
  if (r != R_UNKNOWN || !hopsAllowed || hops >= kMaxHops) return 0;
  zorVariant inner = {};
  Link none;
  uint32_t d = invoke(w, entry, v, nullptr, 0, nullptr, none, K_GET, &inner, false);
  if (pending(w) || d != R_HANDLED) {
    clearVariant(w.ctx, &inner);
    return 0;
  }
  uint32_t done = walk(w, inner, item, args, result, hops + 1, true);
  clearVariant(w.ctx, &inner);
  return done;
}

// Runs the walk inside the call-out bracket; afterwards an unhandled walk
// without an error of its own is 438.
void dynBind(zorThread *t, const zorVariant &object, const uint8_t *chain, zorVariant *args,
             zorVariant *value, zorVariant *result, uint32_t flags, Binding *binding) {
  Walk w = {t, t->getContext(), flags, value, binding};
  zorBeginCallOut(t);
  uint32_t r = walk(w, object, chain, args, result, 0, true);
  if (flags & F_NO_RESULT) clearVariant(w.ctx, result);
  if (r != R_HANDLED && !pending(w)) w.ctx->setErrorNumber((uint16_t)ZOR_ERR_NO_SUCH_MEMBER, false);
  zorEndCallOut(t);
}

uint32_t flagsOf(int kind) {
  switch (kind) {
  case 1: return F_ASSIGN;                 // LET
  case 2: return F_SET | F_SELF_WHEN_EMPTY;  // GETREF: the object itself
  case 3: return F_ASSIGN | F_SET;         // SET
  case 4: return F_NO_RESULT;              // CALL
  default: return 0;                       // GET, GETNODEFMEM
  }
}

// Result Variants handed to the statement: what they own goes at its end.
void pushResult(zorExec &x, zorVariant &r) {
  zorThread *t = x.thread;
  t->pushVariant(&r);
  if (r.vt == kVtObject && r.objVal)
    t->addStatementTemp((uint32_t)(uintptr_t)r.objVal, r.classId, ZOR_TEMP_OBJECT);
  else if (r.vt == 8 && r.strVal)
    t->addStatementTemp((uint32_t)(uintptr_t)r.strVal, 0, ZOR_TEMP_STRING);
}

template <int Kind> void opDynBind(zorExec &x) {
  zorThread *t = x.thread;
  uint16_t slot = Kind == 8 ? rdW(x) : 0;
  uint16_t index = rdW(x);
  uint16_t argc = rdW(x);
  zorModule *m = t->moduleRecord;
  uint16_t cls = m ? remapClassId(m->classRemap, index) : 0;
  auto *descr = Kind == 8 ? reinterpret_cast<zorStringDescr *>(t->frameDescrArea + slot) : nullptr;
  if (descr) freeDescr(descr);

  // The block: the binding (by reference only) and the argument Variants,
  // popped last argument first.
  uint32_t head = Kind == 8 ? (uint32_t)sizeof(Binding) : 0;
  uint32_t bytes = head + 16u * argc;
  uint8_t *block = bytes ? static_cast<uint8_t *>(t->instance->alloc(bytes)) : nullptr;
  if (bytes && !block) zorRaise(t, ZOR_ERR_OUT_OF_MEMORY);
  Binding *binding = Kind == 8 ? new (block) Binding() : nullptr;
  auto *args = reinterpret_cast<zorVariant *>(block + head);
  for (uint16_t i = 0; i < argc; ++i) t->popVariant(&args[i]);
  auto *chain = reinterpret_cast<const zorStringDescr *>(popPtr(x));
  zorVariant object = {};
  object.vt = kVtObject;
  object.objVal = popPtr(x);
  object.classId = cls;
  if (!object.objVal || !chain || !chain->data) {
    if (block) ZorFreeMem(block);
    zorRaise(t, ZOR_ERR_OBJECT_NOT_SET);
  }
  zorVariant value = {}, result = {};
  if (Kind == 1 || Kind == 3) t->popVariant(&value);
  if (binding) {
    binding->area = args;
    binding->areaCount = argc;
  }

  uint16_t savedClass = t->methodClassId;
  t->methodClassId = cls;
  dynBind(t, object, reinterpret_cast<const uint8_t *>(chain->data), args, &value, &result,
          flagsOf(Kind), binding);
  t->methodClassId = savedClass;
  if (Kind == 4) {
    clearVariant(t->getContext(), &result);
  } else if (Kind == 0 || Kind == 2 || Kind == 8) {
    pushResult(x, result);
  }
  if (binding) {
    // The binding lives on behind the descriptor until DYNBIND_COPYBACK.
    descr->flags = ZOR_DESCR_OWNED;
    descr->length = (uint16_t)(bytes > 0xFFFF ? 0xFFFF : bytes);
    descr->data = reinterpret_cast<char *>(block);
    if (binding->valid && binding->object.objVal)
      t->addStatementTemp((uint32_t)(uintptr_t)binding->object.objVal, binding->object.classId,
                          ZOR_TEMP_OBJECT);
  } else if (block) {
    ZorFreeMem(block);
  }
  t->postError();
}

// Writes the value back through the member the binding came from.
void opDynBindCopyBack(zorExec &x) {
  zorThread *t = x.thread;
  auto *descr = reinterpret_cast<zorStringDescr *>(t->frameDescrArea + rdW(x));
  zorVariant value;
  t->popVariant(&value);
  auto *binding = reinterpret_cast<Binding *>(descr->data);
  if (!binding || !binding->valid || value.vt == kVtObject) return;
  Walk w = {t, t->getContext(), F_ASSIGN, &value, nullptr};
  void *entry = dynamicInvokeOf(w, binding->object);
  if (!entry) return;
  zorBeginCallOut(t);
  invokePut(w, entry, binding->object, binding->link, binding->area, &value, false);
  zorEndCallOut(t);
  t->postError();
}

}  // namespace

void zorRegisterLateBindOps(zorOpHandler *t) {
  t[ZOR_OP_DYNBIND_GET] = opDynBind<0>;
  t[ZOR_OP_DYNBIND_LET] = opDynBind<1>;
  t[ZOR_OP_DYNBIND_GETREF] = opDynBind<2>;
  t[ZOR_OP_DYNBIND_SET] = opDynBind<3>;
  t[ZOR_OP_DYNBIND_CALL] = opDynBind<4>;
  t[ZOR_OP_DYNBIND_GETNODEFMEM] = opDynBind<8>;
  t[ZOR_OP_DYNBIND_COPYBACK] = opDynBindCopyBack;
}
