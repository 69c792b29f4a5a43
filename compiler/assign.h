// Statements that write through a name or member path, and statements that
// are bare calls: the assignment statement with its operator-call rules
// (".=" and ".REV="), the store by target kind, CALL and bare calls, LSET,
// RSET, the MID statement and the targets of INPUT #.
#pragma once
#include <stdint.h>
#include "expr.h"
#include "zor_types.h"

class zorParser;
struct zorArgument;
struct zorArgList;

// Forms of an assignment statement.
enum : int {
  ZOR_ASSIGN_PLAIN = 0,       // written without LET, SET or LSET
  ZOR_ASSIGN_LET = 1,         // LET or SET (SET: the target asks for the object, flag 0x40)
  ZOR_ASSIGN_LSET_RECORD = 4, // LSET of a record target
};

// Store marks of compileAssignment.
enum : unsigned {
  ZOR_STORE_SET = 1,   // SET: the object itself is stored
  ZOR_STORE_LSET = 2,  // LSET of records: the value's record type is copied
};

// The whole statement: target = value[, extra arguments]. The target is an
// unresolved designator; the value (taken over) holds its cut code; `extra`
// (taken over, reverse source order) the arguments written after the
// value. 0 or -2433.
zorStatus compileAssignStatement(zorParser &P, zorExpr &target, zorArgument *value,
                                 zorArgList *extra, int form);

// The store of a resolved target: lays the path out, compiles and converts
// the value (taken over) and stores it by the kind of the last element.
// 0 or -2433.
zorStatus compileAssignment(zorParser &P, zorExpr &target, zorArgument *value, unsigned marks);

// Resolves a target as an assignment target of a value of `assignedType`,
// declaring a new plain name when nothing is found. 0 or -2433.
zorStatus resolveAssignTarget(zorParser &P, zorExpr &target, zorDataType assignedType);
// LSET of a resolved record target from a record value (taken over).
// 0 or -2433.
zorStatus compileRecordLset(zorParser &P, zorExpr &target, zorArgument *value);

// A value left as the address of a fixed-length String's bytes becomes a
// String (GET_FIXED_W into a String temporary, locked when shared).
void readFixedString(zorParser &P, zorExpr &value);

// A call statement: the designator (unresolved) with the arguments written
// after it (taken over; null for none). 0 or -2433.
zorStatus dispatchCallStatement(zorParser &P, zorExpr &designator, zorArgList *arguments);
// A resolved call statement: its last element must be late-bound or a
// procedure (else error 5); a returned value is popped. 0 or -2433.
zorStatus compileCallStatement(zorParser &P, zorExpr &designator);
// A procedure name with one parenthesised argument followed by further
// arguments: the parenthesised one is passed by value and the others follow
// it. 0 or -2433 (the arguments then are freed).
zorStatus attachCallArgs(zorParser &P, zorExpr &designator, zorArgList *further);
