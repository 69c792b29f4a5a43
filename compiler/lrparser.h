// The table-driven LALR(1) parser driver. It pulls tokens from a scanner,
// shifts and reduces by a grammar's tables (lrtables.h), runs the grammar's
// semantic action at each reduction, and recovers from syntax errors through
// the error token: pop states until one shifts it, shift it, then discard
// lookahead tokens until three tokens have been shifted after it.
#pragma once
#include <cstdint>
#include "lrtables.h"

template <class V> class zorLRParser {
public:
  static constexpr int kMinCapacity = 20;
  static constexpr int kErrorSymbol = 1; // bison's internal number of `error`

  // The stacks are the caller's: `states` and `values` hold capacity + 2
  // entries (one above the top for the value an empty rule copies).
  zorLRParser(const zorLRTables &tables, int capacity, int16_t *states, V *values)
      : tables_(tables), capacity_(capacity < kMinCapacity ? kMinCapacity : capacity),
        states_(states), values_(values) {}
  virtual ~zorLRParser() = default;

  // Parses one input: 0 when it was accepted, 1 when the parse gave up
  // (stack overflow, or a syntax error at the end of input).
  int parse();

  int errorCount() const { return errorCount_; }
  int depth() const { return top_ + 1; }

protected:
  // The next token; its semantic value goes to `value`. A negative token is
  // the end of input.
  virtual int nextToken(V &value) = 0;
  // The semantic action of `rule`: rhs[1..n] are the rule's symbols (rhs[0]
  // and below the values beneath it); `result` starts as a copy of rhs[1].
  virtual void reduce(int rule, V *rhs, V &result) = 0;
  // "Syntax error" and "Parser stack overflow".
  virtual void reportParseError(const char *text) = 0;

private:
  int lookaheadSymbol();

  const zorLRTables &tables_;
  int capacity_;
  int16_t *states_;
  V *values_;
  int top_ = -1;
  int lookahead_ = -1; // token number; -1 when none has been read
  V tokenValue_{};
  int recovery_ = 0;   // 0 to 3
  int errorCount_ = 0;
};

template <class V> int zorLRParser<V>::lookaheadSymbol() {
  if (lookahead_ < 0) {
    int token = nextToken(tokenValue_);
    lookahead_ = token < 0 ? 0 : token;
  }
  return tables_.symbolOf(lookahead_);
}

template <class V> int zorLRParser<V>::parse() {
  const zorLRTables &t = tables_;
  int state = 0;
  V result{};
  top_ = -1;
  lookahead_ = -1;
  recovery_ = 0;
  errorCount_ = 0;

  for (;;) {
    // Push the state and the value of the symbol that led to it.
    if (top_ + 1 > capacity_) {
      reportParseError("Parser stack overflow");
      return 1;
    }
    ++top_;
    states_[top_] = (int16_t)state;
    values_[top_] = result;
    if (state == t.finalState) return 0;

  decide:
    int rule;
    {
      int n = t.pact[state];
      if (n == t.pactNinf) goto defaultReduction;
      int sym = lookaheadSymbol();
      n += sym;
      if (n < 0 || n > t.last || t.check[n] != sym) goto defaultReduction;
      n = t.table[n];
      if (n <= 0) {
        if (n == t.tableNinf) goto syntaxError;
        rule = -n;
        goto reduction;
      }
      // Shift the lookahead.
      if (recovery_ > 0) --recovery_;
      result = tokenValue_;
      if (lookahead_ != 0) lookahead_ = -1;
      state = n;
      continue;
    }

  defaultReduction:
    rule = t.defact[state];
    if (rule == 0) goto syntaxError;

  reduction: {
    int len = t.r2[rule];
    result = values_[top_ + 1 - len];
    // The tables count the accepting rule as rule 1; the grammar's own rules
    // are numbered from 1 after it.
    reduce(rule - 1, &values_[top_ - len], result);
    top_ -= len;
    int lhs = t.r1[rule] - t.ntokens;
    int below = states_[top_];
    int g = t.pgoto[lhs] + below;
    state = (g >= 0 && g <= t.last && t.check[g] == below) ? t.table[g] : t.defgoto[lhs];
    continue;
  }

  syntaxError:
    if (recovery_ == 3) {
      // Still recovering: drop the lookahead and try this state again.
      if (lookahead_ == 0) return 1;
      lookahead_ = -1;
      goto decide;
    }
    if (recovery_ == 0) {
      ++errorCount_;
      reportParseError("Syntax error");
    }
    recovery_ = 3;
    for (;;) {
      int s = states_[top_];
      int n = t.pact[s];
      if (n != t.pactNinf) {
        n += kErrorSymbol;
        if (n >= 0 && n <= t.last && t.check[n] == kErrorSymbol && t.table[n] > 0) {
          state = t.table[n];
          break;
        }
      }
      if (top_ == 0) return 1;
      --top_;
    }
    // Shift the error token. The counter stays at 3: were the error token's
    // own shift counted, an error on the very next lookahead would start a
    // new recovery from the same state and never consume anything.
    result = V{};
    continue;
  }
}
