/* Compiling BASIC source into a compiled module file. */
#ifndef ZOR_COMPILE_H
#define ZOR_COMPILE_H

#include "zor_types.h"

ZOR_BEGIN_DECLS

/* Kinds passed to the compile-error callback. */
#define ZOR_COMPILE_WARNING 20
#define ZOR_COMPILE_ERROR 30

/* Class type of a plain module. */
#define ZOR_COMPILE_PLAIN_MODULE 5

/* Compile flags, bit 0: every callback receives the compile's context as an
 * extra first argument (the ...Ex callback forms below; pass them cast to
 * the plain type). */
#define ZOR_COMPILE_CONTEXT_ARG 0x0001

/* Answers of the unknown-function callback that let the call compile as an
 * implicit run of the named script (20 also warns). */
#define ZOR_UNKNOWN_FN_IMPLICIT 10
#define ZOR_UNKNOWN_FN_IMPLICIT_WARN 20

/* Compile-error callback: a nonzero answer stops the compile and becomes its
 * result. The file is "" when none is known. */
typedef int16_t(ZORCALLBACK *zorCompileErrorCallback)(int16_t kind, int16_t number, int32_t line,
                                                      const char *file, const char *text);
typedef int16_t(ZORCALLBACK *zorCompileErrorCallbackEx)(zorContext *context, int16_t kind,
                                                        int16_t number, int32_t line,
                                                        const char *file, const char *text);
/* Asked when a called name is unknown. */
typedef int16_t(ZORCALLBACK *zorUnknownFunctionCallback)(const char *name);
typedef int16_t(ZORCALLBACK *zorUnknownFunctionCallbackEx)(zorContext *context, const char *name);
/* Called once before the parse; registrations made inside it are local to
 * this compile. */
typedef void(ZORCALLBACK *zorRegisterCallback)(void);
typedef void(ZORCALLBACK *zorRegisterCallbackEx)(zorContext *context);

/* Result: 0 when the module compiled without error; otherwise the number of
 * errors reported (warnings are not counted, at most 32767), or the value
 * that abandoned the compile: the callback's nonzero answer, 7 (out of
 * memory), a fatal error's number, the error of opening the source (64 for
 * no name), -2454 for a class type that is neither 5 nor a registered class,
 * -2501 for a compile started from inside a callback of a running compile.
 * Options: "-w0"/"-w1" warning level, "-Z" with A, R, I, S, "-O". */
ZOR_API(int16_t) ZorCompile(zorInstance *instance, const char *source, const char *output,
                            zorCompileErrorCallback onError, zorUnknownFunctionCallback onUnknown,
                            const char *options, zorRegisterCallback onRegister);
ZOR_API(int16_t) ZorCompileEx(zorInstance *instance, const char *source, const char *output,
                              zorCompileErrorCallback onError, zorUnknownFunctionCallback onUnknown,
                              const char *options, zorRegisterCallback onRegister, uint16_t flags);
ZOR_API(int16_t) ZorCompileClass(zorInstance *instance, const char *source, const char *output,
                                 zorCompileErrorCallback onError,
                                 zorUnknownFunctionCallback onUnknown, const char *options,
                                 zorRegisterCallback onRegister, zorDataType classType);
ZOR_API(int16_t) ZorCompileClassEx(zorInstance *instance, const char *source, const char *output,
                                   zorCompileErrorCallback onError,
                                   zorUnknownFunctionCallback onUnknown, const char *options,
                                   zorRegisterCallback onRegister, zorDataType classType,
                                   uint16_t flags);

ZOR_END_DECLS

#endif
