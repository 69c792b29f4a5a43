/* The language of a module: its lines, declarations, procedures and dialog
 * definitions; the executable statements; expressions, names and arguments.
 * bison builds the LALR(1) tables; scripts/gen_grammar.py moves the actions
 * into a switch that the parser driver (lrparser.h) runs at each reduction.
 *
 * Values: see grammar_value.h. A token's value is filled by the parse loop
 * (parse.cpp): IDENTIFIER and LABEL carry `text` (and IDENTIFIER its suffix
 * type in `type`), STRING_LITERAL `text` and `length`, CONSTANT the literal
 * constant in `expr`, a reserved word its dollar-suffix flag in `number`.
 * Kinds are carried as token numbers (ZOR_TOK_SUB, ZOR_TOK_TEXTBOX, ...).
 *
 * Actions call the routines of actions.h; the purely syntactic ones
 * (keyword groups, END-only mode, messages of the error productions, the
 * syntax checks of OPTION, DEFtype letters and CONST types) are done here
 * or by the grammar helpers of parse.cpp.
 *
 * Ordering of rules. bison settles a reduce/reduce conflict in favour of the
 * rule written first; a few empty rules must win theirs, so they are written
 * ahead of their rivals (marked "wins reduce/reduce" below), and
 * `mismatchMark` and `onGotoMark`, which must lose theirs, are written last.
 */
%{
#include <cstring>
#include "grammar_value.h"
#include "actions.h"
#include "datatype.h"
#include "tokens.h"
using namespace zorAction;
#define ZOR_GRAMMAR_CONTEXT zorParser
#define ZOR_GRAMMAR_VALUE zorGrammarValue
%}

/* Default reductions as bison makes them: a state whose only action is a
 * reduction reduces without reading a lookahead, which the keyword-group and
 * END-only switches rely on (the Marks that flip them run before the next
 * word is scanned). A line that goes wrong inside a statement is absorbed by
 * the statement's error production; one that goes wrong at module level by
 * "Invalid statement". */

%start module

/* The conflicts that the grammar resolves on purpose (bison's counts):
 *
 * Shift/reduce, settled by shifting:
 *  - the error token, in the states where an error production competes with
 *    an empty rule (statement and module lines, procedure and dialog
 *    headers, RESUME, TYPE members): recovery shifts it there;
 *  - ELSE after a single-line IF's statements: the ELSE belongs to the
 *    innermost single-line IF;
 *  - NEWLINE or ":" right after THEN: a line end gives the block IF;
 *  - LOOP, ELSEIF and WEND at the start of a line inside their block close
 *    the block instead of starting a mismatch line;
 *  - "," after a missing long expression (GET/PUT ",,") and the optional
 *    third INSTR argument: the comma is read as written;
 *  - LEN where a file number may be missing (OPEN ... AS LEN = n): LEN is
 *    read as a word.
 * Reduce/reduce, settled by the rule written first:
 *  - "(" after a name opens its argument list (argumentParensMark first);
 *  - "." name "=" in an argument list is a named argument;
 *  - ON ERROR is the ON ERROR statement (localOption before onGotoMark);
 *  - LOOP/ELSEIF/ELSE/WEND close an open block (mismatchMark written last);
 *  - ":" after the statements of a nested single-line IF continues the
 *    innermost one;
 *  - CLOSE alone is CLOSE without file numbers; LOCK n, TO m has no start;
 *  - a "." after OPTIONGROUP/BUTTONGROUP starts the field name;
 *  - the end-of-file marker after the last line ends the module;
 *  - the error token, where a statement and an empty line compete for it.
 * Operator conflicts are settled by the precedence declarations below and
 * are not counted. */
%expect 32
%expect-rr 42
/* Declared only so that bison checks the reduce/reduce count as well
 * (%expect-rr is honoured for GLR grammars alone). The tables the parser
 * driver reads are the deterministic ones: each conflict keeps the one
 * action a deterministic parser gives it, as resolved above. */
%glr-parser

%token ABS 257
%token ACCESS 258
%token ALIAS 259
%token AND 260
%token ANY 261
%token APPEND 262
%token MEMBER_DOT 263
%token AS 264
%token ASSERT 265
%token BASE 266
%token BASICLIB 267
%token NEWLINE 268
%token BEGIN 269
%token BINARY 270
%token BUTTON 271
%token BUTTONGROUP 272
%token BYREF 273
%token BYVAL 274
%token CALL 275
%token CANCELBUTTON 276
%token CAPTION 277
%token CASE 278
%token CCUR 279
%token CDBL 280
%token CHECKBOX 281
%token CINT 282
%token CLNG 283
%token CLOSE 284
%token COMBOBOX 285
%token COMPARE 286
%token CONST 287
%token CRTEMIT 288
%token CSNG 289
%token CSTR 290
%token CURRENCY 291
%token CVAR 292
%token CVDATE 293
%token LABEL 294
%token DATE 295
%token DECLARE 296
%token DEFCUR 297
%token DEFDBL 298
%token DEFINT 299
%token DEFLNG 300
%token DEFSNG 301
%token DEFSTR 302
%token DEFVAR 303
%token DIALOG 304
%token DIM 305
%token STRING_LITERAL 306
%token CONSTANT 307
%token DO 308
%token DOUBLE 309
%token DROPCOMBOBOX 310
%token DROPLISTBOX 311
%token ELSE 312
%token ELSEIF 313
%token EMIT 314
%token END 315
%token EQV 316
%token ERASE 317
%token ERR 318
%token REM 319
%token ERROR 320
%token END_OF_FILE 321
%token EXIT 322
%token EXPLICIT 323
%token FOR 324
%token FUNCTION 325
%token GET 326
%token GETCURVALUES 327
%token GLOBAL 328
%token GOSUB 329
%token GOTO 330
%token GROUPBOX 331
%token IF 332
%token IMP 333
%token INPUT 334
%token INSTR 335
%token INTEGER 336
%token IS 337
%token LBOUND 338
%token LEN 339
%token LET 340
%token LIB 341
%token LIKE 342
%token LINE 343
%token LISTBOX 344
%token LOCAL 345
%token LOCK 346
%token LONG 347
%token LOOP 348
%token LSET 349
%token MID 350
%token MOD 351
%token NAME 352
%token NEW 353
%token NEXT 354
%token NOECHO 355
%token NOT 356
%token NOTHING 357
%token NULL_ 358
%token OKBUTTON 359
%token ON 360
%token OPEN 361
%token OPTION 362
%token OPTIONAL 363
%token OPTIONBUTTON 364
%token OPTIONGROUP 365
%token OR 366
%token OUTPUT 367
%token NAMED_ASSIGN 368
%token PARAMARRAY 369
%token PICTURE 370
%token PRESERVE 371
%token PRINT 372
%token PRIVATE 373
%token PUT 374
%token RANDOM 375
%token READ 376
%token REDIM 377
%token RESUME 378
%token RSET 379
%token SEEK 380
%token SELECT 381
%token SET 382
%token SHARED 383
%token SINGLE 384
%token SPC 385
%token STATIC 386
%token STATICCOMBOBOX 387
%token STEP 388
%token STOP 389
%token STRCOMP 390
%token STRING 391
%token SUB 392
%token TAB 393
%token TEXT 394
%token TEXTBOX 395
%token THEN 396
%token TIME 397
%token IDENTIFIER 398
%token TO 399
%token TYPE 400
%token TYPEOF 401
%token UBOUND 402
%token UNLOCK 403
%token UNTIL 404
%token USING 405
%token VARIANT 406
%token WEND 407
%token WHILE 408
%token WIDTH 409
%token WITH 410
%token WRITE 411
%token XOR 412
%token LE 415
%token GE 416
%token NE 417

/* Precedence-only terminals (numbers the scanner never produces). */
%token UNARY_SIGN 413
%token FIELD_MARK 414

/* Operators, loosest first; every binary operator is left-associative.
 * Prefix "-" and "+" bind looser than "^", "*", "/", the backslash and MOD
 * (-a * b is -(a * b), -a ^ b is -(a ^ b)) and tighter than binary "+"
 * and "-"; NOT binds looser than the comparisons (NOT a = b is NOT (a = b)). */
%left IMP
%left EQV
%left XOR
%left OR
%left AND
%precedence NOT
%left '=' NE '<' '>' LE GE LIKE
%left '&'
%left '+' '-'
%precedence UNARY_SIGN
%left MOD
%left '\\'
%left '*' '/'
%left '^'

/* A field name (".name") in a dialog definition: after "," a "." starts the
 * field name or the dialog function name, never a leading-member designator
 * (there is no WITH object inside a dialog definition). The two marks get a
 * precedence above the "." and IDENTIFIER shifts they compete with. */
%precedence IDENTIFIER '.'
%precedence FIELD_MARK

%%
/* ===== Marks that win their reduce/reduce conflicts ===== */

/* An opening parenthesis right after a name always opens the name's own
 * argument list (f(1), obj.m(1), DATE(...)): this empty rule wins against
 * ending the designator (`optionalArgumentParens`, `memberAccess`,
 * `builtinArgumentParens` without parentheses). */
argumentParensMark: %empty ;

/* "." name "=" in an argument list is the named form, not a comparison of a
 * leading-member designator. */
dotArgumentMark: %empty ;

/* ===== Module and lines ===== */

module: moduleStart moduleLines moduleEnd ;

/* wins reduce/reduce against the empty module statement at the end-of-file
 * marker, so that the marker given back by a last line ends the module */
moduleEndMark: %empty ;

moduleStart: %empty { clearCurrentProcedure(P); } ;

moduleLines: error { grammarError(P, -2100); }
           | moduleLines moduleLine
           | %empty
           ;

moduleLine: moduleStatement moduleLineEnd ;

moduleStatement: error { grammarError(P, -2107); }
               | moduleVariableDeclaration
               | defTypeStatement
               | moduleConstStatement
               | declareStatement
               | usingStatement
               | typeDefinition
               | remStatement
               | procedureDefinition
               | optionStatement
               | %empty
               ;

/* A last line without a line end: the marker goes back to the scanner, so
 * that moduleEnd reads it again. */
moduleLineEnd: END_OF_FILE { grammarPushBackEndOfFile(P); }
             | lineEnd
             ;

moduleEnd: moduleEndMark END_OF_FILE { checkUndefinedProcedures(P); writeModuleImage(P); } ;

lineEnd: lineSeparator { closeTempList(P); grammarClearReported(P); } ;

lineSeparator: error NEWLINE { grammarErrorOnce(P, -2393, nullptr); }
             | NEWLINE { grammarLineEndSingleIf(P); }
             | ':'
             ;

remStatement: REM ;

/* ===== Procedure definitions ===== */

procedureDefinition:
    procedureScope procedureName procedureBeginMark resultVariableMark parameterList optionalAsClause
    procedureHeaderMark lineEnd statementList END procedureKind
      { if ($11.number != $2.number) grammarErrorText(P, -2346, "END");
        startStatement(P);
        defineProcedureExitLabel(P);
        emitProcedureLeave(P);
        writeFrameSizes(P);
        endProcedure(P); }
  | procedureScope procedureName error procedureErrorMark END procedureKind
  ;

procedureScope: STATIC { $$.number = 2; setProcedureScope(P, 2, 1); }
              | PRIVATE { $$.number = 1; setProcedureScope(P, 1, 0); }
              | %empty { $$.number = 0; setProcedureScope(P, 0, 0); }
              | PRIVATE STATIC { $$.number = 3; setProcedureScope(P, 3, 1); }
              | STATIC PRIVATE { $$.number = 3; setProcedureScope(P, 3, 1); }
              ;

procedureName: procedureKind IDENTIFIER
      { $$ = $2; $$.number = $1.number; defineProcedureSymbol(P, $$, $1.number, 0); } ;

procedureKind: SUB { $$.number = ZOR_TOK_SUB; }
             | FUNCTION { $$.number = ZOR_TOK_FUNCTION; }
             ;

procedureBeginMark: %empty { beginProcedure(P, $0); } ;

resultVariableMark: %empty { declareResultVariable(P, $-1); } ;

procedureHeaderMark: %empty { declareProcedureHeader(P, $-4, $-1, $0); } ;

procedureErrorMark: %empty { grammarError(P, -2390); discardProcedureScope(P); } ;

endWord: END { grammarSetEndOnly(P, 0); } ;

parameterList: %empty { $$.list = nullptr; }
             | '(' ')' { $$.list = nullptr; }
             | '(' parameters ')' { $$ = $2; }
             ;

parameters: parameter { startParameterList(P, $$, $1); }
          | parameter ',' parameters { addParameter(P, $$, $1, $3); }
          ;

parameter: parameterKind passingMode parameterName arrayMark optionalAsClause
      { makeParameter(P, $$, $1.number, $2.number, $3, $4.number, $5, 0); } ;

parameterKind: %empty { $$.number = 0; }
             | PARAMARRAY { $$.number = ZOR_TOK_PARAMARRAY; }
             | OPTIONAL { $$.number = ZOR_TOK_OPTIONAL; }
             ;

passingMode: %empty { $$.number = 0; }
           | BYREF { $$.number = ZOR_TOK_BYREF; }
           | BYVAL { $$.number = ZOR_TOK_BYVAL; }
           ;

parameterName: IDENTIFIER ;

arrayMark: %empty { $$.number = 0; }
         | '(' ')' { $$.number = 1; }
         ;

optionalAsClause: %empty { grammarNoType($$); }
                | asClause
                ;

asClause: AS typeSpec { $$ = $2; } ;

typeSpec: error { grammarError(P, -2286); grammarNoType($$); $$.number = ZOR_TYPESPEC_INVALID; }
        | objectType
        | builtinType
        ;

builtinType: STRING
      { if ($1.number) grammarErrorText(P, -2350, "String$");
        grammarBuiltinType($$, ZOR_DT_STRING); }
  | STRING '*' fixedStringMark constantValue { grammarBuiltinType($$, ZOR_DT_FIXSTRING); fixedStringType(P, $$, $4); }
  | LONG { grammarBuiltinType($$, ZOR_DT_LONG); }
  | SINGLE { grammarBuiltinType($$, ZOR_DT_SINGLE); }
  | VARIANT { grammarBuiltinType($$, ZOR_DT_VARIANT); }
  | CURRENCY { grammarBuiltinType($$, ZOR_DT_CURRENCY); }
  | DOUBLE { grammarBuiltinType($$, ZOR_DT_DOUBLE); }
  | INTEGER { grammarBuiltinType($$, ZOR_DT_INTEGER); }
  /* Date is a built-in type as well: the declarations take AS DATE (and
   * refuse it as a function type themselves). */
  | DATE { grammarBuiltinType($$, ZOR_DT_DATE); }
  ;

fixedStringMark: %empty { if ($-1.number) grammarErrorText(P, -2350, "String$"); } ;

objectType: NEW className { $$ = $2; newClassType(P, $$, $2); }
          | className objectTypeMark emptyMark { $$ = $2; }
          ;

className: IDENTIFIER ;

objectTypeMark: %empty { $$ = $0; typeCodeOfName(P, $$, $0); } ;

emptyMark: %empty ;

/* ===== DECLARE ===== */

declareStatement:
    DECLARE error { grammarError(P, -2105); discardProcedureScope(P); }
  | DECLARE declareMark declaredProcedureName libraryClause declareParameterList optionalAsClause
      { declareProcedure(P, $3, $4, $5, $6); }
  ;

declareMark: %empty ;

declaredProcedureName: procedureKind IDENTIFIER
      { $$ = $2; $$.number = $1.number; defineProcedureSymbol(P, $$, $1.number, 1); } ;

libraryClause: %empty { grammarNoLibrary($$); }
             | basicLibClause
             | libClause
             ;

basicLibClause: BASICLIB libraryName aliasClause { grammarError(P, -2105); $$ = $2; $$.number = ZOR_LIB_INVALID; }
              | BASICLIB libraryName { $$ = $2; $$.number = ZOR_LIB_BASIC; $$.offset = ZOR_ALIAS_NONE; }
              ;

libClause: libName { $$ = $1; $$.offset = ZOR_ALIAS_NONE; }
         | libName aliasClause { grammarJoinAlias($$, $1, $2); }
         ;

libName: LIB error { grammarError(P, -2283); grammarNoLibrary($$); $$.number = ZOR_LIB_INVALID; }
       | LIB libraryName { $$ = $2; $$.number = ZOR_LIB_DLL; }
       ;

libraryName: STRING_LITERAL ;

aliasClause: ALIAS STRING_LITERAL { $$ = $2; $$.offset = ZOR_ALIAS_NAME; }
           | ALIAS aliasOrdinalMark constantValue { $$ = $3; $$.text = nullptr; $$.offset = ZOR_ALIAS_ORDINAL; }
           ;

/* declareProcedure reports a bad ordinal (-2282 "Invalid ALIAS") */
aliasOrdinalMark: %empty ;

declareParameterList: %empty { $$.list = nullptr; }
                    | '(' ')' { $$.list = nullptr; }
                    | '(' declareParameters ')' { $$ = $2; }
                    ;

declareParameters: declareParameter { startParameterList(P, $$, $1); }
                 | declareParameter ',' declareParameters { addParameter(P, $$, $1, $3); }
                 ;

declareParameter: parameterKind passingMode parameterName arrayMark declareAsClause
      { makeParameter(P, $$, $1.number, $2.number, $3, $4.number, $5, 1); } ;

declareAsClause: %empty { grammarNoType($$); }
               | AS declareTypeSpec { $$ = $2; }
               ;

declareTypeSpec: ANY { grammarNoType($$); $$.number = ZOR_TYPESPEC_ANY; }
               | typeSpec
               ;

/* ===== Variables (DIM, GLOBAL, STATIC) ===== */

moduleVariableDeclaration: moduleDimKeyword sharedOption variableDeclarators ;

moduleDimKeyword: GLOBAL { setStorageClass(P, 1); }
                | DIM { setStorageClass(P, 2); }
                ;

sharedOption: SHARED | %empty ;

localVariableDeclaration: localDimKeyword variableDeclarators { endLocalDeclaration(P); } ;

localDimKeyword: DIM SHARED error { grammarError(P, -2116); }
               | STATIC { markStaticLocals(P); }
               | DIM
               ;

variableDeclarators: variableDeclarators ',' variableDeclarator
                   | variableDeclarator
                   ;

variableDeclarator: error { grammarErrorOnce(P, -2408, grammarLastName(P)); }
                  | variableName arrayDimensions DIALOG AS objectType { declareDialogVariable(P, $1, $2, $5); }
                  | variableName arrayDimensions AS objectType { declareVariableOfType(P, $1, $2, $4); }
                  | variableName arrayDimensions builtinAsClause { declareVariable(P, $1, $2, $3); }
                  ;

variableName: IDENTIFIER ;

arrayDimensions: %empty { $$.list = nullptr; $$.number = ZOR_DIMS_SCALAR; }
               | '(' ')' { $$.list = nullptr; $$.number = ZOR_DIMS_DYNAMIC; }
               | '(' dimensionsMark dimensionList ')' { $$ = $3; $$.number = ZOR_DIMS_BOUNDED; }
               ;

/* checkArrayBounds reports a bad bound (-2363) */
dimensionsMark: %empty ;

dimensionList: dimensionBounds { startBoundsList(P, $$, $1); }
             | dimensionList ',' dimensionBounds { addBounds(P, $$, $1, $3); }
             ;

dimensionBounds: boundValue { checkArrayBounds(P, $$, nullptr, $1); }
               | boundValue TO boundValue { checkArrayBounds(P, $$, &$1, $3); }
               ;

boundValue: signedConstantValue ;

signedConstantValue: signedConstant { evaluateConstant(P, $$, $1); } ;

constantValue: constantAtom { evaluateConstant(P, $$, $1); } ;

signedConstant: '-' signedConstant { negateConstant(P, $$, $2); }
              | constantAtom
              ;

constantAtom: IDENTIFIER { foldConstantName(P, $$, $1); }
            | CONSTANT
            ;

builtinAsClause: %empty { grammarNoType($$); }
               | AS builtinType { $$ = $2; }
               ;

/* ===== Constants ===== */

moduleConstStatement: constKeyword error { grammarError(P, -2424); }
                    | constKeyword constDefinitions
                    ;

localConstStatement: CONST error { grammarError(P, -2424); }
                   | CONST constDefinitions
                   ;

constKeyword: CONST { setConstScope(P, 2); }
            | GLOBAL CONST { setConstScope(P, 1); }
            ;

constDefinitions: constDefinitions ',' constDefinition
                | constDefinition
                ;

constDefinition: constName AS builtinType '=' valueExpression
      { if (grammarConstTypeConflicts($1, $3)) grammarError(P, -2424);
        else declareConst(P, $1, &$3, $5); }
  | constName '=' valueExpression { declareConst(P, $1, nullptr, $3); }
  ;

constName: IDENTIFIER ;

/* ===== DEFtype ===== */

defTypeStatement: defTypeKeyword defTypeMark letterRanges ;

defTypeKeyword: DEFVAR { $$.type = ZOR_DT_VARIANT; }
              | DEFSTR { $$.type = ZOR_DT_STRING; }
              | DEFSNG { $$.type = ZOR_DT_SINGLE; }
              | DEFLNG { $$.type = ZOR_DT_LONG; }
              | DEFCUR { $$.type = ZOR_DT_CURRENCY; }
              | DEFINT { $$.type = ZOR_DT_INTEGER; }
              | DEFDBL { $$.type = ZOR_DT_DOUBLE; }
              ;

/* the letter ranges that follow get this type */
defTypeMark: %empty { grammarSetDefType(P, $0.type); } ;

letterRanges: letterRanges ',' letterRange
            | letterRange
            ;

letterRange: letterName { if ($1.number) compileDefType(P, grammarDefType(P), $1.number, $1.number); }
           | letterName '-' letterName
               { if ($1.number && $3.number) compileDefType(P, grammarDefType(P), $1.number, $3.number); }
           ;

letterName: IDENTIFIER { $$.number = grammarLetter(P, $1); } ;

/* ===== TYPE ===== */

typeDefinition: TYPE error lineEnd typeErrorMark error endType { grammarSetEndOnly(P, 0); }
              | TYPE typeName lineEnd typeMembers endType { endTypeDefinition(P); grammarSetEndOnly(P, 0); }
              ;

typeName: IDENTIFIER { beginTypeDefinition(P, $1); } ;

typeMembers: %empty { grammarSetEndOnly(P, 1); }
           | typeMembers typeMember lineEnd { grammarSetEndOnly(P, 1); }
           ;

typeMember: memberName error { grammarError(P, -2287); }
          | memberName asClause { declareTypeMember(P, $1, $2); }
          | error
          ;

memberName: endWord { $$.text = "end"; $$.type = 0; }
          | IDENTIFIER memberNameMark emptyMark
          ;

/* END-only mode off before AS and the type are read */
memberNameMark: %empty { grammarSetEndOnly(P, 0); } ;

endType: endWord error { grammarError(P, -2306); }
       | endWord TYPE
       ;

typeErrorMark: %empty { grammarError(P, -2103); } ;

/* ===== OPTION and USING ===== */

optionStatement: OPTION optionMark optionClause { grammarDisableKeywords(P, 4); } ;

optionMark: %empty { grammarEnableKeywords(P, 4); } ;

optionClause: error { grammarError(P, -2426); }
            | STRING_LITERAL { grammarOptionDate(P, $1); }
            | EXPLICIT { grammarOptionExplicit(P); }
            | COMPARE TEXT { grammarOptionCompare(P, 1); }
            | COMPARE BINARY { grammarOptionCompare(P, 0); }
            | BASE error { grammarError(P, -2362); }
            | BASE CONSTANT { grammarOptionBase(P, $2); }
            ;

usingStatement: USING STRING_LITERAL { grammarError(P, -2102); } ;

/* ===== Dialog definitions ===== */

dialogDefinition:
    BEGIN error { grammarError(P, -2252); }
  | BEGIN dialogBeginMark dialogHeader lineEnd dialogItems dialogEndMark dialogEnd { grammarDisableKeywords(P, 2); }
  ;

dialogBeginMark: %empty { clearDialogDefinition(P); grammarEnableKeywords(P, 2); } ;

dialogHeader: error { grammarError(P, -2254); }
            | dialogHeaderFields
            ;

dialogHeaderFields:
    dialogKeyword savedExpression ',' savedExpression ',' savedExpression ',' savedExpression ',' savedExpression
    dialogFunctionClause
      { zorGrammarValue *v[5] = {&$2, &$4, &$6, &$8, &$10}; compileBeginDialog(P, $1, v, 5, $11); }
  | dialogKeyword savedExpression ',' savedExpression ',' savedExpression dialogFunctionClause
      { zorGrammarValue *v[5] = {&$2, &$4, &$6, nullptr, nullptr}; compileBeginDialog(P, $1, v, 3, $7); }
  | dialogKeyword savedExpression ',' savedExpression dialogFunctionClause
      { zorGrammarValue *v[5] = {&$2, &$4, nullptr, nullptr, nullptr}; compileBeginDialog(P, $1, v, 2, $5); }
  | dialogKeyword savedExpression ',' savedExpression ',' savedExpression ',' savedExpression dialogFunctionClause
      { zorGrammarValue *v[5] = {&$2, &$4, &$6, &$8, nullptr}; compileBeginDialog(P, $1, v, 4, $9); }
  ;

dialogKeyword: DIALOG IDENTIFIER { $$ = $2; defineDialogType(P, $2); } ;

dialogFunctionClause: %empty { $$.text = nullptr; }
                    | ',' '.' dialogFunctionMark IDENTIFIER { $$ = $4; }
                    ;

dialogFunctionMark: %empty %prec FIELD_MARK ;

dialogItems: dialogItems dialogItem
           | %empty
           ;

dialogItem: dialogItemMark dialogControl lineEnd
          | dialogOtherLine lineEnd
          ;

dialogItemMark: %empty { startStatement(P); } ;

/* wins reduce/reduce against `controlKind: groupControlKind` before a "." */
controlFieldMark: %empty %prec FIELD_MARK ;

dialogControl:
    controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, nullptr, nullptr, nullptr); }
  | controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlText
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, &$10, nullptr, nullptr); }
  | controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlText
    ',' controlExtra
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, &$10, &$12, nullptr); }
  | controlKind error { checkDialogControlError(P, $1); }
  | controlKind controlText { compileDialogControl(P, $1, nullptr, &$2, nullptr, nullptr); }
  | groupControlKind groupFieldName { compileDialogControl(P, $1, nullptr, nullptr, nullptr, &$2); }
  | controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlFieldName
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, nullptr, nullptr, &$10); }
  | controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlText
    ',' controlExtra ',' controlFieldName
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, &$10, &$12, &$14); }
  | controlKind controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlCoordinate ',' controlText
    ',' controlFieldName
      { zorGrammarValue *c[4] = {&$2, &$4, &$6, &$8}; compileDialogControl(P, $1, c, &$10, nullptr, &$12); }
  ;

dialogOtherLine: IDENTIFIER { grammarError(P, -2255); }
               | remStatement
               | %empty
               ;

controlKind: groupControlKind
           | TEXTBOX { $$.number = ZOR_TOK_TEXTBOX; }
           | CAPTION { $$.number = ZOR_TOK_CAPTION; }
           | TEXTBOX NOECHO { $$.number = ZOR_TOK_NOECHO; }
           | TEXT { $$.number = ZOR_TOK_TEXT; }
           | BUTTON { $$.number = ZOR_TOK_BUTTON; }
           | PICTURE { $$.number = ZOR_TOK_PICTURE; }
           | OPTIONBUTTON { $$.number = ZOR_TOK_OPTIONBUTTON; }
           | GROUPBOX { $$.number = ZOR_TOK_GROUPBOX; }
           | STATICCOMBOBOX { $$.number = ZOR_TOK_STATICCOMBOBOX; }
           | DROPCOMBOBOX { $$.number = ZOR_TOK_DROPCOMBOBOX; }
           | COMBOBOX { $$.number = ZOR_TOK_COMBOBOX; }
           | DROPLISTBOX { $$.number = ZOR_TOK_DROPLISTBOX; }
           | LISTBOX { $$.number = ZOR_TOK_LISTBOX; }
           | CHECKBOX { $$.number = ZOR_TOK_CHECKBOX; }
           | CANCELBUTTON { $$.number = ZOR_TOK_CANCELBUTTON; }
           | OKBUTTON { $$.number = ZOR_TOK_OKBUTTON; }
           ;

groupControlKind: BUTTONGROUP { $$.number = ZOR_TOK_BUTTONGROUP; }
                | OPTIONGROUP { $$.number = ZOR_TOK_OPTIONGROUP; }
                ;

controlCoordinate: valueExpression { convertExpression(P, $$, ZOR_DT_INTEGER); saveExpressionCode(P, $$); } ;

controlText: expression { makeValue(P, $$); saveExpressionCode(P, $$); } ;

controlExtra: valueExpression { convertExpression(P, $$, ZOR_DT_INTEGER); saveExpressionCode(P, $$); } ;

controlFieldName: controlFieldMark '.' IDENTIFIER { $$ = $3; } ;

groupFieldName: MEMBER_DOT IDENTIFIER { $$ = $2; }
              | controlFieldName
              ;

dialogEndMark: %empty { startStatement(P); } ;

dialogEnd: END error { grammarError(P, -2253); }
         | END DIALOG { compileEndDialog(P); }
         ;

/* ===== Statement lists and lines ===== */

statementList: statementList statementLine lineEnd
             | %empty
             ;

statementLine: statement
             | localDeclaration
             | blockMismatch
             ;

statement: statementMark executableStatement ;

statementMark: %empty { startStatement(P); } ;

localDeclaration: localVariableDeclaration
                | localConstStatement
                | labelDefinition
                | %empty
                ;

labelDefinition: LABEL { optimizeStatement(P); defineLabel(P, $1); } ;

blockMismatch: END_OF_FILE { grammarError(P, -2304); }
             | mismatchMark LOOP { grammarError(P, -2307); }
             | mismatchMark ELSEIF { grammarError(P, -2298); }
             | mismatchMark ELSE { grammarError(P, -2297); }
             | mismatchMark WEND { grammarError(P, -2294); }
             | error { grammarError(P, -2107); }
             ;

executableStatement: assignmentOrCall
                   | callStatement
                   | onGotoStatement
                   | letStatement
                   | remStatement
                   | whileStatement
                   | doStatement
                   | selectStatement
                   | ifStatement
                   | forStatement
                   | nextStatement
                   | exitStatement
                   | gotoStatement
                   | dialogStatement
                   | dialogDefinition
                   | errorStatement
                   | stopStatement
                   | onErrorStatement
                   | resumeStatement
                   | getCurValuesStatement
                   | printStatement
                   | withStatement
                   | writeStatement
                   | inputStatement
                   | openStatement
                   | closeStatement
                   | putStatement
                   | getStatement
                   | nameStatement
                   | redimStatement
                   | eraseStatement
                   | widthStatement
                   | lockStatement
                   | seekStatement
                   | assertStatement
                   ;

/* ===== Assignments and calls ===== */

assignmentOrCall: error { grammarErrorOnce(P, -2393, nullptr); }
                | designator callArguments { compileCallStatement(P, $1, &$2); }
                | designator '=' expression assignValueMark assignExtraArguments { compileAssignment(P, $1, $4, $5, 0); }
                | errAssignment
                | dateAssignment
                | timeAssignment
                | midAssignment
                ;

assignValueMark: %empty { $$ = $0; saveExpressionCode(P, $$); } ;

assignExtraArguments: %empty { $$.list = nullptr; }
                    | ',' argumentList { $$ = $2; }
                    ;

letStatement: RSET designator '=' valueExpression { compileLsetRset(P, $2, $4, ZOR_TOK_RSET); }
            | LSET designator '=' valueExpression { compileLsetRset(P, $2, $4, ZOR_TOK_LSET); }
            | SET designator '=' setValueExpression { compileSetStatement(P, $2, $4); }
            | LET error { grammarError(P, -2299); }
            | LET designator '=' expression letValueMark assignExtraArguments { compileAssignment(P, $2, $5, $6, ZOR_TOK_LET); }
            | LET errAssignment
            | LET midAssignment
            ;

letValueMark: %empty { $$ = $0; saveExpressionCode(P, $$); } ;

errAssignment: ERR '=' savedIntegerExpression { zorGrammarValue *a[1] = {&$3}; compileBuiltinStatement(P, "_ERRSTMT", a, 1); } ;

dateAssignment: DATE '=' savedExpression { compileDateTimeAssignment(P, ZOR_TOK_DATE, $3); } ;

timeAssignment: TIME '=' savedExpression { compileDateTimeAssignment(P, ZOR_TOK_TIME, $3); } ;

midAssignment: MID '(' designator ',' midStart midLength ')' '=' expression
      { compileMidStatement(P, $3, $5, $6, $9); } ;

midStart: integerExpression { saveExpressionCode(P, $$); } ;

midLength: %empty { $$.number = 0; $$.saved.length = 0; $$.saved.block = nullptr; }
         | ',' integerExpression { $$ = $2; $$.number = 1; saveExpressionCode(P, $$); }
         ;

callStatement: CALL error { grammarError(P, -2300); }
             | CALL designator { compileCallStatement(P, $2, nullptr); }
             ;

/* ===== IF ===== */

ifStatement: singleLineIf
           | blockIf
           | badIf
           ;

singleLineIf: IF condition THEN inlineThenMark inlineStatements inlineEndMark inlineElse
      { grammarCloseSingleIf(P); patchPendingJump(P, $7.offset); } ;

inlineThenMark: %empty { grammarOpenSingleIf(P); $$.offset = emitConditionJump(P, $-1, 0); registerBlock(P); } ;

inlineStatements: inlineStatements inlineSeparatorMark ':' inlineStatement
                | inlineStatement
                ;

inlineSeparatorMark: %empty ;

inlineStatement: statement
               | %empty
               ;

inlineEndMark: %empty { checkBlockNesting(P); } ;

/* the pending jump to patch: past the ELSE part, or the condition's jump */
inlineElse: ELSE inlineElseMark inlineStatements
      { checkBlockNesting(P); optimizeStatement(P); $$.offset = $2.offset; }
  | %empty { optimizeStatement(P); $$.offset = $-2.offset; }
  ;

inlineElseMark: %empty
      { startStatement(P); $$.offset = emitPendingJump(P); patchPendingJump(P, $-3.offset); registerBlock(P); } ;

blockIf: IF condition THEN lineEnd blockThenMark statementList blockIfBodyMark elseIfClauses blockIfEnd
      { startStatement(P); patchPendingJump(P, $9.offset); defineGeneratedLabel(P, $5.number); } ;

blockThenMark: %empty
      { $$.offset = emitConditionJump(P, $-2, 0); $$.number = newLabelNumber(P); registerBlock(P); } ;

/* wins reduce/reduce against `mismatchMark` before ELSEIF and ELSE */
blockIfBodyMark: %empty { checkBlockNesting(P); $$.offset = $-1.offset; } ;

/* value: the false-jump still pending (the last branch's) */
elseIfClauses: elseIfClauses ELSEIF elseIfMark condition THEN lineEnd elseIfBodyMark statementList
      { checkBlockNesting(P); $$.offset = $7.offset; }
  | %empty { $$.offset = $0.offset; }
  ;

elseIfMark: %empty
      { startStatement(P); jumpToGeneratedLabel(P, $-4.number); startStatement(P); patchPendingJump(P, $-1.offset); } ;

elseIfBodyMark: %empty { $$.offset = emitConditionJump(P, $-2, 0); registerBlock(P); } ;

blockIfEnd: END IF { $$.offset = $0.offset; }
          | ELSE lineEnd blockElseMark statementList blockElseEndMark END IF { $$.offset = $3.offset; }
          ;

blockElseMark: %empty
      { startStatement(P); $$.offset = emitPendingJump(P); optimizeStatement(P); patchPendingJump(P, $-2.offset);
        registerBlock(P); } ;

blockElseEndMark: %empty { checkBlockNesting(P); } ;

badIf: IF error badIfMark lineEnd statementList badElseIfClauses badIfEnd ;

badIfMark: %empty { grammarError(P, -2308); } ;

badElseIfClauses: ELSEIF error badElseIfMark lineEnd statementList badElseIfClauses
                | %empty
                ;

badElseIfMark: %empty { grammarError(P, -2309); } ;

badIfEnd: ELSE lineEnd statementList END error { grammarError(P, -2310); }
        | END error { grammarError(P, -2310); }
        ;

/* ===== SELECT CASE ===== */

selectStatement: SELECT error { grammarError(P, -2311); }
               | selectHead selectStartMark caseClauses caseElse selectEnd
                   { defineGeneratedLabel(P, $2.number); patchPendingJump(P, $4.offset); deleteSelectValue(P); }
               ;

selectHead: selectCase
          | selectHead lineEnd
          ;

selectCase: SELECT CASE valueExpression lineEnd { $$ = $3; } ;

selectStartMark: %empty
      { storeSelectValue(P, $0); $$.number = newLabelNumber(P); $$.offset = emitPendingJump(P); } ;

/* value: the jump to the next case, still pending */
caseClauses: caseClauses CASE caseMark caseTests lineEnd caseBodyMark statementList
      { checkBlockNesting(P); $$.offset = $4.offset; }
  | %empty { $$.offset = $0.offset; }
  ;

caseMark: %empty
      { startStatement(P); jumpToGeneratedLabel(P, $-2.number); startStatement(P);
        patchPendingJump(P, $-1.offset); } ;

caseBodyMark: %empty { registerBlock(P); } ;

/* value: the jump to the next case */
caseTests: caseTest { $$.offset = emitConditionJump(P, $1, 0); }
         | caseTest ',' caseTestMark caseTests { patchPendingJump(P, $3.offset); $$.offset = $4.offset; }
         ;

caseTestMark: %empty { $$.offset = emitConditionJump(P, $-1, 1); } ;

caseTest: selectValueMark valueExpression { compileCaseTest(P, $$, $2, '='); }
        | error { grammarError(P, -2313); }
        | selectValueMark valueExpression caseRangeMark TO selectValueMark valueExpression caseRangeEndMark { $$ = $7; }
        | IS selectValueMark GE valueExpression { compileCaseTest(P, $$, $4, ZOR_TOK_GE); }
        | IS selectValueMark LE valueExpression { compileCaseTest(P, $$, $4, ZOR_TOK_LE); }
        | IS selectValueMark '>' valueExpression { compileCaseTest(P, $$, $4, '>'); }
        | IS selectValueMark '<' valueExpression { compileCaseTest(P, $$, $4, '<'); }
        | IS selectValueMark NE valueExpression { compileCaseTest(P, $$, $4, ZOR_TOK_NE); }
        | IS selectValueMark '=' valueExpression { compileCaseTest(P, $$, $4, '='); }
        ;

selectValueMark: %empty { pushSelectValue(P); } ;

caseRangeMark: %empty { $$ = $0; compileCaseTest(P, $$, $0, ZOR_TOK_GE); } ;

caseRangeEndMark: %empty { $$ = $0; compileCaseRangeEnd(P, $$, $-3, $0); } ;

caseElse: CASE ELSE lineEnd caseElseMark statementList { checkBlockNesting(P); $$.offset = -1; }
        | %empty { $$.offset = $0.offset; }
        ;

caseElseMark: %empty
      { startStatement(P); jumpToGeneratedLabel(P, $-4.number); startStatement(P);
        patchPendingJump(P, $-3.offset); registerBlock(P); } ;

selectEnd: END error { grammarError(P, -2312); }
         | END SELECT
         ;

/* ===== Loops ===== */

whileStatement: WHILE whileTopMark conditionExpression lineEnd whileBodyMark statementList WEND
      { startStatement(P); jumpBackTo(P, $2.offset); patchPendingJump(P, $5.offset); } ;

whileTopMark: %empty { $$.offset = currentCodeOffset(P); } ;

whileBodyMark: %empty { $$.offset = emitConditionJump(P, $-1, 0); registerBlock(P); } ;

doStatement: DO lineEnd doLabelMark doLoopMark statementList LOOP loopEndMark loopCondition
               { patchPendingJump(P, $8.offset); optimizeStatement(P); defineLoopExitLabel(P, $3.number); }
           | DO doTopMark doCondition lineEnd doBodyMark statementList LOOP
               { startStatement(P); jumpBackTo(P, $2.offset); defineLoopExitLabel(P, $2.number); patchPendingJump(P, $3.offset); }
           ;

doTopMark: %empty { $$.number = newLoopLabel(P); $$.offset = currentCodeOffset(P); } ;

doBodyMark: %empty { registerBlock(P); } ;

doLabelMark: %empty { $$.number = newLoopLabel(P); $$.offset = currentCodeOffset(P); } ;

doLoopMark: %empty { registerBlock(P); } ;

loopEndMark: %empty { checkBlockNesting(P); startStatement(P); } ;

/* value: a jump to patch at the loop's end (-1: none) */
loopCondition: %empty { jumpBackTo(P, $-4.offset); $$.offset = -1; }
             | UNTIL conditionExpression { jumpBackIf(P, $2, $-4.offset, 0); $$.offset = -1; }
             | WHILE conditionExpression { jumpBackIf(P, $2, $-4.offset, 1); $$.offset = -1; }
             ;

doCondition: UNTIL conditionExpression { $$.offset = emitConditionJump(P, $2, 1); }
           | WHILE conditionExpression { $$.offset = emitConditionJump(P, $2, 0); }
           ;

forStatement: FOR error { grammarError(P, -2289); }
            | FOR forRecordMark forStart forLimit forLimitMark forStep { compileForEntry(P, $6); }
            ;

forRecordMark: %empty { allocForRecord(P); } ;

forStart: forVariable '=' valueExpression { convertForValue(P, $3); } ;

forVariable: IDENTIFIER { bindForVariable(P, $1); } ;

forLimit: TO valueExpression { $$ = $2; } ;

forLimitMark: %empty { convertForValue(P, $0); } ;

forStep: %empty { $$.number = 0; }
       | STEP valueExpression { $$ = $2; $$.number = 1; }
       ;

nextStatement: NEXT nextVariables ;

nextVariables: nextVariables ',' nextVariable
             | nextVariable
             ;

nextVariable: %empty { closeForRecord(P, nullptr); }
            | IDENTIFIER { closeForRecord(P, &$1); }
            ;

exitStatement: EXIT error { grammarError(P, -2293); }
             | EXIT FOR { compileExitFor(P); }
             | EXIT DO { compileExitDo(P); }
             | EXIT exitProcedureKind { compileExitProcedure(P, $2.number); }
             ;

exitProcedureKind: FUNCTION { $$.number = ZOR_TOK_FUNCTION; }
                 | SUB { $$.number = ZOR_TOK_SUB; }
                 ;

/* ===== Jumps and error handling ===== */

gotoStatement: GOTO error { grammarError(P, -2292); }
             | GOTO IDENTIFIER { compileGoto(P, $2); }
             ;

onGotoStatement: ON onGotoMark valueExpression onGotoSelectorMark GOTO onGotoJumpMark labelList
      { finishOnGoto(P, $6.offset, $7.number); } ;

onGotoSelectorMark: %empty { convertExpression(P, $0, ZOR_DT_INTEGER); } ;

onGotoJumpMark: %empty { $$.offset = emitOnGoto(P); } ;

labelList: labelReference { $$.number = 1; }
         | labelList ',' labelReference { $$.number = $1.number + 1; }
         ;

labelReference: IDENTIFIER { optimizeStatement(P); emitLabelDisplacement(P, $1); } ;

onErrorStatement: ON error { grammarError(P, -2285); }
                | ON localOption ERROR onErrorMark onErrorTarget
                ;

/* wins reduce/reduce against `onGotoMark` before ERROR */
localOption: LOCAL { $$.number = 1; }
           | %empty { $$.number = 0; }
           ;

onErrorMark: %empty { if ($0.number) grammarErrorText(P, -2350, "Error$"); } ;

onErrorTarget: GOTO CONSTANT
      { if (grammarIsIntegerZero($2)) compileOnError(P, ZOR_ON_ERROR_NONE, $-2.number, nullptr);
        else grammarError(P, -2100); }
  | GOTO IDENTIFIER { compileOnError(P, ZOR_ON_ERROR_LABEL, $-2.number, &$2); }
  | RESUME NEXT { compileOnError(P, ZOR_ON_ERROR_RESUME_NEXT, $-2.number, nullptr); }
  ;

resumeStatement: RESUME error { grammarError(P, -2284); }
               | RESUME resumeNumber { if ($2.number >= 0) compileResume(P, ZOR_RESUME_SAME, nullptr); }
               | RESUME IDENTIFIER { compileResume(P, ZOR_RESUME_LABEL, &$2); }
               | RESUME NEXT { compileResume(P, ZOR_RESUME_NEXT, nullptr); }
               ;

/* number: 0 when fine, -1 after -2415 */
resumeNumber: CONSTANT { if (grammarIsIntegerZero($1)) $$.number = 0; else { grammarError(P, -2415); $$.number = -1; } }
            | %empty { $$.number = 0; }
            ;

errorStatement: ERROR integerExpression
      { if ($1.number) grammarErrorText(P, -2350, "Error$"); emitErrorStatement(P); } ;

stopStatement: STOP { emitStop(P); } ;

assertStatement: ASSERT conditionExpression { emitAssert(P, $2); } ;

/* ===== WITH and dialogs ===== */

withStatement: WITH error { grammarError(P, -2511); }
             | WITH designator lineEnd withMark statementList END WITH { endWithBlock(P); }
             ;

withMark: %empty { beginWithBlock(P, $-1); } ;

dialogStatement: DIALOG error { grammarError(P, -2250); }
               | DIALOG IDENTIFIER { compileDialogCall(P, $2); }
               ;

getCurValuesStatement: GETCURVALUES error { grammarError(P, -2288); }
                     | GETCURVALUES dialogVariable { compileGetDialogValues(P, $2); }
                     ;

dialogVariable: IDENTIFIER { checkSystemDialog(P, $$); } ;

/* ===== Output ===== */

printStatement: PRINT printFilePrefix printItems { endOutput(P); } ;

printFilePrefix: %empty { beginConsoleOutput(P); }
               | fileNumber ',' { beginFileOutput(P, $1); }
               ;

printItems: printItemList { closePrintItems(P); }
          | printItemList printLastItem
          ;

printItemList: %empty
             | printItemList printItem
             ;

printItem: printLoneItem { compilePrintItem(P, nullptr, $1.number, &$1); }
         | savedExpression printPositionMark printPosition { compilePrintItem(P, &$1, $3.number, &$3); }
         | savedExpression printSeparator { compilePrintItem(P, &$1, $2.number, nullptr); }
         ;

printSeparator: ',' { $$.number = ','; }
              | ';' { $$.number = ';'; }
              ;

printPosition: TAB '(' savedIntegerExpression ')' { $$ = $3; $$.number = ZOR_TOK_TAB; }
             | SPC '(' savedIntegerExpression ')' { $$ = $3; $$.number = ZOR_TOK_SPC; }
             ;

printLoneItem: printSeparator
             | printPosition
             ;

printLastItem: savedExpression { compilePrintItem(P, &$1, 0, nullptr); } ;

printPositionMark: %empty ;

writeStatement: WRITE error { grammarError(P, -2388); }
              | WRITE writeFilePrefix writeItems { endOutput(P); }
              ;

writeFilePrefix: fileNumber ',' { beginFileOutput(P, $1); } ;

writeItems: %empty
          | writeItemList
          ;

writeItemList: savedExpression { compileWriteItem(P, $1); }
             | writeItemList ',' savedExpression { compileWriteItem(P, $3); }
             ;

/* ===== Input ===== */

inputStatement: lineKeyword inputKeyword fileNumber fileInputMark fileInputEndMark inputTargets
                  { compileBuiltinStatement(P, "_INPUTTERM", nullptr, 0); }
              | lineKeyword inputKeyword promptExpression consoleInputMark consoleInputEndMark inputTargets
                  { compileBuiltinStatement(P, "_INPUTTERM", nullptr, 0); }
              | lineKeyword inputKeyword error { grammarError(P, -2389); }
              ;

lineKeyword: %empty { $$.number = 0; }
           | LINE { $$.number = 1; }
           ;

inputKeyword: INPUT { if ($1.number) grammarErrorText(P, -2350, "Input$"); } ;

fileInputMark: %empty { beginFileInput(P, $-2.number, $0); } ;

fileInputEndMark: %empty ;

consoleInputMark: %empty { beginConsoleInput(P, $-2.number, $0); } ;

consoleInputEndMark: %empty ;

inputTargets: inputTargets ',' designator { compileInputTarget(P, $3); }
            | %empty
            ;

/* ===== Files ===== */

openStatement: OPEN error { grammarError(P, -2385); }
             | OPEN openFileName openMode openFileNumber openLength { compileOpen(P, $2, $3, $4, $5); }
             ;

openFileName: savedStringExpression ;

openMode: openFor openAccess openLock { $$.number = buildOpenMode(P, $1.number, $2.number, $3.number); } ;

openFor: %empty { $$.number = 5; }
       | FOR RANDOM { $$.number = 5; }
       | FOR BINARY { $$.number = 4; }
       | FOR APPEND { $$.number = 3; }
       | FOR OUTPUT { $$.number = 2; }
       | FOR INPUT { if ($2.number) grammarErrorText(P, -2350, "Input$"); $$.number = 1; }
       ;

openAccess: ACCESS READ { $$.number = ZOR_OPEN_READ; }
          | %empty { $$.number = 0; }
          | ACCESS READ WRITE { $$.number = ZOR_OPEN_READ_WRITE; }
          | ACCESS WRITE { $$.number = ZOR_OPEN_WRITE; }
          ;

openLock: LOCK READ { $$.number = ZOR_OPEN_LOCK_READ; }
        | %empty { $$.number = 0; }
        | SHARED { $$.number = ZOR_OPEN_SHARED; }
        | LOCK READ WRITE { $$.number = ZOR_OPEN_LOCK_READ_WRITE; }
        | LOCK WRITE { $$.number = ZOR_OPEN_LOCK_WRITE; }
        ;

openFileNumber: AS fileNumberArgument { $$ = $2; saveExpressionCode(P, $$); } ;

openLength: %empty { $$.number = 0; grammarNoCode($$); }
          | LEN '=' savedIntegerExpression { $$ = $3; $$.number = 1; }
          ;

closeStatement: CLOSE { compileBuiltinStatement(P, "RESET", nullptr, 0); }
              | CLOSE closeFileNumbers
              ;

closeFileNumbers: closeFileNumbers ',' fileNumberArgument { zorGrammarValue *a[1] = {&$3}; compileBuiltinStatement(P, "_CLOSE", a, 1); }
                | fileNumberArgument { zorGrammarValue *a[1] = {&$1}; compileBuiltinStatement(P, "_CLOSE", a, 1); }
                ;

putStatement: PUT fileNumberArgument recordPosition expression { compilePut(P, $2, $3, $4); } ;

getStatement: GET fileNumberArgument recordPosition designator { compileGet(P, $2, $3, $4); } ;

recordPosition: ',' ',' { $$.number = 0; }
              | ',' longExpression ',' { $$ = $2; $$.number = 1; }
              ;

nameStatement: NAME savedStringExpression AS savedStringExpression
      { zorGrammarValue *a[2] = {&$2, &$4}; compileBuiltinStatement(P, "NAME", a, 2); } ;

widthStatement: WIDTH fileNumber ',' savedIntegerExpression
      { zorGrammarValue *a[2] = {&$2, &$4}; compileBuiltinStatement(P, "_WIDTH", a, 2); } ;

lockStatement: lockKeyword lockFileNumber lockStart lockEnd { compileFileLock(P, $2, $3, $4, $1.number); } ;

lockKeyword: UNLOCK { $$.number = 0; }
           | LOCK { $$.number = 1; }
           ;

lockFileNumber: fileNumberArgument { saveExpressionCode(P, $$); } ;

lockStart: ',' savedLongExpression { $$ = $2; $$.number = 1; }
         | lockComma { $$.number = 0; }
         ;

lockComma: ','
         | %empty
         ;

lockEnd: %empty { $$.number = 0; }
       | TO savedLongExpression { $$ = $2; $$.number = 1; }
       ;

seekStatement: SEEK error { grammarError(P, -2290); }
             | SEEK fileNumberArgument ',' seekMark valueExpression { compileSeekStatement(P, $4, $5); }
             ;

seekMark: %empty { $$ = $-1; saveExpressionCode(P, $$); } ;

fileNumber: '#' integerExpression { $$ = $2; } ;

fileNumberArgument: integerExpression
                  | fileNumber
                  ;

/* ===== Arrays ===== */

redimStatement: redimKeyword error { grammarError(P, -2371); }
              | redimKeyword redimDeclarators
              ;

redimKeyword: REDIM { $$.number = 0; setRedimPreserve(P, 0); }
            | REDIM PRESERVE { $$.number = 1; setRedimPreserve(P, 1); }
            ;

redimDeclarators: redimDeclarators ',' redimDeclarator
                | redimDeclarator
                ;

redimDeclarator: redimName redimBounds AS objectType { compileRedim(P, $1, $2, &$4, 1); }
               | redimName redimBounds redimAsClause { compileRedim(P, $1, $2, &$3, 0); }
               ;

redimName: IDENTIFIER { beginRedim(P, $1); } ;

redimBounds: '(' redimBoundList ')' { $$ = $2; } ;

redimBoundList: redimDimension { $$.number = 1; }
              | redimBoundList ',' redimDimension { $$.number = $1.number + 1; }
              ;

redimDimension: redimBound { emitRedimBounds(P, nullptr, $1); }
              | redimBound TO redimBound { emitRedimBounds(P, &$1, $3); }
              ;

redimBound: integerExpression { saveExpressionCode(P, $$); } ;

redimAsClause: %empty { grammarNoType($$); }
             | AS builtinType { $$ = $2; }
             ;

eraseStatement: ERASE error { grammarError(P, -2370); }
              | ERASE eraseList
              ;

eraseList: arrayDesignator { compileErase(P, $1); }
         | eraseList ',' arrayDesignator { compileErase(P, $3); }
         ;

/* ===== Expressions and operators ===== */

expression: operation
          | operand
          ;

operation: builtinFunctionForm
         | logicalExpression
         | arithmeticExpression
         | '(' parenthesizedValue ')' { $$ = $2; compileParenthesized(P, $$); }
         ;

operand: designator { compileOperand(P, $$); }
       | literal
       ;

arithmeticExpression: expression '+' expression { compileBinaryOperator(P, $$, $1, '+', $3); }
                    | expression '&' expression { compileBinaryOperator(P, $$, $1, '&', $3); }
                    | expression '-' expression { compileBinaryOperator(P, $$, $1, '-', $3); }
                    | expression '*' expression { compileBinaryOperator(P, $$, $1, '*', $3); }
                    | expression '/' expression { compileBinaryOperator(P, $$, $1, '/', $3); }
                    | expression '\\' expression { compileBinaryOperator(P, $$, $1, '\\', $3); }
                    | expression MOD expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_MOD, $3); }
                    | '-' expression %prec UNARY_SIGN { $$ = $2; compileNegation(P, $$); }
                    | '+' expression %prec UNARY_SIGN { $$ = $2; makeValue(P, $$); }
                    | expression '^' expression { compileBinaryOperator(P, $$, $1, '^', $3); }
                    ;

logicalExpression: expression AND expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_AND, $3); }
                 | expression OR expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_OR, $3); }
                 | expression XOR expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_XOR, $3); }
                 | expression IMP expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_IMP, $3); }
                 | expression EQV expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_EQV, $3); }
                 | expression '=' expression { compileBinaryOperator(P, $$, $1, '=', $3); }
                 | expression NE expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_NE, $3); }
                 | expression '<' expression { compileBinaryOperator(P, $$, $1, '<', $3); }
                 | expression '>' expression { compileBinaryOperator(P, $$, $1, '>', $3); }
                 | expression GE expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_GE, $3); }
                 | expression LE expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_LE, $3); }
                 | NOT expression { $$ = $2; compileNot(P, $$); }
                 | expression LIKE expression { compileBinaryOperator(P, $$, $1, ZOR_TOK_LIKE, $3); }
                 | objectOperand IS objectOperand { compileObjectIs(P, $$, $1, $3); }
                 ;

parenthesizedValue: expression { compileParenthesizedValue(P, $$); } ;

objectOperand: literal
             | designator { resolveDesignator(P, $$); }
             ;

literal: NEW className { compileNew(P, $$, $2); }
       | NOTHING { setConstNothing(P, $$); }
       | NULL_ { setConstNull(P, $$); }
       | CONSTANT
       | STRING_LITERAL { setConstString(P, $$, $1.text, $1.length); }
       ;

/* ===== Typed expression contexts ===== */

valueExpression: expression { compileValueExpression(P, $$); } ;

integerExpression: %empty { grammarError(P, -2301); substituteZero(P, $$, ZOR_DT_INTEGER); }
                 | valueExpression { convertExpression(P, $$, ZOR_DT_INTEGER); }
                 ;

longExpression: %empty { grammarError(P, -2475); substituteZero(P, $$, ZOR_DT_LONG); }
              | valueExpression { convertExpression(P, $$, ZOR_DT_LONG); }
              ;

stringExpression: %empty { grammarError(P, -2303); substituteZero(P, $$, ZOR_DT_STRING); }
                | valueExpression { convertExpression(P, $$, ZOR_DT_STRING); }
                ;

conditionExpression: %empty { grammarError(P, -2302); substituteZero(P, $$, ZOR_DT_INTEGER); }
                   | valueExpression { convertCondition(P, $$); }
                   ;

condition: TYPEOF designator IS className { compileTypeOf(P, $$, $2, $4); }
         | conditionExpression
         ;

savedExpression: valueExpression { saveExpressionCode(P, $$); } ;

savedStringExpression: stringExpression { saveExpressionCode(P, $$); } ;

savedLongExpression: longExpression { saveExpressionCode(P, $$); } ;

savedIntegerExpression: integerExpression { saveExpressionCode(P, $$); } ;

promptExpression: operation
                | literal
                | designator
                ;

argumentExpression: operation
                  | argumentOperand
                  ;

argumentOperand: designator { compileArgumentOperand(P, $$); }
               | literal
               ;

setValueExpression: operation
                  | setOperand
                  ;

setOperand: designator { resolveDesignator(P, $$); }
          | literal
          ;

/* ===== Names, members and arguments ===== */

designator: leadingMemberDesignator { copyWithDesignator(P, $$); }
          | nameComponent optionalArgumentParens memberChain { $$ = $1; linkDesignator(P, $$, &$2, &$3); }
          ;

leadingMemberDesignator: leadingMember memberChain { $$ = $1; linkDesignator(P, $$, nullptr, &$2); } ;

leadingMember: '.' nameComponent optionalArgumentParens { $$ = $2; linkDesignator(P, $$, &$3, nullptr); } ;

nameComponent: IDENTIFIER { newNameNode(P, $$, $1); } ;

/* value: the chain of member links (nameChain), null when empty */
memberChain: %empty { $$.expr.nameChain = nullptr; }
           | memberAccess memberChain { $$ = $1; linkDesignator(P, $$, nullptr, &$2); }
           ;

memberAccess: memberOperator nameComponent { $$ = $2; markMemberLink(P, $$, $1.number); }
            | memberOperator nameComponent argumentParens furtherArgumentParens
                { $$ = $2; markMemberLink(P, $$, $1.number); linkDesignator(P, $$, &$3, &$4); }
            ;

memberOperator: memberDotMark MEMBER_DOT { $$.number = ZOR_TOK_MEMBER_DOT; }
              | '!' { $$.number = '!'; }
              ;

memberDotMark: %empty ;

/* value: links of their own, one per further pair of parentheses */
furtherArgumentParens: %empty { $$.expr.nameChain = nullptr; }
                     | argumentParens furtherArgumentParens { newArgumentsLink(P, $$, $1, $2); }
                     ;

/* number: 0 without parentheses, 1 with them; list: the arguments */
optionalArgumentParens: %empty { $$.list = nullptr; $$.number = 0; }
                      | argumentParens
                      ;

argumentParens: argumentParensMark '(' ')' { $$.list = nullptr; $$.number = 1; }
              | argumentParensMark '(' argumentList ')' { $$ = $3; $$.number = 1; }
              ;

argumentList: firstArgument
            | firstArgument furtherArgumentList { appendArguments(P, $$, $1, $2); }
            ;

firstArgument: ',' { makeMissingArgument(P, $$); }
             | ',' passingMode argument
                 { zorGrammarValue a = $3; makeArgument(P, a, $3, $2.number);
                   makeMissingArgument(P, $$); appendArguments(P, $$, $$, a); }
             | passingMode argument { makeArgument(P, $$, $2, $1.number); }
             ;

furtherArgumentList: furtherArgumentList nextArgument { appendArguments(P, $$, $1, $2); }
                   | nextArgument
                   ;

nextArgument: ',' { makeMissingArgument(P, $$); }
            | ',' passingMode argument { makeArgument(P, $$, $3, $2.number); }
            ;

/* text: the argument's name (null when positional); number: its form */
argument: argumentName NAMED_ASSIGN argumentValue { $$ = $3; $$.text = $1.text; $$.number = ZOR_ARG_NAMED; }
        | '.' IDENTIFIER dotArgumentMark '=' dotArgumentValueMark argumentValue
            { $$ = $6; $$.text = $5.text; $$.number = ZOR_ARG_DOT_NAMED; }
        | argumentValue { $$.text = nullptr; $$.number = ZOR_ARG_POSITIONAL; }
        ;

dotArgumentValueMark: %empty { $$ = $-2; } ;

argumentValue: argumentExpression { saveExpressionCode(P, $$); } ;

argumentName: IDENTIFIER
            | STRING { $$.text = "string"; }
            | DATE { $$.text = "date"; }
            | TIME { $$.text = "time"; }
            ;

callArguments: %empty { $$.list = nullptr; $$.number = 0; }
             | argumentList { $$.number = 1; }
             ;

resolvedDesignator: designator { resolveDesignator(P, $$); } ;

arrayDesignator: resolvedDesignator ;

boundDimension: %empty { $$.number = 0; }
              | ',' integerExpression { $$ = $2; $$.number = 1; }
              ;

/* ===== Builtin function forms ===== */

builtinFunctionForm:
    DIALOG '(' IDENTIFIER ')' { compileDialogFunction(P, $$, $3); }
  | INSTR instrArguments { compileBuiltinCall(P, $$, "INSTR", $2); }
  | STRCOMP strcompArguments { compileBuiltinCall(P, $$, "STRCOMP", $2); }
  | boundKeyword '(' arrayDesignator boundDimension ')' { compileArrayBound(P, $$, $1.number, $3, $4); }
  | LEN '(' expression ')' { compileLen(P, $$, $3); }
  | functionKeyword builtinArgumentParens { compileBuiltinByWord(P, $$, $1.offset, $1.number, $2); }
  | CVAR '(' valueExpression ')' { $$ = $3; compileConversion(P, $$, ZOR_DT_VARIANT); }
  | conversionKeyword '(' valueExpression ')' { $$ = $3; compileConversion(P, $$, $1.type); }
  | ABS builtinArgumentParens { compileAbs(P, $$, $2); }
  | INPUT inputFunctionArguments { compileBuiltinCall(P, $$, "INPUT", $2); }
  ;

/* offset: the word; number: its dollar-suffix flag */
functionKeyword: SEEK { $$.offset = ZOR_TOK_SEEK; }
               | MID { $$.offset = ZOR_TOK_MID; }
               | TIME { $$.offset = ZOR_TOK_TIME; }
               | DATE { $$.offset = ZOR_TOK_DATE; }
               | ERR { $$.offset = ZOR_TOK_ERR; }
               | ERROR { $$.offset = ZOR_TOK_ERROR; }
               | STRING { $$.offset = ZOR_TOK_STRING; }
               ;

conversionKeyword: CSTR { $$.type = ZOR_DT_STRING; }
                 | CVDATE { $$.type = ZOR_DT_DATE; }
                 | CCUR { $$.type = ZOR_DT_CURRENCY; }
                 | CDBL { $$.type = ZOR_DT_DOUBLE; }
                 | CSNG { $$.type = ZOR_DT_SINGLE; }
                 | CLNG { $$.type = ZOR_DT_LONG; }
                 | CINT { $$.type = ZOR_DT_INTEGER; }
                 ;

boundKeyword: UBOUND { $$.number = ZOR_TOK_UBOUND; }
            | LBOUND { $$.number = ZOR_TOK_LBOUND; }
            ;

builtinArgumentParens: %empty { $$.list = nullptr; $$.number = 0; }
                     | argumentParensMark '(' ')' { $$.list = nullptr; $$.number = 1; }
                     | argumentParensMark '(' builtinArgumentList ')' { $$ = $3; $$.number = 1; }
                     ;

builtinArgumentList: builtinArgumentList ',' builtinArgument { appendArguments(P, $$, $1, $3); }
                   | builtinArgument
                   ;

builtinArgument: argumentName NAMED_ASSIGN valueExpression
                   { zorGrammarValue v = $3; saveExpressionCode(P, v); v.text = $1.text; v.number = ZOR_ARG_NAMED;
                     makeArgument(P, $$, v, 0); }
               | valueExpression
                   { zorGrammarValue v = $1; saveExpressionCode(P, v); v.text = nullptr; v.number = ZOR_ARG_POSITIONAL;
                     makeArgument(P, $$, v, 0); }
               ;

/* The marks emit each argument as soon as it is complete and keep its code
 * on the list they pass on (list: the arguments so far). */
instrArguments: '(' valueExpression ',' instrMark1 valueExpression instrMark2 optionalThirdArgument instrMark3
                optionalLastArgument ')'
      { $$ = $8; if ($9.number) keepBuiltinArgument(P, $$, $9, &$8); else grammarAddCompareArgument(P, $$); } ;

instrMark1: %empty { keepBuiltinArgument(P, $$, $-1, nullptr); } ;

instrMark2: %empty { keepBuiltinArgument(P, $$, $0, &$-1); } ;

instrMark3: %empty { if ($0.number) keepBuiltinArgument(P, $$, $0, &$-1); else $$ = $-1; } ;

optionalThirdArgument: %empty { $$.number = 0; }
                     | ',' valueExpression { $$ = $2; $$.number = 1; }
                     ;

optionalLastArgument: %empty { $$.number = 0; }
                    | ',' valueExpression { $$ = $2; $$.number = 1; }
                    ;

strcompArguments: '(' valueExpression ',' strcompMark1 valueExpression strcompMark2 optionalLastArgument ')'
      { $$ = $6; if ($7.number) keepBuiltinArgument(P, $$, $7, &$6); else grammarAddCompareArgument(P, $$); } ;

strcompMark1: %empty { keepBuiltinArgument(P, $$, $-1, nullptr); } ;

strcompMark2: %empty { keepBuiltinArgument(P, $$, $0, &$-1); } ;

inputFunctionArguments: '(' valueExpression ',' inputFunctionMark optionalHash valueExpression ')'
      { keepBuiltinArgument(P, $$, $6, &$4); } ;

inputFunctionMark: %empty { keepBuiltinArgument(P, $$, $-1, nullptr); } ;

optionalHash: '#'
            | %empty
            ;

/* ===== Marks that lose their reduce/reduce conflicts ===== */

/* LOOP, ELSEIF, ELSE and WEND at the start of a line close their block when
 * one is open; only otherwise are they a mismatch. */
mismatchMark: %empty ;

/* ON followed by ERROR is ON ERROR, not ON with the value of ERROR. */
onGotoMark: %empty ;

%%
