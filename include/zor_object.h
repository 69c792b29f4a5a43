/* Objects of host-registered classes and the per-object data of script
 * class modules. */
#ifndef ZOR_OBJECT_H
#define ZOR_OBJECT_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* The host forgets the object's data block of the class module (its
 * _putInstanceData is called with a null block); the block's fields are then
 * released and the block freed. Returns 0 (also when the object never had a
 * data block), 63081 when the handle names no class module, 63079 or 63078
 * when the class lacks _getInstanceData or _putInstanceData, or the first
 * error a method or release posted. */
ZOR_API(zorStatus) ZorFreeObjectVars(zorInstance *instance, zorModuleHandle module, void *object);

ZOR_END_DECLS

#endif
