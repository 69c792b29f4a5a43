// The LALR(1) tables of a grammar, as bison builds them, in one form that the
// parser driver reads. Each grammar's generated table file defines
// zorGrammarTables_NAME() with zorMakeLRTables.
#pragma once
#include <cstdint>
#include <vector>

struct zorLRTables {
  int finalState;   // entering it accepts the input
  int last;         // highest index of table and check
  int ntokens;      // internal symbols below this are terminals
  int nnts;
  int nrules;       // rules, the accepting one included; the tables number it 1
  int nstates;
  int pactNinf;     // pact value: the state has only its default action
  int tableNinf;    // table value: syntax error
  int maxUserToken; // highest token number the scanner may return
  std::vector<int> translate, pact, defact, pgoto, defgoto, table, check, r1, r2;
  const char *const *names; // symbol names by internal number

  // Internal symbol of a scanner token: negative counts as end of input.
  int symbolOf(int token) const {
    if (token <= 0) return 0;
    return token <= maxUserToken ? translate[token] : 2;
  }
};

template <class T, size_t N> std::vector<int> zorLRTableVector(const T (&a)[N]) {
  return std::vector<int>(a, a + N);
}

template <class A, class B, class C, class D, class E, class F, class G, class H, class I>
zorLRTables zorMakeLRTables(int finalState, int last, int ntokens, int nnts, int nrules, int nstates,
                            int pactNinf, int tableNinf, int maxUserToken, const A &translate,
                            const B &pact, const C &defact, const D &pgoto, const E &defgoto,
                            const F &table, const G &check, const H &r1, const I &r2,
                            const char *const *names) {
  zorLRTables t;
  t.finalState = finalState;
  t.last = last;
  t.ntokens = ntokens;
  t.nnts = nnts;
  t.nrules = nrules;
  t.nstates = nstates;
  t.pactNinf = pactNinf;
  t.tableNinf = tableNinf;
  t.maxUserToken = maxUserToken;
  t.translate = zorLRTableVector(translate);
  t.pact = zorLRTableVector(pact);
  t.defact = zorLRTableVector(defact);
  t.pgoto = zorLRTableVector(pgoto);
  t.defgoto = zorLRTableVector(defgoto);
  t.table = zorLRTableVector(table);
  t.check = zorLRTableVector(check);
  t.r1 = zorLRTableVector(r1);
  t.r2 = zorLRTableVector(r2);
  t.names = names;
  return t;
}
