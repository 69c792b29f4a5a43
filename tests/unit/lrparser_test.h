// A small calculator grammar over the parser driver, for its tests.
#pragma once
#include <string>
#include <vector>
#include "lrparser.h"

struct CalcValue {
  long v;
};

const zorLRTables &zorGrammarTables_lrparser_test();
extern const unsigned char zorGrammarRuleLengths_lrparser_test[];
extern const int zorGrammarRuleCount_lrparser_test;

struct CalcParser;
void zorGrammarReduce_lrparser_test(CalcParser &P, int rule, CalcValue *yyv, CalcValue &yyr);

struct CalcParser : zorLRParser<CalcValue> {
  static constexpr int kCapacity = 100;
  // The base receives the addresses of states and values before those members are initialised, so
  // their contents mean nothing until parsing begins.
  explicit CalcParser(std::string text)
      : zorLRParser(zorGrammarTables_lrparser_test(), kCapacity, states, values), src(std::move(text)) {}

  std::string src;
  size_t pos = 0;
  std::vector<long> results;
  std::vector<std::string> messages;
  int16_t states[kCapacity + 2];
  CalcValue values[kCapacity + 2];

  // Returns 0 at the end, 300 for a number and the character itself otherwise: "12 +" gives 300
  // with v = 12, then '+', then 0. Blanks are skipped but a newline is not, so the grammar sees
  // line ends as tokens. 300 is above any unsigned char, so it cannot clash with a character.
  int nextToken(CalcValue &value) override {
    while (pos < src.size() && src[pos] == ' ') ++pos;
    if (pos >= src.size()) return 0;
    char c = src[pos];
    if (c >= '0' && c <= '9') {
      long v = 0;
      while (pos < src.size() && src[pos] >= '0' && src[pos] <= '9') v = v * 10 + (src[pos++] - '0');
      value.v = v;
      return 300;
    }
    ++pos;
    return (unsigned char)c;
  }
  void reduce(int rule, CalcValue *rhs, CalcValue &result) override {
    zorGrammarReduce_lrparser_test(*this, rule, rhs, result);
  }
  void reportParseError(const char *text) override { messages.push_back(text); }
};
