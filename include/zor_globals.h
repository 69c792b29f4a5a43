/* Globals shared by the host and every loaded module of an instance. */
#ifndef ZOR_GLOBALS_H
#define ZOR_GLOBALS_H
#include "zor_types.h"

#ifndef ZOR_VARIABLE_INFO_DEFINED
#define ZOR_VARIABLE_INFO_DEFINED
#pragma pack(push, 1)
/* What a debugger or host learns about one variable (146 bytes). */
typedef struct zorVariableInfo {
  char moduleName[42];
  char procName[42];
  char name[42];
  zorModuleHandle module;
  uint16_t procIndex;
  zorDataType datatype;
  uint16_t storage;   /* ZOR_VARINFO_* */
  uint16_t constant;  /* 1 for a named constant the host marked */
  uint16_t frameLevel;
  void *address;      /* of the value, or of the reference */
} zorVariableInfo;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorVariableInfo) == 146, "zorVariableInfo is 146 bytes");
#define ZOR_VARINFO_LOCAL 1
#define ZOR_VARINFO_MODULE 4
#define ZOR_VARINFO_GLOBAL 8
#define ZOR_VARINFO_PARAMETER 16
#endif

/* ZorCreateGlobalEx flags. */
#define ZOR_GLOBAL_INITIALISED 0x0001 /* the value is part of the global's declaration */
#define ZOR_GLOBAL_HOST_FLAG 0x0002   /* kept as record flag 0x0200 */

ZOR_BEGIN_DECLS

/* Creates the global or joins the one of that name, and stores the value
 * that `value` points to (String: a zorStringDescr whose text is copied;
 * Variant: a zorVariant, copied; fixed String: its bytes; class objects
 * (0x2008 with the class id): the object pointer, whose reference the global
 * takes over). A null value leaves the global's value as it is. The address
 * of the value never changes while the global exists. 0; 904 when the name
 * is declared otherwise; -1043 for a datatype a host global cannot have; 7
 * when memory or the 64 KB value area runs out. */
ZOR_API(int16_t) ZorCreateGlobal(zorInstance *instance, const char *name, zorDataType datatype,
                                 const void *value, uint16_t initialised);
ZOR_API(int16_t) ZorCreateGlobalEx(zorInstance *instance, const char *name, zorDataType datatype,
                                   const void *value, uint32_t flags);
/* Fills the 146-byte record of a global (storage 8, the value's address).
 * -1046 for another record size, -1045 for an unknown name. */
ZOR_API(int16_t) ZorGetGlobal(zorInstance *instance, const char *name, uint16_t recordSize,
                              zorVariableInfo *info);
/* Removes one global: 0; 1 (nothing changed) while a loaded module declares
 * it; -1045 for an unknown name. */
ZOR_API(int16_t) ZorFreeGlobal(zorInstance *instance, const char *name);
/* Removes every global: 0; 1 (nothing changed) while a loaded module declares
 * any global. */
ZOR_API(int16_t) ZorFreeAllGlobals(zorInstance *instance);

ZOR_END_DECLS

#endif
