/*
 * Runs a small calculator grammar through the parser driver and checks what comes out. Each
 * parsing test gives CalcParser a text, calls parse(), and compares the return value with the
 * results, messages and error count left on the parser. The numbering test compares the generated
 * tables with the grammar's rule lengths and parses nothing.
 */
#include <gtest/gtest.h>
#include "lrparser_test.h"

TEST(LRParser, RuleNumberingMatchesTables) {
  const zorLRTables &t = zorGrammarTables_lrparser_test();
  // The tables number the accepting rule 1 and the grammar's rule k as k + 1.
  ASSERT_EQ(t.nrules, zorGrammarRuleCount_lrparser_test);
  // The last index read is r2[nrules], so r2 needs nrules + 1 entries.
  for (int r = 1; r < t.nrules; ++r)
    EXPECT_EQ(t.r2[r + 1], zorGrammarRuleLengths_lrparser_test[r]) << "rule " << r;
}

TEST(LRParser, PrecedenceAndAssociativity) {
  CalcParser p("1+2*3\n(1+2)*3\n10-4-3\n");
  EXPECT_EQ(p.parse(), 0);
  // Grouping to the right would give 10-(4-3) = 9 as the last result, not 3.
  EXPECT_EQ(p.results, (std::vector<long>{7, 9, 3}));
  EXPECT_EQ(p.errorCount(), 0);
}

TEST(LRParser, EmptyInputIsAccepted) {
  CalcParser p("");
  EXPECT_EQ(p.parse(), 0);
  EXPECT_TRUE(p.messages.empty());
}

TEST(LRParser, ErrorRuleAbsorbsALineAndParsingGoesOn) {
  CalcParser p("1+\n2*2\n)(\n5\n");
  EXPECT_EQ(p.parse(), 0);
  EXPECT_EQ(p.results, (std::vector<long>{-999, 4, -999, 5}));
  EXPECT_EQ(p.errorCount(), 2);
  EXPECT_EQ(p.messages, (std::vector<std::string>{"Syntax error", "Syntax error"}));
}

TEST(LRParser, ErrorsInsideRecoveryAreNotCountedAgain) {
  // After the error token is shifted, further errors before three shifts
  // discard tokens instead of starting a new recovery.
  CalcParser p("1 + + + 2\n3\n");
  EXPECT_EQ(p.parse(), 0);
  EXPECT_EQ(p.errorCount(), 1);
  EXPECT_EQ(p.results, (std::vector<long>{-999, 3}));
}

TEST(LRParser, ErrorAtEndOfInputGivesUp) {
  CalcParser p("1+");
  EXPECT_EQ(p.parse(), 1);
  EXPECT_EQ(p.errorCount(), 1);
}

TEST(LRParser, NestingBeyondTheStackReportsOverflow) {
  // 200 open parentheses exceed the stack capacity of 100; the 40 of the next test fit.
  std::string deep(200, '(');
  deep += "1";
  deep += std::string(200, ')');
  deep += "\n";
  CalcParser p(deep);
  EXPECT_EQ(p.parse(), 1);
  ASSERT_FALSE(p.messages.empty());
  EXPECT_EQ(p.messages.back(), "Parser stack overflow");
}

TEST(LRParser, NestingWithinTheStackParses) {
  std::string s(40, '(');
  s += "7";
  s += std::string(40, ')');
  s += "\n";
  CalcParser p(s);
  EXPECT_EQ(p.parse(), 0);
  EXPECT_EQ(p.results, (std::vector<long>{7}));
}
