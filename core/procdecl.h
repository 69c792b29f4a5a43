// Building, sizing and reading declarations (zorProcDescriptor, procdesc.h):
// one per registered, builtin, DLL, class-method and script procedure.
#pragma once
#include <stdint.h>
#include "zor_types.h"
#include "procdesc.h"

// Declaration flags.
#define ZOR_DECL_ADT_RESULT 0x0010     // application-data-type result (instance flag 0x0020)
#define ZOR_DECL_RETVAL 0x0400
#define ZOR_DECL_CLASS_METHOD 0x0800
#define ZOR_DECL_ADT_METHOD 0x1000
#define ZOR_DECL_HIDDEN_OBJECT 0x2000  // first parameter is the object (0x010B)

// Invoke kinds.
#define ZOR_INVOKE_FUNC 1
#define ZOR_INVOKE_PROPGET 2
#define ZOR_INVOKE_PROPPUT 4
#define ZOR_INVOKE_PROPPUTREF 8

// Datatype of the hidden object parameter of class methods.
#define ZOR_DT_HIDDEN_OBJECT_PARAM 0x010Bu

// What a declaration is built from.
struct zorProcDeclSpec {
  uint32_t convention = 0;
  uint16_t paramCount = 0;              // without the hidden object parameter
  uint16_t flags = 0;
  uint32_t invokeKind = ZOR_INVOKE_FUNC;
  zorDataType resultType = 5;
  uint32_t bindingKind = 0;
  const zorDataType *paramTypes = nullptr;  // paramCount datatypes (may be null when 0)
  const char *paramNames = nullptr;     // stored as given: NUL-separated, ended by ""
  const char *library = nullptr;        // kinds 253, 255
  const char *entry = nullptr;          // kinds 253, 255: bound by name when given
  uint16_t ordinal = 0;                 // kinds 253, 255 when no entry name
  void *hostAddress = nullptr;          // kinds 2, 3
  uint16_t number = 0;                  // kinds 0, 1: method id or procedure number
  void *object = nullptr;               // kind 4
  bool isClassMethod = false;           // adds the hidden object parameter
  zorDataType classType = 0;            // class datatype of a class method
};

// Allocates and fills a declaration: on the instance heap when `permanent`,
// else on the running compile's heap (the instance's when none runs). On
// failure *statusOut (when given) gets 7 (out of memory) or 5 (a library name
// longer than its 8-bit length byte can tell) and null is returned.
zorProcDescriptor *buildProcDescriptor(zorInstance *instance, bool permanent,
                                       const zorProcDeclSpec &spec, zorStatus *statusOut);

// Library name (null when none), entry name (only when the ordinal word is
// 0xFFFF, else null) and ordinal word of a DLL or engine-export declaration.
void getProcDescriptorLibrary(const zorProcDescriptor *decl, const char **library,
                              const char **entry, uint16_t *ordinal);

// Bytes of the declaration, tail included: 40 + 4 per parameter, and for
// kinds 253 and 255 the library name with its NUL and, when the ordinal word
// is 0xFFFF, the entry name with its NUL.
uint32_t procDescriptorSize(const zorProcDescriptor *decl);
