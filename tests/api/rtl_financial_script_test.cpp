// Financial builtins run from scripts: annuities (FV, PV, PMT, IPMT, PPMT,
// RATE) and cash flows (NPV, IRR).
#include "rtl_script_cases.h"

namespace {

class RtlFinancial : public RtlScript {};

TEST_F(RtlFinancial, FutureAndPresentValues) {
  expectCases({
      {"Print FV(0, 10, -100, 0, 0); FV(-1, 10, -100, 0, 0)", " 1000  0 \n"},
      {"Print FV(0.1, 2, -100, 0, 0); FV(0.1, 2, -100, 0, 1); FV(0.1, 1, 0, -100, 0)", " 210  231  110 \n"},
      {"Print PV(0, 12, -100, 0, 0); PV(0.1, 1, 0, -110, 0); PV(0, 2, 0, 50, 0)", " 1200  100 -50 \n"},
      // An overflowing power leaves the payment term alone.
      {"Print PV(1, 5000, -100, 0, 0); PV(1, 5000, -100, 0, 1)", " 100  200 \n"},
      {"Print FV(1, 5000, -100, 0, 0)", "", 5},
  });
}

TEST_F(RtlFinancial, Payments) {
  expectCases({
      {"Print PMT(0, 12, 1200, 0, 0); PMT(0.1, 1, -100, 0, 0); PMT(0.1, 3, 1000, 0, 0)",
       "-100  110 -402.114803625377 \n"},
      {"Print PMT(0.1, 0, 1000, 0, 0)", "", 5},
      // A power without a value (a negative base to a fractional period
      // count) has no payment: an error, not 0.
      {"Print PMT(-2, 0.5, 100, 0, 0)", "", 5},
      {"Print IPMT(-2, 1, 1.5, 100, 0, 0)", "", 5},
      {"Print PPMT(-2, 1, 1.5, 100, 0, 0)", "", 5},
      {"Print IPMT(0.1, 1, 3, 1000, 0, 0); IPMT(0.1, 1, 3, 1000, 0, 1)", "-100  0 \n"},
      {"Dim k As Integer\nFor k = 1 To 3\nPrint Abs(PPMT(0.1, k, 3, 1000, 0, 0) + IPMT(0.1, k, 3, 1000, 0, 0) - PMT(0.1, 3, 1000, 0, 0)) < 0.000001;\nNext k",
       "-1 -1 -1 "},
      {"Print Abs(PPMT(0.1, 1, 3, 1000, 0, 0) + PPMT(0.1, 2, 3, 1000, 0, 0) + PPMT(0.1, 3, 3, 1000, 0, 0) + 1000) < 0.000001",
       "-1 \n"},
      {"Print PPMT(0.1, 0, 3, 1000, 0, 0)", "", 5},
      {"Print PPMT(0.1, 4, 3, 1000, 0, 0)", "", 5},
      {"Print IPMT(0.1, 1, 0, 1000, 0, 0)", "", 5},
  });
}

TEST_F(RtlFinancial, RateByNewtonsMethod) {
  expectCases({
      {"Print Int(RATE(1, 0, -100, 110, 0, 0.1) * 1000 + 0.5)", " 100 \n"},
      {"Print Int(RATE(3, -402.114803625378, 1000, 0, 0, 0.05) * 1000 + 0.5)", " 100 \n"},
      // A guess of 0 starts from 0.01.
      {"Print Int(RATE(3, -402.114803625378, 1000, 0, 0, 0) * 1000 + 0.5)", " 100 \n"},
      {"Print RATE(0, -100, 1000, 0, 0, 0.1)", "", 5},
      {"Print RATE(10, -100, 0, 0, 0, 0.1)", "", 5},
  });
}

TEST_F(RtlFinancial, CashFlows) {
  expectCases({
      {"Dim v(0) As Double\nv(0) = 110\nPrint NPV(0.1, v())", " 100 \n"},
      // Every element is a cash flow, the one at the upper bound included.
      {"Dim v(1 To 2) As Double\nv(1) = 110\nv(2) = 121\nPrint NPV(0.1, v())", " 200 \n"},
      {"Dim v(1) As Double\nv(0) = -100\nv(1) = 110\nPrint Int(IRR(v(), 0.05) * 10000 + 0.5)", " 1000 \n"},
      {"Dim e() As Double\nPrint NPV(0.1, e())", " 0 \n"},
      {"Dim e() As Double\nPrint IRR(e(), 0.1)", "", 5},
  });
}

}  // namespace
