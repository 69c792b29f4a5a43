/* The engine's public API: include this one header. */
#ifndef ZOR_H
#define ZOR_H

#include "zor_types.h"

/* Each area of the API has its own header; they are included here once they
 * exist. */
#if __has_include("zor_heap.h")
#include "zor_heap.h"
#endif
#if __has_include("zor_error.h")
#include "zor_error.h"
#endif
#if __has_include("zor_instance.h")
#include "zor_instance.h"
#endif
#if __has_include("zor_string.h")
#include "zor_string.h"
#endif
#if __has_include("zor_variant.h")
#include "zor_variant.h"
#endif
#if __has_include("zor_date.h")
#include "zor_date.h"
#endif
#if __has_include("zor_file.h")
#include "zor_file.h"
#endif
#if __has_include("zor_scope.h")
#include "zor_scope.h"
#endif
#if __has_include("zor_object.h")
#include "zor_object.h"
#endif
#if __has_include("zor_module.h")
#include "zor_module.h"
#endif
#if __has_include("zor_thread.h")
#include "zor_thread.h"
#endif
#if __has_include("zor_callback.h")
#include "zor_callback.h"
#endif
#if __has_include("zor_compile.h")
#include "zor_compile.h"
#endif

#if __has_include("zor_register.h")
#include "zor_register.h"
#endif
#if __has_include("zor_globals.h")
#include "zor_globals.h"
#endif
#if __has_include("zor_format.h")
#include "zor_format.h"
#endif
#if __has_include("zor_input.h")
#include "zor_input.h"
#endif
#if __has_include("zor_array.h")
#include "zor_array.h"
#endif

#endif
