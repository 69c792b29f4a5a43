// Storage of declared variables: frame or module slots, global numbers, the
// array layouts their datatypes name, and their records in the image's
// variable tables; plus the image tables of layouts that storage needs.
#pragma once
#include <stdint.h>
#include "zor_types.h"

class zorParser;
class zorVarSymbol;

// Appends a finished layout (its bytes are copied; size is padded to 4) and
// answers its layout number. Past the table's capacity -2150 ends the compile.
uint16_t addRecordLayout(zorParser &P, const uint8_t *bytes, uint16_t size);

// The kind-1 layout of an array variable (element type, shape); its number.
uint16_t addArrayLayout(zorParser &P, const zorVarSymbol *var, zorDataType elementType);

struct zorProcDescriptor;

// The index of another script in the external-script list (an existing name
// keeps its index); past 1,024 scripts -2160 ends the compile.
uint16_t addScriptName(zorParser &P, const char *script);
// One more external declaration (a procedure of another script); its index.
uint16_t addExternalDecl(zorParser &P, const char *script, const char *entryName,
                         zorDataType resultType, uint16_t paramCount, const zorDataType *paramTypes);
// Numbers a DECLARE of another script's procedure: its external-declaration
// index is kept in the declaration's call number.
void emitDeclSignature(zorParser &P, zorProcDescriptor *decl, const char *name);
// One more DLL entry (library by name, entry by name or, when entryName is
// null, by ordinal; scriptName: the name the script calls it by); its index.
uint16_t addDllEntry(zorParser &P, const char *library, const char *entryName, uint16_t ordinal,
                     const char *scriptName);
// The call-table slot of a called procedure, made on first use and kept in
// the declaration's call number; -1 after a report.
int16_t addCallEntry(zorParser &P, const char *name, zorProcDescriptor *decl);

// A datatype as the image's tables record it: a record type's high word
// becomes its layout number (the layout is placed when first needed).
zorDataType imageDatatypeOf(zorParser &P, zorDataType dt);

// assignVariableStorage itself is declared in names_deps.h.
