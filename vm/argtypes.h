// Argument type bytes: how a call passes each argument. Written by the
// compiler into call records and the builtin table, read by the native-call
// marshaller.
#pragma once
#include <stdint.h>

enum : uint8_t {
  ZOR_ARG_INTEGER = 2,        // 4 on the stack, sign-extended low 16 bits natively
  ZOR_ARG_DWORD = 4,          // Long, pointer, context, object or address
  ZOR_ARG_QWORD = 8,
  ZOR_ARG_OWORD = 16,
  ZOR_ARG_VALUE4 = 0x81,
  ZOR_ARG_VARIANT = 0x82,     // 16 bytes by value
  ZOR_ARG_VARIANT_REF = 0x83,
  ZOR_ARG_STRING = 0x84,      // descriptor address; a BSTR under the OLE conventions
  ZOR_ARG_STRING_REF = 0x85,  // descriptor address; BSTR* and copy-back under OLE
  ZOR_ARG_RESULT = 0x86,      // result placeholder: the callee returns a status
  ZOR_ARG_DOUBLE = 0x87,
  ZOR_ARG_SINGLE = 0x88,
  ZOR_ARG_CURRENCY = 0x89,
};
