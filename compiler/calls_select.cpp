// Choosing the declaration of a call among a procedure's overloads: named
// arguments are placed first, then every declaration is scored on how well
// the arguments convert to its parameters; the best complete one wins.
#include <stdio.h>
#include <string.h>
#include "calls.h"
#include "datatype.h"
#include "expr.h"
#include "names.h"
#include "names_deps.h"
#include "actions.h"
#include "parser.h"
#include "procdecl.h"
#include "scope.h"
#include "zor_register.h"

namespace {

constexpr uint16_t kDeclAskedFor = 0x0002;   // wanted only through the member mark
constexpr uint16_t kDeclPreferred = 0x4000;
constexpr uint16_t kDeclCompareBinary = 0x0080;
constexpr uint16_t kDeclCompareText = 0x0100;
constexpr uint32_t kMaxNamedArguments = 32;

bool hiddenParameter(zorDataType dt) {
  zorDataType kind = zorDtKind(dt);
  return kind == ZOR_DT_CLASSID_PARAM || kind == ZOR_DT_CONTEXT || kind == ZOR_DT_SELF_OBJECT ||
         kind == ZOR_DT_SELF_OBJECT2 || (dt & (ZOR_PARAM_PUTVALUE | ZOR_PARAM_RETVAL)) != 0;
}
bool optionalParameter(zorDataType dt) { return (dt & ZOR_PARAM_OPTIONAL) != 0; }
bool variableArguments(uint32_t convention) { return convention >= 4 && convention <= 7; }

zorDataType dataTypeOfVartype(uint16_t vt) {
  switch (vt) {
  case ZOR_VT_I2:
  case ZOR_VT_BOOL: return ZOR_DT_INTEGER;
  case ZOR_VT_I4: return ZOR_DT_LONG;
  case ZOR_VT_R4: return ZOR_DT_SINGLE;
  case ZOR_VT_R8: return ZOR_DT_DOUBLE;
  case ZOR_VT_CY: return ZOR_DT_CURRENCY;
  case ZOR_VT_DATE: return ZOR_DT_DATE;
  case ZOR_VT_BSTR: return ZOR_DT_STRING;
  case ZOR_VT_DISPATCH: return ZOR_DT_OBJECT;
  default: return ZOR_DT_VARIANT;
  }
}

zorDataType argumentType(const zorArgument *a) {
  if (a->expr.flags & ZOR_EXPR_CONSTANT) return dataTypeOfVartype(a->expr.constValue.vt);
  return a->expr.datatype & ~(zorDataType)(ZOR_DT_MISSING | ZOR_DT_BYVALUE);
}
bool isMissing(const zorArgument *a) { return (a->expr.datatype & ZOR_DT_MISSING) != 0; }

bool objectType(zorDataType dt) { return isObjectKind(dt); }

// Scores one argument against one parameter.
int scoreArgument(zorParser &P, const zorArgument *a, zorDataType param) {
  if (isMissing(a)) return optionalParameter(param) ? 100 : 0;
  zorDataType at = argumentType(a);
  zorDataType pt = param & ~(zorDataType)(ZOR_PARAM_OPTIONAL | ZOR_DT_BYVALUE);
  if (objectType(at) && objectType(pt)) {
    uint16_t steps = 0;
    if (!isClassDerivedFrom(P.instance, at, pt, &steps)) return 0;
    return steps >= 100 ? 0 : 100 - steps;
  }
  if (zorDtIsArray(at) || zorDtIsArray(pt)) return zorDtKind(at) == zorDtKind(pt) && zorDtIsArray(at) == zorDtIsArray(pt) ? 100 : 0;
  return conversionScore(typeFamilyIndex(at), typeFamilyIndex(pt));
}

// A pending error of the declarations that failed; reported only when no
// declaration is chosen.
struct Pending {
  int16_t number = 0;
  char name[ZOR_NAME_BUF] = {};
  void set(int16_t n, const char *text) {
    number = n;
    snprintf(name, sizeof name, "%s", text ? text : "");
  }
};

// The index of a visible parameter with that name among the declaration's
// visible parameters, or -1.
int namedParameterIndex(const zorProcDescriptor *d, const char *name) {
  int index = 0;
  for (const char *p = d->paramNames; p && *p; p += strlen(p) + 1, ++index)
    if (_stricmp(p, name) == 0) return index;
  return -1;
}

// Places named arguments by parameter position. `source` holds the written
// arguments in source order; `placed` receives one per visible parameter
// (null: not given). Returns the count placed, or -1 with a pending error.
int placeNamedArguments(zorParser &P, const zorProcDescriptor *d, zorArgument *const *source, uint32_t count,
                        uint32_t visible, zorArgument **placed, Pending &pending) {
  if (!d->paramNames) {
    pending.set(-2517, "");
    return -1;
  }
  if (count > kMaxNamedArguments || count > visible) {
    pending.set(-2330, "");
    return -1;
  }
  for (uint32_t i = 0; i < visible; ++i) placed[i] = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    zorArgument *a = source[i];
    int at = a->name[0] ? namedParameterIndex(d, a->name) : (int)i;
    if (at < 0 || (uint32_t)at >= visible) {
      pending.set(-2514, a->name);
      return -1;
    }
    if (placed[at]) {
      pending.set(-2515, a->name);
      return -1;
    }
    placed[at] = a;
  }
  (void)P;
  return (int)count;
}

// The name of visible parameter `index`.
const char *visibleParameterName(const zorProcDescriptor *d, uint32_t index) {
  const char *p = d->paramNames;
  for (uint32_t i = 0; p && *p && i < index; ++i) p += strlen(p) + 1;
  return p ? p : "";
}

void reportPending(zorParser &P, const Pending &pending) {
  if (!pending.number) return;
  if (pending.number == -2330) return;  // the call's argument check reports the count
  P.raiseErrorfOnce(pending.number, pending.name);
}

} // namespace

zorProcDescriptor *selectDeclaration(zorParser &P, zorProcDescriptor *list, zorDataType requestedType,
                                     zorArgList **args, bool skipFirst, int32_t *scoreOut, uint32_t invokeKinds,
                                     bool memberMark, zorDataType valueType, bool *completeOut) {
  if (scoreOut) *scoreOut = 0;
  if (completeOut) *completeOut = false;

  // The written arguments in source order (the list runs last to first).
  zorArgument *source[256];
  uint32_t count = 0;
  bool anyNamed = false;
  for (zorArgList *l = args ? *args : nullptr; l; l = l->next) {
    if (!l->arg) continue;
    if (count >= 256) {
      P.raiseErrorfOnce(-2507);  // far beyond any parameter list
      return nullptr;
    }
    source[count++] = l->arg;
  }
  for (uint32_t i = 0; i < count / 2; ++i) {
    zorArgument *t = source[i];
    source[i] = source[count - 1 - i];
    source[count - 1 - i] = t;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (source[i]->name[0]) {
      anyNamed = true;
    } else if (anyNamed) {
      P.raiseErrorfOnce(-2513, "");
      return nullptr;
    }
  }

  zorProcDescriptor *best = nullptr;
  int32_t bestScore = 0;
  bool bestComplete = false;
  zorArgList *bestList = nullptr;
  Pending pending;
  int compareText = grammarOptionCompareValue(P);

  for (zorProcDescriptor *d = list; d; d = d->next) {
    if (invokeKinds && !(d->invokeKind & invokeKinds)) continue;
    int32_t score = 0;
    if (memberMark) {
      if (!(d->flags & kDeclAskedFor)) continue;
    } else if (d->flags & kDeclAskedFor) {
      score = -4000;
    }
    if (d->flags & kDeclPreferred) score += 7000;
    if (requestedType != ZOR_REQ_NONE && d->resultType == requestedType) score += 12000;
    else if (requestedType == ZOR_REQ_NONE && d->resultType != ZOR_DT_VOID) score += 10000;
    if (d->flags & (kDeclCompareBinary | kDeclCompareText)) {
      bool fits = (d->flags & kDeclCompareBinary) ? compareText == 0 : compareText == 1;
      score += fits ? 2000 : -1;
    }

    const zorDataType *params = d->params();
    uint32_t first = skipFirst ? 1 : 0;
    // Visible parameters in order, by their index among all parameters.
    uint16_t visibleAt[256];
    uint32_t visible = 0;
    for (uint32_t k = first; k < d->paramCount && visible < 256; ++k)
      if (!hiddenParameter(params[k])) visibleAt[visible++] = (uint16_t)k;

    // Arguments by visible parameter (named ones placed by name).
    zorArgument *placed[256];
    uint32_t given = count;
    zorArgList *reordered = nullptr;
    if (anyNamed) {
      int n = placeNamedArguments(P, d, source, count, visible, placed, pending);
      if (n < 0) continue;
      // Up to the last one given or required; omitted ones become missing.
      uint32_t upTo = 0;
      for (uint32_t i = 0; i < visible; ++i)
        if (placed[i] || !optionalParameter(params[visibleAt[i]])) upTo = i + 1;
      bool failed = false;
      for (uint32_t i = 0; i < upTo; ++i)
        if (!placed[i] && !optionalParameter(params[visibleAt[i]])) {
          pending.set(-2518, visibleParameterName(d, i));
          failed = true;
          break;
        }
      if (failed) continue;
      for (uint32_t i = 0; i < upTo; ++i) {
        zorArgument *a = placed[i] ? copyArgument(P, placed[i]) : newMissingArgument(P);
        a->name[0] = 0;
        reordered = prependArgument(P, reordered, a);
        placed[i] = a;
      }
      given = upTo;
    } else {
      for (uint32_t i = 0; i < count && i < 256; ++i) placed[i] = source[i];
    }

    // Positional scoring, last parameter first; hidden new-value parameters
    // are scored against the assigned value.
    uint32_t scored = given < visible ? given : visible;
    for (uint32_t k = d->paramCount; k-- > first;) {
      zorDataType p = params[k];
      if ((p & ZOR_PARAM_PUTVALUE) && valueType) {
        zorArgument value{};
        value.expr.datatype = valueType;
        score += scoreArgument(P, &value, p & ~(zorDataType)ZOR_PARAM_PUTVALUE);
      }
    }
    for (uint32_t i = 0; i < scored; ++i) score += scoreArgument(P, placed[i], params[visibleAt[i]]);

    // Completeness.
    bool complete;
    if (given > visible) {
      complete = variableArguments(d->convention);
    } else {
      complete = true;
      for (uint32_t i = given; i < visible; ++i)
        if (!optionalParameter(params[visibleAt[i]])) complete = false;
    }
    if (complete) score += 5000;

    if (!best || score > bestScore) {
      if (bestList && bestList != (args ? *args : nullptr)) freeArgumentList(P, bestList);
      best = d;
      bestScore = score;
      bestComplete = complete;
      bestList = reordered;
    } else if (reordered) {
      freeArgumentList(P, reordered);
    }
  }

  if (!best) {
    reportPending(P, pending);
    return nullptr;
  }
  if (bestList && args) *args = bestList;  // the caller's list is the parser's; it keeps it
  if (scoreOut) *scoreOut = bestScore;
  if (completeOut) *completeOut = bestComplete;
  return best;
}
