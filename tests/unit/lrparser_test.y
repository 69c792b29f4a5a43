%{
#include "lrparser_test.h"
#define ZOR_GRAMMAR_CONTEXT CalcParser
#define ZOR_GRAMMAR_VALUE CalcValue
%}
%token NUM 300
%left '+' '-'
%left '*' '/'
%%
input: lines ;
lines: %empty | lines line ;
line: expr '\n' { P.results.push_back($1.v); }
    | error '\n' { P.results.push_back(-999); }
    ;
expr: NUM
    | expr '+' expr { $$.v = $1.v + $3.v; }
    | expr '-' expr { $$.v = $1.v - $3.v; }
    | expr '*' expr { $$.v = $1.v * $3.v; }
    | expr '/' expr { $$.v = $3.v ? $1.v / $3.v : 0; }
    | '(' expr ')' { $$ = $2; }
    ;
%%
