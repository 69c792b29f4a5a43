/* Registration of constants, variables, record types, DLL and host
 * procedures, application dialog and data types, classes and methods. */
#ifndef ZOR_REGISTER_H
#define ZOR_REGISTER_H

#include "zor_types.h"

#pragma pack(push, 1)
/* One member of ZorRegisterType(Ex). */
typedef struct zorTypeMemberDef {
  char name[41];         /* NUL-terminated, at most 40 characters */
  zorDataType datatype;
  uint16_t offset;       /* read only with ZOR_TYPE_EXPLICIT_OFFSETS */
} zorTypeMemberDef;

/* One control of ZorRegisterAppDialogBox. */
typedef struct zorAppDialogControlDef {
  const char *name;
  zorDataType datatype;
} zorAppDialogControlDef;

/* One data member of ZorRegisterADT. */
typedef struct zorAdtMemberDef {
  const char *name;
  uint16_t unused;
  zorDataType datatype;
  uint16_t offset;
} zorAdtMemberDef;

/* One method of ZorRegisterADT. */
typedef struct zorAdtMethodDef {
  const char *text;            /* procedure text: name, then "\n"-separated parameter names */
  uint16_t flags;              /* ZOR_PROC_* (0x08, 0x10, 0x20 honoured) */
  int16_t paramCount;
  const zorDataType *datatypes; /* result first, then one per parameter */
  uint16_t ordinal;
} zorAdtMethodDef;

/* Parameter of a method definition (bytes 8-23 are not read). */
typedef struct zorParamDef {
  const char *name;
  zorDataType datatype;
  uint8_t reserved[16];
} zorParamDef;

/* DLL binding of a method definition (binding kinds 253 and 255). */
typedef struct zorDllBinding {
  const char *library;
  const char *entry;     /* null or empty: by ordinal (253: the method's name) */
  uint16_t ordinal;
} zorDllBinding;

/* One declaration of a class method or global procedure. */
typedef struct zorMethodDef {
  const char *name;      /* null or empty: the default member */
  const zorParamDef *params;
  uint16_t methodId;
  uint32_t convention;
  uint16_t paramCount;
  uint16_t optionalCount; /* trailing optional parameters */
  uint32_t invokeKind;   /* ZORINVOKE_* */
  uint16_t flags;        /* ZORMETHOD_* and declaration flags */
  zorDataType resultType;
  uint32_t bindingKind;  /* ZORFUNC_* */
  const zorDllBinding *dll;
  void *hostFunction;
  int32_t memberId;      /* DISPID for ZORFUNC_DISPATCH */
} zorMethodDef;
#pragma pack(pop)
ZOR_STATIC_ASSERT(sizeof(zorTypeMemberDef) == 47, "zorTypeMemberDef is 47 bytes");
ZOR_STATIC_ASSERT(sizeof(zorAppDialogControlDef) == 8, "zorAppDialogControlDef is 8 bytes");
ZOR_STATIC_ASSERT(sizeof(zorAdtMemberDef) == 12, "zorAdtMemberDef is 12 bytes");
ZOR_STATIC_ASSERT(sizeof(zorAdtMethodDef) == 14, "zorAdtMethodDef is 14 bytes");
ZOR_STATIC_ASSERT(sizeof(zorParamDef) == 24, "zorParamDef is 24 bytes");
ZOR_STATIC_ASSERT(sizeof(zorDllBinding) == 10, "zorDllBinding is 10 bytes");
ZOR_STATIC_ASSERT(sizeof(zorMethodDef) == 44, "zorMethodDef is 44 bytes");

/* Storage classes of ZorRegisterConst / ZorRegisterVar. */
#define ZOR_STORAGE_GLOBAL 1
#define ZOR_STORAGE_MODULE 2

/* ZorRegisterTypeEx flags. */
#define ZOR_TYPE_EXPLICIT_OFFSETS 0x1
#define ZOR_TYPE_EXPLICIT_SIZE 0x2

/* ZorRegisterDLLProcEx flags; the remaining bits select the convention
 * (0 default, 1, 3, 7, or ZOR_PROC_ENGINE_EXPORT). */
#define ZOR_PROC_FLAG_08 0x0008
#define ZOR_PROC_FLAG_10 0x0010
#define ZOR_PROC_FLAG_20 0x0020
#define ZOR_PROC_FLAG_40 0x0040
#define ZOR_PROC_FLAG_80 0x0080
#define ZOR_PROC_ENGINE_EXPORT 0x0100
#define ZOR_PROC_HOST_ADDRESS 0x0200

/* Method definitions. */
#define ZORINVOKE_FUNC 1
#define ZORINVOKE_PROPGET 2
#define ZORINVOKE_PROPPUT 4
#define ZORINVOKE_PROPPUTREF 8
#define ZORFUNC_VIRTUAL 0
#define ZORFUNC_HOST 2
#define ZORFUNC_DISPATCH 4
#define ZORFUNC_ENGINE 253
#define ZORFUNC_DLL 255
#define ZORMETHOD_DEFAULT 0x0004
#define ZORMETHOD_DYNAMIC 0x0040
#define ZOR_PARAM_PUTVALUE 0x0800
#define ZOR_PARAM_RETVAL 0x1000
#define ZOR_PARAM_OPTIONAL 0x8000

/* Class datatype of ZorRegisterMethod for global procedures, and the class
 * id that names the class being registered. */
#define ZOR_DT_NOT_A_CLASS_VALUE 0xFFFE2008u
#define ZOR_DT_CLASSSELF_ID 0xFFFF

/* Host callbacks of a class (see ZorRegisterClass). */
typedef int (ZORCALLBACK *zorClassMemberCallback)(zorDataType classType, void *hostClass,
                                                  const char *member, zorContext *context);
typedef int (ZORCALLBACK *zorClassVersionCallback)(const char *className, void *hostClass,
                                                   zorDataType classType, uint32_t hostValue,
                                                   zorContext *context);

ZOR_BEGIN_DECLS

ZOR_API(int16_t) ZorRegisterConst(zorInstance *instance, const char *name, zorDataType datatype,
                                  uint16_t storage, const void *value);
ZOR_API(int16_t) ZorRegisterVar(zorInstance *instance, const char *name, zorDataType datatype,
                                uint16_t storage);
ZOR_API(zorDataType) ZorRegisterType(zorInstance *instance, const char *name, uint16_t count,
                                     const zorTypeMemberDef *members);
ZOR_API(zorDataType) ZorRegisterTypeEx(zorInstance *instance, const char *name, uint16_t count,
                                       const zorTypeMemberDef *members, uint32_t size,
                                       uint32_t flags);
ZOR_API(int16_t) ZorSetDefaultVariable(zorInstance *instance, const char *name);
ZOR_API(int16_t) ZorRegisterDLLProc(zorInstance *instance, const char *text, uint16_t count,
                                    const zorDataType *datatypes, const char *library,
                                    uint16_t ordinal);
ZOR_API(int16_t) ZorRegisterDLLProcEx(zorInstance *instance, uint16_t flags, const char *text,
                                      uint16_t count, const zorDataType *datatypes,
                                      const char *library, uint16_t ordinal);
ZOR_API(int16_t) ZorRegisterDLLProcEx2(zorInstance *instance, uint16_t flags, const char *text,
                                       uint16_t count, const zorDataType *datatypes,
                                       const char *library, uint16_t ordinal, const char *alias);
ZOR_API(int16_t) ZorRegisterAppDialogBox(zorInstance *instance, const char *name, uint16_t count,
                                         const zorAppDialogControlDef *controls, uint16_t id);
ZOR_API(zorDataType) ZorRegisterADT(zorInstance *instance, const char *name, uint32_t value,
                                    uint16_t memberCount, const zorAdtMemberDef *members,
                                    uint16_t methodCount, const zorAdtMethodDef *methods,
                                    uint32_t reserved, const char *const *supportList);

ZOR_API(zorDataType) ZorRegisterClass(zorInstance *instance, const char *name, uint32_t hostValue,
                                      void *hostClass, uint16_t baseCount,
                                      const zorDataType *baseTypes, uint16_t methodCount,
                                      const zorMethodDef *methods,
                                      zorClassMemberCallback memberCallback,
                                      zorClassVersionCallback versionCallback, uint16_t flags,
                                      uint16_t *failedIndex, int16_t *methodStatus);
ZOR_API(int16_t) ZorRegisterMethod(zorInstance *instance, zorDataType classType, uint16_t count,
                                   const zorMethodDef *methods, uint16_t *failedIndex);
ZOR_API(zorDataType) ZorGetClass(zorInstance *instance, const char *name);
ZOR_API(zorDataType) ZorGetClassEx(zorInstance *instance, const char *name, uint16_t flags);
ZOR_API(int16_t) ZorGetClassAppl(zorInstance *instance, zorDataType classType, void **hostClass);

ZOR_END_DECLS

#endif
