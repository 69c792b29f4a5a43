// Objects of host-registered classes: reference counting through the class's
// reserved _addRef / _decRef methods, creation through _new, and the
// per-object data areas of class modules (_getInstanceData /
// _putInstanceData).
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "zor_object.h"

class zorInstance;
class zorThread;
class zorContext;
class zorErrorSink;
class zorClassTypeSymbol;
struct zorModule;
struct zorProcDescriptor;

// Reserved method codes of a class.
enum : int {
  ZOR_RESERVED_NEW = 0,
  ZOR_RESERVED_ADDREF = 1,
  ZOR_RESERVED_DECREF = 2,
  ZOR_RESERVED_GETDATA = 3,
  ZOR_RESERVED_PUTDATA = 4,
};

// Statuses of the per-object data calls (unsigned 16-bit forms).
inline constexpr zorStatus ZOR_ERR_NO_PUTDATA = (zorStatus)63078;   // class lacks _putInstanceData
inline constexpr zorStatus ZOR_ERR_NO_GETDATA = (zorStatus)63079;   // class lacks _getInstanceData
inline constexpr zorStatus ZOR_ERR_NO_OBJECT = (zorStatus)63080;    // class module run without an object
inline constexpr zorStatus ZOR_ERR_NOT_CLASS_MODULE = (zorStatus)63081;  // object given to a plain module
// A reserved method whose code cannot be reached from here (a script
// procedure, or a DLL entry that cannot be found).
inline constexpr zorStatus ZOR_ERR_METHOD_UNREACHABLE = 5;

// The code address of a declaration: a host function, a DLL entry (loaded
// on first use) or an engine export; null for script procedures and for
// entries that cannot be found. With a cache, a found address is kept there
// and reused.
void *procDescriptorAddress(zorInstance *instance, const zorProcDescriptor *decl,
                            void **cache = nullptr);

// The class entry of a class id (bit 0x8000 of a class word ignored); null
// when the id names no class.
zorClassTypeSymbol *classOfId(zorInstance *instance, uint16_t classId);
// The declaration serving reserved method `code`, searched from the class up
// its base chain; *owner (optional) gets the class that declares it.
const zorProcDescriptor *findReservedMethod(zorClassTypeSymbol *cls, int code,
                                            zorClassTypeSymbol **owner = nullptr);
// Calls reserved method `code` of the class with `argc` 32-bit arguments
// (callee- and caller-cleaned conventions both work). 0 with *result set;
// 1 (*result 0) when the class has no such method; else the status of a
// method that could not be reached, or the error the method posted in the
// context (that error stays pending).
zorStatus callReservedMethod(zorInstance *instance, zorClassTypeSymbol *cls, int code,
                             zorContext *context, const uint32_t *args, unsigned argc,
                             uint32_t *result);

// Reference counting of one object. 0 when the class has no such method or
// the object is null; else as callReservedMethod. `result` (optional) gets
// the method's answer. The sink may be null: errors are returned.
zorStatus callAddRef(zorInstance *instance, uint16_t classId, void *object, zorContext *context,
                     zorErrorSink *sink, uint32_t *result = nullptr);
zorStatus callDecRef(zorInstance *instance, uint16_t classId, void *object, zorContext *context,
                     zorErrorSink *sink, uint32_t *result = nullptr);
// A new object from the class's creator (_new, called with the context);
// *object null and 0 when the class has no creator.
zorStatus callNewObject(zorInstance *instance, uint16_t classId, zorContext *context,
                        void **object);

// Installs the variant layer's object hooks (called once at process start).
void installObjectRefHooks();

// The data area a procedure of the module runs with: a plain module's own
// data area (no object allowed), or the object's block of a class module,
// created, initialised and handed to the host on the object's first call.
// `thread` supplies the context (the instance's when null).
zorStatus getModuleInstanceData(zorThread *thread, void **block, uint8_t **data, zorModule *module,
                                void *object, zorInstance *instance, zorModuleHandle handle);

// ZorFreeObjectVars: zor_object.h.
