/* The peephole optimiser's grammar: a statement's code is a sequence of
   instructions; three pairs reduce to one replacement instruction each, and
   every other instruction (a lone PUSHI_1 or PUSHA_LOC_W included) reduces
   to a copy of itself. A pair's first instruction followed by its partner
   always takes the pair: the lone rules have the lowest precedence. */
%{
#include "opcodes.h"
#include "peephole.h"
#define ZOR_GRAMMAR_CONTEXT zorPeephole
#define ZOR_GRAMMAR_VALUE zorPeepholeToken
%}
%token PEEP_ADD_I 257
%token PEEP_PUSHI_1 258
%token PEEP_OTHER 259
%token PEEP_PUSHA_LOC_W 260
%token PEEP_STORE2 261
%token PEEP_STORE4 262
%precedence PEEP_LONE
%precedence PEEP_ADD_I PEEP_STORE2 PEEP_STORE4
%%
code: %empty
    | code instruction
    ;

instruction: PEEP_OTHER { P.copyInstruction($1); }
           | PEEP_ADD_I { P.copyInstruction($1); }
           | PEEP_STORE2 { P.copyInstruction($1); }
           | PEEP_STORE4 { P.copyInstruction($1); }
           | PEEP_PUSHI_1 %prec PEEP_LONE { P.copyInstruction($1); }
           | PEEP_PUSHA_LOC_W %prec PEEP_LONE { P.copyInstruction($1); }
           | PEEP_PUSHI_1 PEEP_ADD_I { P.emitReplacement(ZOR_OP_INC_I, nullptr); }
           | PEEP_PUSHA_LOC_W PEEP_STORE2 { P.emitReplacement(ZOR_OP_STORE_LOC2, &$1); }
           | PEEP_PUSHA_LOC_W PEEP_STORE4 { P.emitReplacement(ZOR_OP_STORE_LOC4, &$1); }
           ;
%%
