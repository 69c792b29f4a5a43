// The declaration record of a procedure or member: signature and binding of
// a registered, builtin, DLL, class-method or script procedure. It is packed
// because compiled modules carry it byte for byte in their external-procedure
// tables.
#pragma once
#include <stdint.h>
#include "zor_types.h"

// Binding kinds.
#define ZOR_BIND_METHOD 0       // method by number (virtual slot or procedure number)
#define ZOR_BIND_HOST 2         // host function at an address
#define ZOR_BIND_HOST_ALT 3
#define ZOR_BIND_DISPATCH 4     // dispatch member of an OLE object
#define ZOR_BIND_BUILTIN 252
#define ZOR_BIND_ENGINE 253     // entry of the engine's own exports
#define ZOR_BIND_DLL 255

// Calling convention of builtin declarations.
#define ZOR_CONV_BUILTIN 13

#pragma pack(push, 1)
struct zorProcDescriptor {
  zorProcDescriptor *next;   // next declaration of the same name (newest first)
  uint8_t binding[6];        // by binding kind
  zorDataType resultType;
  uint32_t convention;
  uint16_t paramCount;       // hidden object parameter included
  uint16_t flags;
  uint32_t invokeKind;
  uint32_t bindingKind;
  int16_t callNumber;        // -1 until a compile assigns one; builtins: table index
  const char *paramNames;    // NUL-separated, ended by an empty name; or null
  zorDataType classType;     // class datatype of a class method, else 0
  // followed by paramCount datatypes, then for kinds 253 and 255 the
  // library name and, when the ordinal word is 0xFFFF, the entry name
  zorDataType *params() { return (zorDataType *)(this + 1); }
  const zorDataType *params() const { return (const zorDataType *)(this + 1); }
  // The last 16-bit word of the binding data (the slot a compile assigns).
  int16_t bindingSlot() const { return (int16_t)(binding[4] | (binding[5] << 8)); }
  void setBindingSlot(int16_t v) {
    binding[4] = (uint8_t)v;
    binding[5] = (uint8_t)((uint16_t)v >> 8);
  }
};
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorProcDescriptor) == 40, "zorProcDescriptor head is 40 bytes");

// Frees a chain of declarations (each with ZorFreeMem); null is allowed.
void freeProcDescriptorList(zorProcDescriptor *list);
