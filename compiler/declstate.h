// State of the declaration routines (constants, variables, arrays, procedure
// headers, record types) kept in the compile object for the length of one
// compile (its ZOR_AREA_DECL slot). Zero-filled when made; every field
// starts meaningful at 0.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorProcSymbol;
class zorVarSymbol;
class zorConstSymbol;
struct zorNamePool;

class zorRecordTypeSymbol;

// A kept SELECT CASE test value (newest first: SELECTs nest).
struct zorSelectNode {
  zorSelectNode *next;
  zorVarSymbol *value;  // a variable, or an unnamed constant (kind 8)
};

// A node of the list of constants without a name (compile heap).
struct zorDeclChain {
  zorDeclChain *next;
  zorConstSymbol *constant;
};

struct zorDeclState {
  // Storage class the current DIM / GLOBAL / CONST statement declares in:
  // 1 global, 2 module (0 is read as module). Inside a procedure DIM and
  // STATIC declare locals (4).
  uint16_t storageClass;
  // STATIC mark of the current scope: 0 none, 1 a STATIC statement,
  // 2 a STATIC procedure (its locals are all STATIC).
  uint16_t staticMark;
  // OPTION EXPLICIT was given in this module.
  uint8_t optionExplicit;
  // An array has been declared in this module (OPTION BASE must precede).
  uint8_t arrayDeclared;
  // Running offset of the TYPE being defined.
  uint16_t typeOffset;
  // Constants without a name (SELECT CASE values), released at the end.
  zorDeclChain *unnamedConstants;
  // Scope of the constants of the current CONST statement (1 global, 2
  // module) and the OPTION BASE (0 or 1).
  uint16_t constScope;
  uint8_t optionBase;
  // The kept SELECT CASE values.
  zorSelectNode *selectValues;
  // REDIM being compiled: PRESERVE, and the dimensions pushed so far.
  uint8_t redimPreserve;
  uint16_t redimDimensions;
  // The TYPE being defined.
  zorRecordTypeSymbol *currentType;

  // The procedure header being compiled (entry made or found by its name)
  // and whether it is a FUNCTION / a DECLARE.
  zorProcSymbol *headerProc;
  uint8_t headerIsFunction;
  uint8_t headerIsDeclare;
  // Between a definition's header and its END SUB / END FUNCTION (also when
  // the header was refused), so that the body's DIMs declare locals.
  uint8_t inProcedure;
  // The procedure being compiled (null at module level), its scope flags
  // (1 PRIVATE, 2 STATIC), its first line, its number (-1 none) and the
  // function-result entry of a FUNCTION.
  zorProcSymbol *currentProc;
  uint16_t procScopeFlags;
  int32_t procFirstLine;
  int16_t procNumber;
  zorVarSymbol *resultVar;
  // The procedure's local-name pool: parameter names (and later its other
  // locals) for the image's local-name list.
  zorNamePool *localNames;
};
