// Name resolution and designators: the chain of name links that a
// designator (a.b(1).c) travels as, its binding to named entries and
// declarations, the implicit rules of the language (implicit declaration,
// "me" in class modules, the host's default object, hidden dialog
// variables, the function-result rule, default members, late binding), and
// the member path that the code generators walk.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "expr.h"

class zorParser;
class zorSymbol;
class zorRecordTypeSymbol;
class zorClassTypeSymbol;
struct zorProcDescriptor;

// A name is significant to 40 characters; buffers hold 40 and a NUL.
#define ZOR_NAME_BUF 41

// ---- flags -----------------------------------------------------------------

// Expression flags: ZOR_EXPR_* of expr.h.

// Resolution modes (bits).
#define ZOR_RESOLVE_DECLARE 0x0001  // implicit declaration; unknown names reported
#define ZOR_RESOLVE_ASSIGN 0x0002   // assignment target
#define ZOR_RESOLVE_CALL 0x0004     // call statement: no result wanted

// Link flags.
#define ZOR_LINK_MEMBER_MARK 0x01   // the parser's member-operator form
#define ZOR_LINK_LATE 0x02          // member bound late
#define ZOR_LINK_OBJECT_MORE 0x04   // object value with further links

// Argument flags.
#define ZOR_ARGF_NAMED 0x01     // written as ".name = value" (name := value only names it)
#define ZOR_ARGF_BYVAL 0x02     // BYVAL written, or the parameter is by value
#define ZOR_ARGF_COPYBACK 0x04  // copy-back code is pasted after the call

// Path element flags.
#define ZOR_PE_ADDRESS 0x0001        // address wanted (store, by-reference pass)
#define ZOR_PE_ADT_MEMBER 0x0002     // read and written through support procedures
#define ZOR_PE_LAST 0x0004
#define ZOR_PE_COPYBACK 0x0008       // value copied back after a call
#define ZOR_PE_SUBSCRIPTS 0x0010     // array element with subscripts
#define ZOR_PE_TEMP_ALLOCATED 0x0020
#define ZOR_PE_IN_TEMP 0x0040        // value kept in a temporary
#define ZOR_PE_OBJECT_MEMBER 0x0080  // owner is an object
#define ZOR_PE_BUILTINS 0x0100       // procedure entry of builtins

// Requested types of a link. 0 and the 7 of a new link demand no type; any
// other suffix type must match what the link binds to.
#define ZOR_REQ_NONE 0
#define ZOR_REQ_NO_RESULT 5
#define ZOR_REQ_NEW_LINK 7

// ---- records ---------------------------------------------------------------

struct zorArgument;

// One element of an argument list. Lists are kept in reverse source order
// (last argument first); a list whose only element has a null argument
// stands for empty parentheses.
struct zorArgList {
  zorArgList *next;
  zorArgument *arg;
};

// One call argument (compile heap).
struct zorArgument {
  char name[ZOR_NAME_BUF];  // empty for a positional argument
  uint8_t flags;            // ZOR_ARGF_*
  zorSavedCode code;        // the argument's code cut from the code buffer
  zorExpr expr;
  // Filled while the argument is matched to its parameter.
  uint8_t extraBytes;
  uint8_t typeByte;
  zorDataType paramType;
  zorDataType argType;
  zorProcDescriptor *decl;
};

// One link of a dotted name (compile heap; freed with its chain).
struct zorNameNode {
  char name[ZOR_NAME_BUF];   // empty: a default member
  zorDataType requestedType; // suffix type, 0 none, 5 no result wanted
  zorArgList *args;          // null: no parentheses
  zorArgument *assigned;     // value of an assignment target (last link)
  uint8_t linkFlags;         // ZOR_LINK_*
  zorSymbol *entry;          // bound entry
  zorProcDescriptor *decl;   // selected declaration
  zorNameNode *next;
};

// One element of a laid-out member path.
struct zorPathElement {
  zorNameNode *link;
  zorDataType datatype;          // declaration's return type, else the entry's
  uint16_t offset;               // bytes to add inside a record
  uint16_t flags;                // ZOR_PE_*
  uint16_t tempSlot;             // holds the element's value when needed
  uint16_t indexTempSlot;        // a saved array index
  zorRecordTypeSymbol *ownType;  // class record of the element's own type
  zorRecordTypeSymbol *ownerType;// class record of the previous element's type
  uint32_t codeEnd;              // code position after the element's code
};

// ---- name chains -----------------------------------------------------------

// A link with the name (cut to 40 characters), requested type 7, no
// arguments, flags or successor. Out of memory raises 7.
zorNameNode *newNameNode(zorParser &P, const char *name);
// The same with the scanner's suffix type as requested type (0: none).
zorNameNode *newNameNode(zorParser &P, const char *name, zorDataType suffixType);
// Deep copy of a chain with every argument; null for null.
zorNameNode *copyNameChain(zorParser &P, const zorNameNode *chain);
void freeNameChain(zorParser &P, zorNameNode *chain);
void freeArgumentList(zorParser &P, zorArgList *list);
void freeArgument(zorParser &P, zorArgument *arg);
zorArgument *copyArgument(zorParser &P, const zorArgument *arg);
zorArgList *copyArgumentList(zorParser &P, const zorArgList *list);
// Appends `tail` after the last link of `chain`; returns the chain.
zorNameNode *appendNameChain(zorNameNode *chain, zorNameNode *tail);
// A designator that begins with "." inside a WITH block: a copy of the WITH
// designator's expression whose chain is a copy with `written` appended.
void buildWithDesignator(zorParser &P, zorExpr &out, const zorExpr &withExpr,
                         zorNameNode *written);
// A link without a name carrying `args`: further parentheses after a member
// (x.a(1)(2)) and the default member they call.
zorNameNode *newArgumentLink(zorParser &P, zorArgList *args);

// ---- arguments ---------------------------------------------------------------

// A new argument: name (null or "" for a positional one), ZOR_ARGF_* flags,
// its cut code and its expression (taken over: the chain and constant now
// belong to the argument). Out of memory raises 7.
zorArgument *newArgument(zorParser &P, const char *name, uint8_t flags, const zorSavedCode &code,
                         const zorExpr &expr);
// An omitted argument: datatype 0x8000, constant VT_ERROR DISP_E_PARAMNOTFOUND.
zorArgument *newMissingArgument(zorParser &P);
// Puts `arg` in front of `list` (lists run from the last argument written to
// the first); null `arg` with a null list makes the empty-parentheses list.
zorArgList *prependArgument(zorParser &P, zorArgList *list, zorArgument *arg);
// The list of empty parentheses "()".
inline zorArgList *emptyArgumentList(zorParser &P) { return prependArgument(P, nullptr, nullptr); }
// Number of elements (an empty-parentheses list counts 0).
uint16_t argumentCount(const zorArgList *list);

// Number of links of a chain.
uint16_t nameChainLength(const zorNameNode *chain);

// ---- member paths ----------------------------------------------------------

zorPathElement *allocMemberPath(zorParser &P, uint16_t count);
void freeMemberPath(zorParser &P, zorPathElement *path);
// Frees the path and the expression's chain; returns `code`.
zorStatus endMemberPath(zorParser &P, zorExpr &e, zorPathElement *path, zorStatus code);
// The same, first reporting `code` unless it is -2433.
zorStatus failMemberPath(zorParser &P, zorExpr &e, zorPathElement *path, zorStatus code);
zorStatus endNameChain(zorParser &P, zorExpr &e, zorStatus code);
zorStatus failNameChain(zorParser &P, zorExpr &e, zorStatus code);

// ---- resolution ------------------------------------------------------------

// Binds every link of the expression's chain. mode: ZOR_RESOLVE_*;
// valueType: the datatype assigned (mode 2, picks a property put). 0, -2113
// when the first name is unknown and nothing was reported, or -2433.
zorStatus resolveName(zorParser &P, zorExpr &e, uint16_t mode, zorDataType valueType);
// Binds one link against a class and its bases; the link's entry and
// declaration are null when nothing fits. `prototype`: an exact declaration
// to match (matchOverload) instead of scoring.
void resolveClassMember(zorParser &P, zorClassTypeSymbol *cls, zorNameNode *link, uint16_t mode,
                        bool isSet, zorDataType valueType,
                        const zorProcDescriptor *prototype = nullptr);
// Binds a link against a record or application-data-type layout. 0 or a
// reported -2433.
zorStatus findRecordField(zorParser &P, zorDataType ownerType, const zorNameNode *ownerLink,
                          zorNameNode *link, zorSymbol **entryOut, zorProcDescriptor **declOut,
                          zorArgList **argsInOut, zorDataType requestedType, bool isCall);
// Lays a bound chain out. Returns the index of the last element; *typeOut
// gets the path's datatype; *putValueTypeOut (when given) the new-value
// parameter's datatype of a property put or putref last link (0 otherwise).
int buildMemberPath(zorParser &P, zorNameNode *chain, zorPathElement *path,
                    zorDataType *typeOut, zorDataType *putValueTypeOut);
// Merges record-field elements of a path into byte offsets: a field folded
// into its owner leaves the path (later elements move down). Returns the new
// index of the last element.
int foldFieldOffsets(zorParser &P, zorPathElement *path, int last);
// Lays out, folds and emits a bound chain as a value; on failure the
// expression's datatype becomes Integer. 0 or -2433.
zorStatus compileNameExpression(zorParser &P, zorExpr &e);
// The same for a variable whose address is wanted; its datatype, 0 on failure.
zorDataType compileVariableReference(zorParser &P, zorExpr &e);
// A bare name that denotes a constant becomes a constant expression (TRUE
// and FALSE are declared on first use). True when it did.
bool foldConstantName(zorParser &P, zorExpr &e);
// Emits a pending name now and marks it emitted.
zorStatus materializeNameExpr(zorParser &P, zorExpr &e);
// After a failed resolution: frees the chain; the expression becomes the
// Integer constant 1 with its code emitted.
void substituteErrorValue(zorParser &P, zorExpr &e);

// True when a bound link yields an object.
bool linkYieldsObject(const zorNameNode *link);
// True for the object kinds 0x2003, 0x2005 and 0x2008.
bool isObjectKind(zorDataType dt);
// Hidden parameter kinds and flags (they take no argument).
bool isHiddenParameter(zorDataType dt);
// The first declaration of the list whose visible parameters equal the
// prototype's (datatypes under 0x22FF), with the wanted invoke kind and the
// prototype's flag 0x0002; a new-value parameter must have the kind of
// valueType. Null when none.
zorProcDescriptor *matchOverload(zorProcDescriptor *list, const zorProcDescriptor *prototype,
                                 uint32_t invokeKind, zorDataType valueType);
