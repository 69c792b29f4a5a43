// Financial builtins.
#include "financial.h"
#include <errno.h>
#include <math.h>
#include <string.h>
#include "errfn.h"
#include "errors.h"
#include "typeddata.h"
#include "variant.h"

namespace {

// flowsOf compares this with the low byte of an array's elementType; the higher bits are masked
// off before the test.
constexpr uint32_t kDouble = 0x83;

// Runs the computation with floating-point exceptions masked (faults become
// special values that guardedPow classifies).
template <class F> double masked(F f) {
  // The caller's control word is put back by a plain statement after f, so f has to return
  // normally. That is why the handlers below collect error codes inside the lambda and raise them
  // only after the guard is left.
  uint16_t saved = fpuEnterGuard();
  double r = f();
  fpuLeaveGuard(saved);
  return r;
}

// Runs the computation with the engine's floating-point error reporting
// switched on: a division by zero gives 11 "Division by zero", an overflow
// or invalid operation 6 "Overflow" in *error (0 for none). The x87 status
// is read instead of unmasking the faults, so no signal can fire inside the
// handler; the caller's control word is back before anything is raised.
// Powers taken by guardedPow report through errno and leave no status.
template <class F> double reporting(F f, int16_t *error) {
  uint16_t saved = fpuEnterGuard();
  double r = f();
  uint16_t status;
  // The status word is read while the guard is still in force. Bit 2 is zero divide, bits 0 and 3
  // are invalid operation and overflow, and zero divide wins when several are set: 1/0 gives 11,
  // 0/0 gives 6.
  __asm__ __volatile__("fnstsw %0" : "=m"(status));
  fpuLeaveGuard(saved);
  *error = (status & 0x04) ? 11 : (status & 0x09) ? 6 : 0;
  return r;
}

// Lets a handler raise and leave in one statement; the 0 is its result if rtlRaise comes back.
double raised(zorContext *ctx, int16_t error) {
  rtlRaise(ctx, error);
  return 0;
}

// The cash flows of an array: every element of its first dimension.
struct Flows {
  // Points into the array block and owns nothing, so it is valid only while the array stays in
  // place. at() checks no bounds; callers keep i below count.
  const uint8_t *base = nullptr;
  uint32_t count = 0;
  uint16_t stride = 8;
  double at(uint32_t i) const {
    double d;
    // Copied bytewise, so an element needs no particular alignment; with a stride above 8 only the
    // first 8 bytes of the element are read.
    memcpy(&d, base + (size_t)i * stride, sizeof d);
    return d;
  }
};

// 0 with the flows, or 13 when the array does not hold Doubles.
int16_t flowsOf(const zorStringDescr *values, Flows *out) {
  *out = Flows{};
  const zorArrayHeader *block =
      values ? reinterpret_cast<const zorArrayHeader *>(values->data) : nullptr;
  // An array without a block or dimensions is no error: the flows stay empty. rtlNPV then answers
  // 0, while rtlIRR raises an illegal call.
  if (!block || block->dims == 0) return 0;
  if ((block->elementType & 0xFF) != kDouble || block->elementSize < 8)
    return ZOR_ERR_TYPE_MISMATCH;
  // The bounds follow the header directly. Bounds 1 to 5 give 5 flows; an upper bound below the
  // lower one gives none.
  const zorArrayBound *b = reinterpret_cast<const zorArrayBound *>(block + 1);
  int32_t n = (int32_t)b[0].upper - b[0].lower + 1;
  out->count = n > 0 ? (uint32_t)n : 0;
  out->stride = block->elementSize;
  out->base = arrayElements(const_cast<zorArrayHeader *>(block));
  return 0;
}

// The payment per period (PMT); 0 with *out, EDOM (*out = 0) or an error.
int paymentOf(double r, double n, double pv, double fv, double due, double *out) {
  *out = 0;
  if (n == 0) return ZOR_ERR_ILLEGAL_CALL;
  // Without interest the formula would divide by zero, so the sum is spread evenly: pv 1200 over
  // 12 periods gives -100.
  if (r == 0) {
    *out = (-pv - fv) / n;
    return 0;
  }
  // guardedPow writes errno only for a failed power, so an old value has to be cleared before each
  // test.
  errno = 0;
  double q = guardedPow(1 + r, n);
  if (errno == EDOM) return EDOM;
  // With an endlessly growing power, fv no longer counts and the payment is just the interest: pv
  // 1000 at r 0.5 gives -500, or -333.33 when due at the start of the period.
  if (errno == ERANGE) {
    *out = due != 0 ? -r * pv / (1 + r) : -r * pv;
    return 0;
  }
  // The power vanishes, for example at r = -1 with a positive n. The general formula divides by q,
  // so its limit is used instead.
  if (q == 0) {
    if (due == 0) {
      *out = r * fv;
      return 0;
    }
    double divisor = (1 + r) * (q - 1);
    // Catches 0/0 here. With a nonzero numerator the division below goes ahead and leaves the
    // zero-divide status, which reporting turns into error 11.
    if (divisor == 0 && -r * fv == 0) return ZOR_ERR_OVERFLOW;
    *out = -r * fv / divisor;
    return 0;
  }
  // Example with r 1, n 2, pv 3, fv 0: q is 4 and the payment -3 * 4 / 3 = -4. When due is set, q1
  // is 2 and the payment -2.
  if (due == 0) {
    *out = (-fv / q - pv) * r * q / (q - 1);
  } else {
    // The power first: its guard clears the status the rest must leave.
    double q1 = guardedPow(1 + r, n - 1);
    errno = 0;
    *out = (-fv / q - pv) * r * q1 / (q - 1);
  }
  return 0;
}

// IPMT (interest) or PPMT (principal) of period per.
double periodPart(zorContext *ctx, double r, double per, double n, double pv, double fv,
                  double due, bool interest) {
  // The comparisons are negated so that a NaN in per or n is rejected too.
  if (!(n > 0) || !(per >= 1) || !(n >= per)) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  double payment = 0;
  int16_t fpError = 0;
  // reporting passes only doubles, so the status code travels as one and is cast back; codes this
  // small survive exactly.
  int st = (int)reporting([&] { return (double)paymentOf(r, n, pv, fv, due, &payment); }, &fpError);
  if (st == EDOM) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);  // no payment exists
  if (st) return raised(ctx, (int16_t)st);
  if (fpError) return raised(ctx, fpError);
  double partInterest = 0, partPrincipal = 0;
  reporting([&] {
    // Walks the loan period by period. With r 1, n 2, pv 3 the payment is -4: period 1 has
    // interest -3 and principal -1, period 2 has -2 and -2. When due is set, the first payment
    // carries no interest. A fractional per counts like its whole part.
    double balance = -pv;
    double i = due != 0 ? 0 : r * balance;
    double p = payment - i;
    for (double k = 2; k <= per; ++k) {
      balance -= p;
      i = r * balance;
      p = payment - i;
    }
    partInterest = i;
    partPrincipal = p;
    return 0.0;
  }, &fpError);
  if (fpError) return raised(ctx, fpError);
  return interest ? partInterest : partPrincipal;
}

}  // namespace

double guardedPow(double x, double y) {
  double r = masked([&] { return pow(x, y); });
  // An undefined power is, for example, a negative base with a fractional exponent.
  if (isnan(r)) {
    errno = EDOM;
    return INFINITY;
  }
  // Only finite arguments count as an overflow, which includes 0 to a negative power. An infinite
  // argument may give infinity without touching errno.
  if (isinf(r) && isfinite(x) && isfinite(y)) {
    errno = ERANGE;
    return INFINITY;
  }
  return r;
}

double rtlFV(zorContext *ctx, double r, double n, double pmt, double pv, double due) {
  // A rate of -1 is answered before any power is taken, whatever the other arguments are.
  if (r == -1) return 0;
  if (r == 0) return -pmt * n - pv;
  errno = 0;
  double q = guardedPow(1 + r, n);
  // An overflowing power is an error here, whereas rtlPV and paymentOf continue with the limit
  // value.
  if (errno == EDOM || errno == ERANGE) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  return masked([&] {
    // Example: r 1, n 2, pmt 1, pv 0 gives q 4, term 3 and the result -3; with due set, term
    // doubles to 6.
    double term = pmt * (q - 1) / r;
    if (due != 0) term *= 1 + r;
    return -pv * q - term;
  });
}

double rtlPV(zorContext *ctx, double r, double n, double pmt, double fv, double due) {
  if (r == 0) return -pmt * n - fv;
  errno = 0;
  double q = guardedPow(1 + r, n);
  if (errno == EDOM) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  // With an overflowed power both fv / q and 1 / q vanish, leaving the value of an endless
  // annuity: pmt 100 at r 0.5 gives -200, or -300 when due is set.
  bool overflowed = errno == ERANGE;
  int16_t fpError = 0;
  double value = reporting([&] {
    if (overflowed) return due != 0 ? -pmt * (1 + r) / r : -pmt / r;
    // A q of 0 makes 1 / q a zero divide, so the caller gets error 11.
    double term = pmt * (1 - 1 / q) / r;
    if (due != 0) term *= 1 + r;
    return -fv / q - term;
  }, &fpError);
  if (fpError) return raised(ctx, fpError);
  return value;
}

double rtlPMT(zorContext *ctx, double r, double n, double pv, double fv, double due) {
  double payment = 0;
  int16_t fpError = 0;
  int st = (int)reporting([&] { return (double)paymentOf(r, n, pv, fv, due, &payment); }, &fpError);
  // EDOM is a C library code and no engine error number, so it is translated before the general
  // status test.
  if (st == EDOM) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);  // no payment exists
  if (st) return raised(ctx, (int16_t)st);
  if (fpError) return raised(ctx, fpError);
  return payment;
}

double rtlIPMT(zorContext *ctx, double r, double per, double n, double pv, double fv, double due) {
  return periodPart(ctx, r, per, n, pv, fv, due, true);
}
double rtlPPMT(zorContext *ctx, double r, double per, double n, double pv, double fv, double due) {
  return periodPart(ctx, r, per, n, pv, fv, due, false);
}

double rtlRate(zorContext *ctx, double n, double pmt, double pv, double fv, double due,
               double guess) {
  if (n == 0 || (pv == 0 && fv == 0)) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  double d = due != 0 ? 1 : 0;
  // Newton iteration from the guess. The first step only has to exceed the tolerance of the loop,
  // so that the loop is entered.
  double r = guess, step = 4e-17;
  int steps = 0;
  masked([&] {
    while (fabs(step) > 2e-17 && steps <= 20) {
      // The equation divides by r, so a zero rate is nudged away.
      if (r == 0) r = 0.01;
      double q = pow(1 + r, n);
      double dq = n * pow(1 + r, n - 1);
      double f = pv * q + pmt * (1 + r * d) * (q - 1) / r + fv;
      double df = pv * dq + pmt * (d * (q - 1) / r + (1 + r * d) * (dq * r - (q - 1)) / (r * r));
      // Stops at a flat slope and, because of the negation, at NaN. The rate reached so far is
      // kept; the test after the loop rejects it only if it is NaN or the passes ran out.
      if (!(fabs(df) > 0.00001)) break;
      step = f / df;
      r -= step;
      ++steps;
    }
    return 0.0;
  });
  // When the 21 passes are used up, a last step of at most 1e-7 still counts as converged.
  if ((steps > 20 && fabs(step) > 1e-7) || isnan(r)) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  return r;
}

double rtlNPV(zorContext *ctx, double r, zorStringDescr *values) {
  Flows flows;
  if (int16_t st = flowsOf(values, &flows)) return raised(ctx, st);
  if (flows.count == 0) return 0;
  errno = 0;
  // The power for the last period decides beforehand whether the running factor in the loop stays
  // usable.
  double q = guardedPow(1 + r, flows.count);
  if (errno == EDOM) return 0;
  // If that power overflows, only the first flow is counted, discounted by one period.
  if (errno == ERANGE) return masked([&] { return flows.at(0) / (1 + r); });
  if (q == 0) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  return masked([&] {
    double sum = 0, factor = 1;
    // The first flow is already discounted by one period: flows 2 and 4 at rate 1 give 2/2 + 4/4 =
    // 2.
    for (uint32_t i = 0; i < flows.count; ++i) {
      factor *= 1 + r;
      sum += flows.at(i) / factor;
    }
    return sum;
  });
}

double rtlIRR(zorContext *ctx, zorStringDescr *values, double guess) {
  Flows flows;
  if (int16_t st = flowsOf(values, &flows)) return raised(ctx, st);
  if (flows.count < 1) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  errno = 0;
  double q = guardedPow(1 + guess, flows.count);
  if (errno == EDOM || errno == ERANGE) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  // A vanished power, as with a guess of -1, would make the loop divide by zero; the answer is 0
  // without iterating.
  if (q == 0) return 0;
  double r = guess, step = 2e-05;
  int steps = 0;
  bool failed = false;
  masked([&] {
    // Newton iteration on the net present value. Flows -1 and 2 with guess 0 give npv 1 and slope
    // -3, so r moves to 0.333 on its way to the root 1.
    while (fabs(step) > 1e-05 && steps <= 20) {
      double npv = 0, slope = 0, factor = 1 + r;
      for (uint32_t i = 1; i <= flows.count; ++i) {
        double v = flows.at(i - 1);
        npv += v / factor;
        slope += -(double)i * v / (factor * (1 + r));
        factor *= 1 + r;
      }
      // A slope of nearly zero or NaN gives no usable step. Unlike in rtlRate, this is a failure
      // and no rate is returned.
      if (!(fabs(slope) > 1e-29)) {
        failed = true;
        break;
      }
      step = npv / slope;
      r -= step;
      ++steps;
    }
    return 0.0;
  });
  if (failed || (steps > 20 && fabs(step) > 1e-7)) return raised(ctx, ZOR_ERR_ILLEGAL_CALL);
  return r;
}
