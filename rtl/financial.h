// Financial builtins: annuity values (FV, PV, PMT, IPMT, PPMT, RATE) and
// cash-flow values (NPV, IRR) in Double arithmetic.
//
// Handlers follow the builtin convention (the context first); the cash-flow
// arrays come as array descriptors whose data is the array block, the flows
// being every element of the first dimension. Errors are raised through
// rtlRaise.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"

double rtlFV(zorContext *ctx, double rate, double nper, double pmt, double pv, double due);
double rtlPV(zorContext *ctx, double rate, double nper, double pmt, double fv, double due);
double rtlPMT(zorContext *ctx, double rate, double nper, double pv, double fv, double due);
double rtlIPMT(zorContext *ctx, double rate, double per, double nper, double pv, double fv,
               double due);
double rtlPPMT(zorContext *ctx, double rate, double per, double nper, double pv, double fv,
               double due);
double rtlRate(zorContext *ctx, double nper, double pmt, double pv, double fv, double due,
               double guess);
double rtlNPV(zorContext *ctx, double rate, zorStringDescr *values);
double rtlIRR(zorContext *ctx, zorStringDescr *values, double guess);

// pow with its faults turned into errno: an undefined power gives +infinity
// and EDOM, an overflow +infinity and ERANGE; errno is left alone otherwise.
double guardedPow(double x, double y);
