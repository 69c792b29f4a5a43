// The builtin handlers of the file, record and directory families, as the
// builtin table binds them. Kept free of the system headers so that the
// table's own short type names stay usable next to it.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_string.h"
#include "zor_variant.h"

class zorContext;

// File-number table (filetable.cpp).
void zorBuiltinOpen(zorContext *context, const zorStringDescr *name, int16_t mode,
                    int16_t fileNumber, int16_t recordLength);
void zorBuiltinClose(zorContext *context, int16_t fileNumber);
void zorBuiltinReset(zorContext *context);
int16_t zorBuiltinFreeFile(zorContext *context);
int16_t zorBuiltinFileAttr(zorContext *context, int16_t fileNumber, int16_t attribute);
int16_t zorBuiltinEof(zorContext *context, int16_t fileNumber);
int32_t zorBuiltinLof(zorContext *context, int16_t fileNumber);
int32_t zorBuiltinSeekFn(zorContext *context, int16_t fileNumber);
void zorBuiltinSeekStmt(zorContext *context, int16_t fileNumber, int32_t position);

// Positions, locks and file attributes (fileio.cpp).
int32_t zorBuiltinLoc(zorContext *context, int16_t fileNumber);
void zorBuiltinFileLock(zorContext *context, int16_t fileNumber, int32_t first, int32_t last,
                        int16_t flags);
int32_t zorBuiltinFileLen(zorContext *context, const zorStringDescr *path);
zorVariant *zorBuiltinFileDateTime(zorVariant *result, zorContext *context,
                                   const zorStringDescr *path);
void zorBuiltinFileCopy(zorContext *context, const zorStringDescr *source,
                        const zorStringDescr *destination);
int32_t zorBuiltinGetAttr(zorContext *context, const zorStringDescr *path);
void zorBuiltinSetAttr(zorContext *context, const zorStringDescr *path, int32_t attributes);

// Directories and drives (dirs.cpp). String results come back as the 8-byte
// descriptor in the 64-bit return value.
void zorBuiltinChDir(zorContext *context, const zorStringDescr *path);
void zorBuiltinChDrive(zorContext *context, const zorStringDescr *drive);
uint64_t zorBuiltinCurDir(zorContext *context, const zorStringDescr *drive);
zorVariant *zorBuiltinCurDirVar(zorVariant *result, zorContext *context, const zorStringDescr *drive);
uint64_t zorBuiltinDir(zorContext *context, const zorStringDescr *pattern, int16_t attributes);
uint64_t zorBuiltinDirNext(zorContext *context);
zorVariant *zorBuiltinDirNextVar(zorVariant *result, zorContext *context);
zorVariant *zorBuiltinDirVar(zorVariant *result, zorContext *context, const zorStringDescr *pattern,
                             int16_t attributes);
void zorBuiltinKill(zorContext *context, const zorStringDescr *pattern);
void zorBuiltinMkDir(zorContext *context, const zorStringDescr *path);
void zorBuiltinRmDir(zorContext *context, const zorStringDescr *path);
void zorBuiltinRename(zorContext *context, const zorStringDescr *oldName, const zorStringDescr *newName);
