// Evaluation of laid-out member paths: the pre-pass that pushes every call
// result slot, argument and subscript of the chain, then the head's value or
// address, then each further element (record offsets, array indexes, member
// calls). emitMemberPathValue itself is declared in names_deps.h.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
struct zorPathElement;
struct zorNameNode;

// The link that carries the subscripts of path element i (a record field
// folded into its owner leaves its subscripts on the folded link).
zorNameNode *subscriptLinkOf(zorPathElement *path, int i, int last);

// Pushes the subscripts of element i in source order, each converted to
// Integer, and checks their number against the array's shape (the first use
// of a dynamic array or an array parameter fixes it): -2365 otherwise.
// *dimensionsOut receives the count. 0 or -2433.
zorStatus compileSubscripts(zorParser &P, zorPathElement *path, int i, int last,
                            uint16_t *dimensionsOut);
