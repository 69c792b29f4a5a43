// Error numbers. One signed 16-bit space holds every error of the engine:
// BASIC run-time errors (1..999), engine and API errors (-1104..-1), compile
// and registration errors (-2555..-2000), compiler warnings (-9999..-9000) and
// the script host layer (-20022..-20000, -30000, 20032). A negative number
// and its unsigned 16-bit form are one status; its message is string-table
// entry (uint16_t)number. Numbers marked "no text" have no message.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <windows.h>
#include "zor_types.h"

// The string-table id of a status: its unsigned 16-bit form.
inline constexpr unsigned zorErrorTextId(int number) { return (unsigned)(uint16_t)number; }

// Warnings are reported but not counted as errors.
inline constexpr zorStatus ZOR_WARN_FIRST = -9999;
inline constexpr zorStatus ZOR_WARN_LAST = -9000;

inline constexpr zorStatus ZOR_OK = 0;

// ---- BASIC run-time errors ----
inline constexpr zorStatus ZOR_ERR_ILLEGAL_CALL = 5;          // Invalid procedure call
inline constexpr zorStatus ZOR_ERR_OVERFLOW = 6;
inline constexpr zorStatus ZOR_ERR_OUT_OF_MEMORY = 7;
inline constexpr zorStatus ZOR_ERR_SUBSCRIPT = 9;             // Subscript out of range
inline constexpr zorStatus ZOR_ERR_DUPLICATE_DEFINITION = 10;
inline constexpr zorStatus ZOR_ERR_DIVISION_BY_ZERO = 11;
inline constexpr zorStatus ZOR_ERR_TYPE_MISMATCH = 13;
inline constexpr zorStatus ZOR_ERR_OUT_OF_STRING_SPACE = 14;  // Out of memory
inline constexpr zorStatus ZOR_ERR_NO_RESUME = 19;
inline constexpr zorStatus ZOR_ERR_RESUME_WITHOUT_ERROR = 20;
inline constexpr zorStatus ZOR_ERR_OUT_OF_STACK = 28;
inline constexpr zorStatus ZOR_ERR_DLL_PROC_NOT_FOUND = 35;   // Sub or Function '%.40s' in DLL '%.40s' not found
inline constexpr zorStatus ZOR_ERR_DLL_LOAD = 48;             // Error loading DLL '%.40s'
inline constexpr zorStatus ZOR_ERR_INTERNAL = 51;             // no text: formatting falls back to "resource id: 51 not found"
inline constexpr zorStatus ZOR_ERR_BAD_FILE_NUMBER = 52;      // Bad file name or number
inline constexpr zorStatus ZOR_ERR_FILE_NOT_FOUND = 53;       // File '%.40s' not found
inline constexpr zorStatus ZOR_ERR_BAD_FILE_MODE = 54;
inline constexpr zorStatus ZOR_ERR_FILE_ALREADY_OPEN = 55;
inline constexpr zorStatus ZOR_ERR_FILE_EXISTS = 58;
inline constexpr zorStatus ZOR_ERR_BAD_RECORD_LENGTH = 59;
inline constexpr zorStatus ZOR_ERR_DISK_FULL = 61;
inline constexpr zorStatus ZOR_ERR_INPUT_PAST_END = 62;
inline constexpr zorStatus ZOR_ERR_BAD_RECORD_NUMBER = 63;
inline constexpr zorStatus ZOR_ERR_BAD_FILE_NAME = 64;
inline constexpr zorStatus ZOR_ERR_TOO_MANY_FILES = 67;
inline constexpr zorStatus ZOR_ERR_DEVICE_UNAVAILABLE = 68;
inline constexpr zorStatus ZOR_ERR_PERMISSION_DENIED = 70;
inline constexpr zorStatus ZOR_ERR_DISK_NOT_READY = 71;
inline constexpr zorStatus ZOR_ERR_RENAME_ACROSS_DRIVES = 74;
inline constexpr zorStatus ZOR_ERR_PATH_FILE_ACCESS = 75;
inline constexpr zorStatus ZOR_ERR_PATH_NOT_FOUND = 76;
inline constexpr zorStatus ZOR_ERR_OBJECT_NOT_SET = 91;       // Object has not been assigned a value
inline constexpr zorStatus ZOR_ERR_INVALID_PATTERN = 93;
inline constexpr zorStatus ZOR_ERR_INVALID_USE_OF_NULL = 94;
inline constexpr zorStatus ZOR_ERR_COMMAND_FAILED = 102;
inline constexpr zorStatus ZOR_ERR_CONTROL_NOT_FOUND = 140;
inline constexpr zorStatus ZOR_ERR_CONTROL_STATEMENT = 141;   // Statement is not available for this control
inline constexpr zorStatus ZOR_ERR_FOCUS_HIDDEN = 144;
inline constexpr zorStatus ZOR_ERR_DIALOG_FOCUS_CHANGING = 161;
inline constexpr zorStatus ZOR_ERR_NO_ACTIVE_DIALOG = 163;
inline constexpr zorStatus ZOR_ERR_TOO_MANY_DIALOGS = 170;
inline constexpr zorStatus ZOR_ERR_MISSING_PICTURE = 171;
inline constexpr zorStatus ZOR_ERR_OBJ_BAD_CLASS = 300;       // Object creation failed - bad object class
inline constexpr zorStatus ZOR_ERR_OBJ_NO_MEMORY = 301;
inline constexpr zorStatus ZOR_ERR_OBJ_MONIKER_SYNTAX = 302;
inline constexpr zorStatus ZOR_ERR_OBJ_NO_OBJECT = 303;
inline constexpr zorStatus ZOR_ERR_OBJ_ACCESS_DENIED = 304;
inline constexpr zorStatus ZOR_ERR_OBJ_FILE_NOT_FOUND = 305;
inline constexpr zorStatus ZOR_ERR_OBJ_TOO_MANY_FILES = 306;
inline constexpr zorStatus ZOR_ERR_OBJ_SHARING = 307;
inline constexpr zorStatus ZOR_ERR_OBJ_SHARE_REQUIRED = 308;
inline constexpr zorStatus ZOR_ERR_OBJ_NO_AUTOMATION = 309;
inline constexpr zorStatus ZOR_ERR_OBJECT_REQUIRED = 424;
inline constexpr zorStatus ZOR_ERR_OBJECT_CREATION = 429;
inline constexpr zorStatus ZOR_ERR_NO_SUCH_MEMBER = 438;      // No such property or method
inline constexpr zorStatus ZOR_ERR_ARG_TYPE_MISMATCH = 439;
inline constexpr zorStatus ZOR_ERR_OBJECT_ERROR = 440;
inline constexpr zorStatus ZOR_ERR_OBJECT_CONVERT = 441;
inline constexpr zorStatus ZOR_ERR_INPUT_BUFFER_64K = 901;
inline constexpr zorStatus ZOR_ERR_OS_ERROR = 902;
inline constexpr zorStatus ZOR_ERR_EXTERNAL_NOT_FOUND = 903;
inline constexpr zorStatus ZOR_ERR_GLOBAL_MISMATCH = 904;     // Global variable '%.20s' type mismatch
inline constexpr zorStatus ZOR_ERR_USER_TYPE_MISMATCH = 905;  // User-defined type '%.20s' mismatch
inline constexpr zorStatus ZOR_ERR_EXTERNAL_INTERFACE = 906;
inline constexpr zorStatus ZOR_ERR_NEED_PUSHBUTTON = 907;
inline constexpr zorStatus ZOR_ERR_NO_MAIN = 908;
inline constexpr zorStatus ZOR_ERR_DIALOG_NOT_DECLARED = 910;
inline constexpr zorStatus ZOR_ERR_NOT_ON_THIS_OS = 911;
inline constexpr zorStatus ZOR_ERR_NO_ODBC = 912;
inline constexpr zorStatus ZOR_ERR_ODBC = 913;

// ---- Engine and API errors; interpreter result codes ----
inline constexpr zorStatus ZOR_ERR_FILE_OPEN = -1;                // The file could not be opened
inline constexpr zorStatus ZOR_ERR_UNTRAPPED = -1003;             // no text: a run ended by an untrapped error
inline constexpr zorStatus ZOR_ERR_HALT = -1004;                  // no text
inline constexpr zorStatus ZOR_ERR_STOPPED = -1005;               // no text: a stop (halt) request ended the run
inline constexpr zorStatus ZOR_ERR_FP_UNDERFLOW = -1009;          // Floating point underflow
inline constexpr zorStatus ZOR_ERR_FP_ERROR = -1010;              // Floating point error
inline constexpr zorStatus ZOR_ERR_FILE_SYSTEM = -1012;           // File error in Corvane Basic file system
inline constexpr zorStatus ZOR_ERR_BAD_MODULE_FILE = -1013;       // File was compiled using a previous version ...
inline constexpr zorStatus ZOR_ERR_TOO_MANY_MODULES = -1015;      // Too many scripts loaded
inline constexpr zorStatus ZOR_ERR_BAD_MODULE = -1016;            // Cannot find script by name
inline constexpr zorStatus ZOR_ERR_PROC_NOT_FOUND = -1017;        // Procedure not found
inline constexpr zorStatus ZOR_ERR_MODULE_BUSY = -1018;           // Cannot unload script while a procedure is running
inline constexpr zorStatus ZOR_ERR_BAD_THREAD = -1020;            // no text: null or foreign thread pointer
inline constexpr zorStatus ZOR_ERR_THREAD_BUSY = -1022;           // no text: the thread is not idle
inline constexpr zorStatus ZOR_ERR_THREAD_IDLE = -1028;           // no text: no error information on an idle thread
inline constexpr zorStatus ZOR_ERR_GLOBAL_TYPE = -1043;           // no text
inline constexpr zorStatus ZOR_ERR_NAME_NOT_FOUND = -1045;        // no text
inline constexpr zorStatus ZOR_ERR_VARINFO_SIZE = -1046;          // no text: record size not 146
inline constexpr zorStatus ZOR_ERR_PROCINFO_SIZE = -1047;         // no text: record size not 53
inline constexpr zorStatus ZOR_ERR_FRAMEINFO_SIZE = -1048;        // no text: record size not 98
inline constexpr zorStatus ZOR_ERR_MODULE_NOT_LOADED = -1053;     // no text
inline constexpr zorStatus ZOR_ERR_MODULEINFO_SIZE = -1054;       // no text: record size not 47
inline constexpr zorStatus ZOR_ERR_BAD_FLAGS = -1055;             // no text
inline constexpr zorStatus ZOR_ERR_BAD_FRAME_LEVEL = -1056;       // no text
inline constexpr zorStatus ZOR_ERR_MODULE_DATA_NOT_SET = -1057;   // no text
inline constexpr zorStatus ZOR_ERR_BAD_COUNT = -1070;             // no text
inline constexpr zorStatus ZOR_ERR_FILESYSTEM_SIZE = -1071;       // no text: hook table size refused
inline constexpr zorStatus ZOR_ERR_ENUM_END = -1072;              // no text: enumeration past its last entry
inline constexpr zorStatus ZOR_ERR_TYPE_FIELDS_SIZE = -1073;      // no text
inline constexpr zorStatus ZOR_ERR_TYPEINFO_SIZE = -1074;         // no text: record size not 53
inline constexpr zorStatus ZOR_ERR_TYPE_NOT_IN_SCRIPT = -1075;    // The specified type is not in the script
inline constexpr zorStatus ZOR_ERR_ARRAYINFO_SIZE = -1076;        // no text: record size not 10
inline constexpr zorStatus ZOR_ERR_SUSPEND_REQUEST = -1082;       // no text: interpreter unwound for a suspend request
inline constexpr zorStatus ZOR_ERR_SUSPENDED = -1083;             // no text
inline constexpr zorStatus ZOR_ERR_RESUME_NEXT_PAST_END = -1084;  // no text
inline constexpr zorStatus ZOR_ERR_BUFFER_TOO_SMALL = -1090;      // no text
inline constexpr zorStatus ZOR_ERR_ASSERTION = -1098;             // Assertion failure
inline constexpr zorStatus ZOR_ERR_CANNOT_LOAD = -1099;           // Cannot load script
inline constexpr zorStatus ZOR_ERR_BREAKPOINT = -1100;            // no text: a breakpoint was reached
inline constexpr zorStatus ZOR_ERR_NO_SUCH_BREAKPOINT = -1101;
inline constexpr zorStatus ZOR_ERR_BREAKPOINT_LINE = -1102;       // Cannot set breakpoint on this line
inline constexpr zorStatus ZOR_ERR_BREAKPOINT_UNUSED = -1103;     // Unused breakpoint table entry
inline constexpr zorStatus ZOR_ERR_THREAD_RUNS = -1104;           // no text: an engine thread still runs

// ---- Compile, registration and host-API errors ----
inline constexpr zorStatus ZOR_ERR_NAME_POOL_PARAMS = -2164;      // no text
inline constexpr zorStatus ZOR_ERR_NAME_POOL_ADD = -2165;         // no text
inline constexpr zorStatus ZOR_ERR_NAME_POOL_FREE = -2166;        // no text
inline constexpr zorStatus ZOR_ERR_COMPILE_NOT_SUPPORTED = -2451; // no text: context query a compile cannot answer
inline constexpr zorStatus ZOR_ERR_BAD_CLASS_TYPE = -2454;        // no text: compile class type neither 5 nor a class
inline constexpr zorStatus ZOR_ERR_COMPILE_ACTIVE = -2501;        // no text: refused while a compile runs
inline constexpr zorStatus ZOR_ERR_NOT_AN_OBJECT = -2505;         // no text: not an object of a registered class
inline constexpr zorStatus ZOR_ERR_FLAGS_NONZERO_USE_EX = -2555;  // Flags is non zero, user Ex version of Zor API call
inline constexpr zorStatus ZOR_ERR_RETVAL_RESULT_TYPE = -2554;  // Functions with RETVAL parameters must return Integers or ...
inline constexpr zorStatus ZOR_ERR_RETVAL_TWICE = -2553;  // Only one parameter can be a RETVAL parameter
inline constexpr zorStatus ZOR_ERR_LOCKPARAM_CMD = -2552;  // An undefined value was passed for the cmd parameter to Zo...
inline constexpr zorStatus ZOR_ERR_APP_LACKS_FUNCTION = -2551;  // The application does not support a function used to compi...
inline constexpr zorStatus ZOR_ERR_NONCLASS_DEFAULT_MEMBER = -2550;  // Default members are not allowed in ZorRegisterMethod when...
inline constexpr zorStatus ZOR_ERR_NONCLASS_VIRTUAL = -2549;  // ZORFUNC_VIRTUAL is not allowed in ZorRegisterMethod when ...
inline constexpr zorStatus ZOR_ERR_NONCLASS_INVOKE_FUNC = -2548;  // ZORINVOKE_FUNC must be used in ZorRegisterMethod when the...
inline constexpr zorStatus ZOR_ERR_NONCLASS_CLASSSELF = -2547;  // ZOR_DT_CLASSSELF is not allowed in ZorRegisterMethod when...
inline constexpr zorStatus ZOR_ERR_NONCLASS_RESERVED_METHOD = -2546;  // Reserved methods are not allowed in ZorRegisterMethod whe...
inline constexpr zorStatus ZOR_ERR_OP_NOT_SUPPORTED_TYPE = -2545;  // Operation not supported for this datatype
inline constexpr zorStatus ZOR_ERR_OP_NOT_SUPPORTED_TYPES = -2544;  // Operation not supported for these datatypes
inline constexpr zorStatus ZOR_ERR_SET_NOT_SUPPORTED = -2543;  // Set is not supported for this class
inline constexpr zorStatus ZOR_ERR_SUSPEND_STACK_EMPTY = -2542;  // Attempt to pop suspend stack without corresponding push
inline constexpr zorStatus ZOR_ERR_LOWER_PRIORITY = -2541;  // This error code was not stored in the context because a p...
inline constexpr zorStatus ZOR_ERR_CONTEXT_READ_ONLY = -2540;  // This ZOR context is read only
inline constexpr zorStatus ZOR_ERR_OPTIONAL_NOT_VARIANT = -2539;  // Only variant parameters may be optional
inline constexpr zorStatus ZOR_ERR_OBJECT_OUT_NOT_SIMPLE = -2537;  // object output parameters must be simple variables
inline constexpr zorStatus ZOR_ERR_DIALOG_FUNC_OTHER_MODULE = -2536;  // dialog function '%.40s' must be in same module as dialog
inline constexpr zorStatus ZOR_ERR_DLGEND = -2534;  // Dialog box ended due to DLGEND statement
inline constexpr zorStatus ZOR_ERR_PROPERTY_SET_NOT_VOID = -2533;  // Property set and property putref methods must have a retu...
inline constexpr zorStatus ZOR_ERR_OPTION_COMPARE_CONFLICT = -2532;  // Function '%.40s' not compatible with current OPTION COMPA...
inline constexpr zorStatus ZOR_ERR_DLL_OPTIONAL_PARAMS = -2531;  // Optional parameters specified on memid %d are not support...
inline constexpr zorStatus ZOR_ERR_BAD_ENUM_TYPE = -2530;  // Bad enum type, memid: %ld
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_VARKIND = -2529;  // Unsupported "varkind": %d
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_PARAM_TYPE = -2528;  // Parameter %d has an unsupported type
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_FUNCKIND = -2527;  // Unsupported "funckind": %d
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_INVKIND = -2526;  // Unsupported "invkind": %d
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_RETURN_TYPE = -2525;  // Memid %ld has an unsupported return type
inline constexpr zorStatus ZOR_ERR_MEMID_TOO_MANY_PARAMS = -2524;  // Function whose memid is %ld has too many parameters
inline constexpr zorStatus ZOR_ERR_BAD_CALLING_CONVENTION = -2523;  // Bad calling convention %d
inline constexpr zorStatus ZOR_ERR_UNSUPPORTED_TKIND = -2522;  // %s does not support TKIND %d found in ITypeInfo %s
inline constexpr zorStatus ZOR_ERR_INVALID_ITYPEINFO = -2521;  // Invalid ITypeInfo
inline constexpr zorStatus ZOR_ERR_TARGET_CONVENTION_UNSUPPORTED = -2520;  // This platform does not support one of the target calling ...
inline constexpr zorStatus ZOR_ERR_INTERNAL_CONVENTION_REMAP = -2519;  // Internal calling conventions can not be remapped
inline constexpr zorStatus ZOR_ERR_PARAM_NOT_OPTIONAL = -2518;  // Parameter '%.40s' is not optional
inline constexpr zorStatus ZOR_ERR_NO_NAMED_PARAMS = -2517;  // This procedure has no named parameters
inline constexpr zorStatus ZOR_ERR_MIXED_NAMED_PARAMS = -2516;  // Some parameters are named and some aren't
inline constexpr zorStatus ZOR_ERR_PARAM_ALREADY_HAS_VALUE = -2515;  // Parameter '%.40s' already has value
inline constexpr zorStatus ZOR_ERR_NO_SUCH_PARAM = -2514;  // Procedure does not have parameter '%.40s'
inline constexpr zorStatus ZOR_ERR_NAMED_BEFORE_UNNAMED = -2513;  // Named parameters specified before unnamed parameters
inline constexpr zorStatus ZOR_ERR_CSTRINGS_TOO_DEEP = -2512;  // CSTRINGS nested too deeply
inline constexpr zorStatus ZOR_ERR_WITH_SYNTAX = -2511;  // WITH syntax error
inline constexpr zorStatus ZOR_ERR_CSTRINGS_RESTORE_NO_SAVE = -2510;  // CSTRINGS RESTORE without save
inline constexpr zorStatus ZOR_ERR_VARIANT_NOT_OLE_CLASS = -2509;  // A variant contained an object of class '%.40s', which is ...
inline constexpr zorStatus ZOR_ERR_TOO_MANY_PARAMS = -2507;  // Too many parameters
inline constexpr zorStatus ZOR_ERR_BAD_PARAM_TYPE = -2504;  // Bad parameter type
inline constexpr zorStatus ZOR_ERR_VARIANT_PARAM_BYVAL = -2503;  // Variant parameters must be passed by reference
inline constexpr zorStatus ZOR_ERR_INVALID_DROPLISTBOX = -2500;  // Invalid DROPLISTBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_PICTURE = -2499;  // Invalid PICTURE control
inline constexpr zorStatus ZOR_ERR_DIALOG_FUNC_UNDEFINED = -2498;  // Dialog function '%.40s' undefined
inline constexpr zorStatus ZOR_ERR_QNAN_OVERFLOW = -2496;  // Overflow due to quiet not a number (QNAN)
inline constexpr zorStatus ZOR_ERR_OBJECT_PTR_BYREF = -2494;  // Object pointers may not be passed by reference
inline constexpr zorStatus ZOR_ERR_HOST_ERROR = -2492;  // Error generated by host application
inline constexpr zorStatus ZOR_ERR_NEW_OBJECT_FAILED = -2487;  // Creation of new object failed
inline constexpr zorStatus ZOR_ERR_NO_DEFAULT_MEMBER = -2486;  // Class '%.40s' does not have a suitable default member
inline constexpr zorStatus ZOR_ERR_NOT_A_MEMBER = -2478;  // %.25s is not a member of the class '%.25s'
inline constexpr zorStatus ZOR_ERR_INVALID_LONG_EXPRESSION = -2475;  // Invalid long expression
inline constexpr zorStatus ZOR_ERR_EXPECTED_VARIABLE = -2473;  // Expected variable
inline constexpr zorStatus ZOR_ERR_PUT_TYPE_NOT_IMPLEMENTED = -2472;  // Type not yet implemented for PUT
inline constexpr zorStatus ZOR_ERR_INVALID_USE_OBJECT = -2470;  // Invalid use of object
inline constexpr zorStatus ZOR_ERR_LSET_WITH_STRINGS = -2469;  // LSET with a type containing a variant or variable-length ...
inline constexpr zorStatus ZOR_ERR_PARAM_SET = -2468;  // Parameters may not be SET
inline constexpr zorStatus ZOR_ERR_INVALID_OBJECT_ASSIGNMENT = -2467;  // Invalid object assignment
inline constexpr zorStatus ZOR_ERR_NOT_A_CLASS = -2465;  // '%.40s' is not a class
inline constexpr zorStatus ZOR_ERR_NO_NEW_OPERATOR = -2464;  // This class does not support the NEW operator
inline constexpr zorStatus ZOR_ERR_NO_TYPEOF = -2462;  // This class does not support TYPEOF
inline constexpr zorStatus ZOR_ERR_TYPEOF_NON_OBJECT = -2461;  // Cannot use TYPEOF on non-object
inline constexpr zorStatus ZOR_ERR_ME_READ_ONLY = -2460;  // The variable 'ME' cannot be written
inline constexpr zorStatus ZOR_ERR_INVALID_OBJECT_REFERENCE = -2459;  // Invalid object reference
inline constexpr zorStatus ZOR_ERR_INVALID_USE_ARRAY_VARIABLE = -2453;  // Invalid use of array variable in expression
inline constexpr zorStatus ZOR_ERR_OLD_CLASS_VERSION = -2449;  // Script contains an old, incompatible version of a class
inline constexpr zorStatus ZOR_ERR_DLL_NAME_TOO_LONG = -2441;  // The DLL library name or entry name was too long
inline constexpr zorStatus ZOR_ERR_NON_CLASS_TYPE = -2438;  // The specifed datatype is a non-class type
inline constexpr zorStatus ZOR_ERR_ASSIGN_TO_FUNCTION = -2435;  // Cannot assign value to function '%.40s'
inline constexpr zorStatus ZOR_ERR_TOO_MANY_QUALIFICATIONS = -2434;  // Too many qualifications
inline constexpr zorStatus ZOR_ERR_ERROR_ALREADY_REPORTED = -2433;  // Error already reported
inline constexpr zorStatus ZOR_ERR_INVALID_DEFAULT_TYPE = -2432;  // Invalid default data type
inline constexpr zorStatus ZOR_ERR_CANNOT_CONVERT = -2431;  // Cannot convert from %.25s to %.25s
inline constexpr zorStatus ZOR_ERR_INVALID_ARGUMENTS = -2430;  // Invalid arguments to '%.40s'
inline constexpr zorStatus ZOR_ERR_DUPLICATE_OPTION_STATEMENT = -2427;  // Duplicate OPTION statement
inline constexpr zorStatus ZOR_ERR_OPTION_SYNTAX_ERROR = -2426;  // OPTION syntax error
inline constexpr zorStatus ZOR_ERR_CONST_SYNTAX_ERROR = -2424;  // CONST syntax error
inline constexpr zorStatus ZOR_ERR_FOR_INDEX_REUSED = -2423;  // FOR index variable is reused
inline constexpr zorStatus ZOR_ERR_UNKNOWN_ARRAY_FUNCTION = -2422;  // Unknown array or function '%.40s'
inline constexpr zorStatus ZOR_ERR_OPEN_NEEDS_FOR = -2421;  // OPEN statement requires FOR clause
inline constexpr zorStatus ZOR_ERR_ANY_NOT_ALLOWED = -2420;  // ANY only allowed for non-array, DLL parameters (%.40s)
inline constexpr zorStatus ZOR_ERR_BYVAL_NOT_ALLOWED = -2419;  // BYVAL not allowed for parameter %d in %.25s (%.25s)
inline constexpr zorStatus ZOR_ERR_BUILTIN_SUFFIX = -2418;  // Return type suffix not allowed for builtin %.40s
inline constexpr zorStatus ZOR_ERR_VAR_STORAGE_32K = -2417;  // Variable storage exceeded 32k bytes
inline constexpr zorStatus ZOR_ERR_INVALID_RESUME_LABEL = -2415;  // Invalid numeric label for RESUME
inline constexpr zorStatus ZOR_ERR_NEXT_MISMATCH = -2414;  // NEXT %.25s does not match FOR %.25s
inline constexpr zorStatus ZOR_ERR_FOR_NEXT_BLOCK = -2413;  // FOR and NEXT statments must be in same block
inline constexpr zorStatus ZOR_ERR_FOR_WITHOUT_NEXT = -2412;  // FOR %.40s is missing NEXT statement
inline constexpr zorStatus ZOR_ERR_ASSIGN_TO_CONSTANT = -2411;  // Assignment to a constant is invalid
inline constexpr zorStatus ZOR_ERR_INVALID_REDEFINITION = -2408;  // Invalid redefinition of '%.40s'
inline constexpr zorStatus ZOR_ERR_RECURSIVE_TYPE = -2407;  // Recursive TYPE definition is not allowed
inline constexpr zorStatus ZOR_ERR_FIXED_STRING_TOO_SHORT = -2406;  // Fixed string length is too short
inline constexpr zorStatus ZOR_ERR_ELEMENT_NOT_DEFINED = -2405;  // Element not defined
inline constexpr zorStatus ZOR_ERR_LEN_NEEDS_VARIABLE = -2404;  // Variable required in LEN function
inline constexpr zorStatus ZOR_ERR_DEFTYPE_EXPECTS_LETTERS = -2403;  // DEFtype expects letters ('%.40s')
inline constexpr zorStatus ZOR_ERR_DUPLICATE_DEFTYPE_STATEMENT = -2402;  // Duplicate DEFtype statement
inline constexpr zorStatus ZOR_ERR_DEFTYPE_RANGE_ORDER = -2401;  // DEFtype range must be in order
inline constexpr zorStatus ZOR_ERR_DEFTYPE_SYNTAX_ERROR = -2400;  // DEFtype syntax error
inline constexpr zorStatus ZOR_ERR_CONST_TYPE_MISMATCH = -2395;  // Value incompatible with constant %.40s type
inline constexpr zorStatus ZOR_ERR_NOT_CONSTANT = -2394;  // Value for '%.40s' is not constant
inline constexpr zorStatus ZOR_ERR_SYNTAX = -2393;  // Syntax error
inline constexpr zorStatus ZOR_ERR_LITERAL_STRING_TOO_LONG = -2392;  // Literal string is too long
inline constexpr zorStatus ZOR_ERR_INVALID_PARAM_TYPE = -2391;  // Parameter %d of %.25s %.25s is of invalid type
inline constexpr zorStatus ZOR_ERR_INVALID_PROCEDURE_DEFINITION = -2390;  // Invalid procedure definition
inline constexpr zorStatus ZOR_ERR_INPUT_SYNTAX_ERROR = -2389;  // INPUT syntax error
inline constexpr zorStatus ZOR_ERR_WRITE_SYNTAX_ERROR = -2388;  // WRITE syntax error
inline constexpr zorStatus ZOR_ERR_WRITE_TYPE_MISMATCH = -2387;  // WRITE type mismatch
inline constexpr zorStatus ZOR_ERR_INVALID_SYSTEM_DIALOG_CALL = -2386;  // Invalid system dialog call
inline constexpr zorStatus ZOR_ERR_OPEN_SYNTAX_ERROR = -2385;  // OPEN syntax error
inline constexpr zorStatus ZOR_ERR_INVALID_FOR_VARIABLE = -2384;  // '%.40s' is not valid as a FOR variable
inline constexpr zorStatus ZOR_ERR_EXPECTED_PAREN_OR_COMMA = -2383;  // Expected:  ')' or ','
inline constexpr zorStatus ZOR_ERR_FIXED_STRING_TOO_LONG = -2382;  // Fixed string length is too long
inline constexpr zorStatus ZOR_ERR_INPUT_TYPE_MISMATCH = -2381;  // INPUT type mismatch
inline constexpr zorStatus ZOR_ERR_PRINT_TYPE_MISMATCH = -2380;  // PRINT type mismatch
inline constexpr zorStatus ZOR_ERR_MISSING_QUOTE = -2377;  // Missing double quote at end of string:  ''%.40s
inline constexpr zorStatus ZOR_ERR_MISSING_SUBSCRIPTS = -2375;  // Missing or incorrect subscripts for array '%.40s'
inline constexpr zorStatus ZOR_ERR_ARRAY_BYVAL = -2374;  // Array cannot be passed by value: '%.40s'
inline constexpr zorStatus ZOR_ERR_ARRAY_TYPE_CHANGE = -2373;  // Type of array '%.40s' cannot be changed
inline constexpr zorStatus ZOR_ERR_ARRAY_NOT_DYNAMIC = -2372;  // Array '%.40s' is not dynamic
inline constexpr zorStatus ZOR_ERR_INVALID_REDIM_STATEMENT = -2371;  // Invalid REDIM statement
inline constexpr zorStatus ZOR_ERR_INVALID_ERASE_STATEMENT = -2370;  // Invalid ERASE statement
inline constexpr zorStatus ZOR_ERR_ARRAY_NOT_SUPPORTED = -2369;  // Invalid definition of '%.40s', arrays not supported for t...
inline constexpr zorStatus ZOR_ERR_ARRAY_TOO_LARGE = -2368;  // Size of array (%.40s) is too large
inline constexpr zorStatus ZOR_ERR_TOO_MANY_DIMENSIONS = -2367;  // Too many dimensions specified for array '%.40s'
inline constexpr zorStatus ZOR_ERR_NOT_AN_ARRAY = -2366;  // Variable (%.40s) is not an array
inline constexpr zorStatus ZOR_ERR_WRONG_SUBSCRIPT_COUNT = -2365;  // Incorrect number of subscripts for array '%.40s'
inline constexpr zorStatus ZOR_ERR_LOWER_ABOVE_UPPER = -2364;  // Lower bound greater than upper bound
inline constexpr zorStatus ZOR_ERR_SUBSCRIPT_RANGE = -2363;  // Array subscript must be between -32,768 and 32,767
inline constexpr zorStatus ZOR_ERR_OPTION_BASE_VALUE = -2362;  // OPTION BASE must be 0 or 1
inline constexpr zorStatus ZOR_ERR_OPTION_BASE_LATE = -2361;  // OPTION BASE must be before any array definition
inline constexpr zorStatus ZOR_ERR_TYPE_VAR_IN_EXPR = -2360;  // Invalid use of TYPE variable in expression
inline constexpr zorStatus ZOR_ERR_RESERVED_WORD = -2350;  // Invalid use of reserved word '%.40s'
inline constexpr zorStatus ZOR_ERR_DECLARED_NOT_DEFINED = -2349;  // %.15s '%.30s' is declared but never defined
inline constexpr zorStatus ZOR_ERR_INVALID_SUB_MAIN = -2348;  // Invalid definition for 'SUB MAIN'
inline constexpr zorStatus ZOR_ERR_BYVAL_NOT_EXTERNAL = -2347;  // BYVAL is only supported in external functions (argument '...
inline constexpr zorStatus ZOR_ERR_HEADER_MISMATCH = -2346;  // %.40s SUB/FUNCTION does not match header
inline constexpr zorStatus ZOR_ERR_DIFFERS_FROM_DECLARATION = -2345;  // '%.40s' differs from its declaration
inline constexpr zorStatus ZOR_ERR_PROC_REDEFINITION = -2344;  // Redefinition of procedure '%.40s'
inline constexpr zorStatus ZOR_ERR_DECLARE_AFTER_DEFINITION = -2343;  // Cannot use DECLARE after definition
inline constexpr zorStatus ZOR_ERR_NOT_OF_TYPE = -2342;  // '%.35s' is not of type %.35s
inline constexpr zorStatus ZOR_ERR_NAME_CONFLICT = -2340;  // The %.15s '%.45s' conflicts with %.15s by the same name
inline constexpr zorStatus ZOR_ERR_SUB_HAS_NO_TYPE = -2337;  // Subroutines have no type
inline constexpr zorStatus ZOR_ERR_INVALID_RETURN_TYPE = -2336;  // Invalid return type for function '%.40s'
inline constexpr zorStatus ZOR_ERR_PARAM_TYPE_MISMATCH = -2335;  // Type mismatch, parameter %d in %.25s '%.25s'
inline constexpr zorStatus ZOR_ERR_CANNOT_PASS_BYVAL = -2334;  // Cannot pass by value
inline constexpr zorStatus ZOR_ERR_TOO_FEW_ARGS = -2331;  // Too few arguments to %.30s '%.30s'
inline constexpr zorStatus ZOR_ERR_TOO_MANY_ARGS = -2330;  // Too many arguments to %.30s '%.30s'
inline constexpr zorStatus ZOR_ERR_EXIT_FOR_WITHOUT_FOR = -2323;  // EXIT FOR without FOR
inline constexpr zorStatus ZOR_ERR_INPUTBOX_SYNTAX_ERROR = -2322;  // INPUTBOX syntax error
inline constexpr zorStatus ZOR_ERR_MSGBOX_SYNTAX_ERROR = -2321;  // MSGBOX syntax error
inline constexpr zorStatus ZOR_ERR_STRINGS_SYNTAX = -2320;  // STRING$ syntax error
inline constexpr zorStatus ZOR_ERR_RND_SYNTAX_ERROR = -2319;  // RND syntax error
inline constexpr zorStatus ZOR_ERR_SHELL_SYNTAX_ERROR = -2318;  // SHELL syntax error
inline constexpr zorStatus ZOR_ERR_INSTR_SYNTAX_ERROR = -2317;  // INSTR syntax error
inline constexpr zorStatus ZOR_ERR_MIDS_SYNTAX = -2316;  // MID$ syntax error
inline constexpr zorStatus ZOR_ERR_ENVIRONS_SYNTAX = -2315;  // ENVIRON$ syntax error
inline constexpr zorStatus ZOR_ERR_EXIT_DO_WITHOUT_DO = -2314;  // EXIT DO without DO
inline constexpr zorStatus ZOR_ERR_BAD_SELECT_CASE_EXPRESSION = -2313;  // Bad SELECT CASE expression
inline constexpr zorStatus ZOR_ERR_MISSING_END_SELECT = -2312;  // Missing END SELECT
inline constexpr zorStatus ZOR_ERR_SELECT_SYNTAX_ERROR = -2311;  // SELECT syntax error
inline constexpr zorStatus ZOR_ERR_MISSING_END_IF = -2310;  // Missing END IF
inline constexpr zorStatus ZOR_ERR_ELSEIF_SYNTAX_ERROR = -2309;  // ELSEIF syntax error
inline constexpr zorStatus ZOR_ERR_IF_SYNTAX_ERROR = -2308;  // IF syntax error
inline constexpr zorStatus ZOR_ERR_LOOP_WITHOUT_DO = -2307;  // LOOP without DO
inline constexpr zorStatus ZOR_ERR_MISSING_END_TYPE = -2306;  // Missing END TYPE
inline constexpr zorStatus ZOR_ERR_PROCEDURE_TOO_LARGE = -2305;  // Procedure is too large
inline constexpr zorStatus ZOR_ERR_UNEXPECTED_END_FILE = -2304;  // Unexpected end of file
inline constexpr zorStatus ZOR_ERR_INVALID_STRING_EXPRESSION = -2303;  // Invalid string expression
inline constexpr zorStatus ZOR_ERR_INVALID_CONDITIONAL_EXPRESSION = -2302;  // Invalid conditional expression
inline constexpr zorStatus ZOR_ERR_INVALID_INTEGER_EXPRESSION = -2301;  // Invalid integer expression
inline constexpr zorStatus ZOR_ERR_CALL_SYNTAX_ERROR = -2300;  // CALL syntax error
inline constexpr zorStatus ZOR_ERR_LET_SYNTAX_ERROR = -2299;  // LET syntax error
inline constexpr zorStatus ZOR_ERR_ELSEIF_WITHOUT_IF = -2298;  // ELSEIF without IF
inline constexpr zorStatus ZOR_ERR_ELSE_WITHOUT_IF = -2297;  // ELSE without IF
inline constexpr zorStatus ZOR_ERR_END_IF_WITHOUT_IF = -2296;  // END IF without IF
inline constexpr zorStatus ZOR_ERR_NEXT_WITHOUT_FOR = -2295;  // NEXT without FOR
inline constexpr zorStatus ZOR_ERR_WEND_WITHOUT_WHILE = -2294;  // WEND without WHILE
inline constexpr zorStatus ZOR_ERR_EXIT_SYNTAX_ERROR = -2293;  // EXIT syntax error
inline constexpr zorStatus ZOR_ERR_GOTO_SYNTAX_ERROR = -2292;  // GOTO syntax error
inline constexpr zorStatus ZOR_ERR_SEEK_SYNTAX_ERROR = -2290;  // SEEK syntax error
inline constexpr zorStatus ZOR_ERR_FOR_SYNTAX = -2289;  // FOR syntax error
inline constexpr zorStatus ZOR_ERR_GETCURVALUES_SYNTAX_ERROR = -2288;  // GETCURVALUES syntax error
inline constexpr zorStatus ZOR_ERR_NEEDS_AS_TYPE = -2287;  // Must be defined 'AS type'
inline constexpr zorStatus ZOR_ERR_INVALID_TYPE = -2286;  // Invalid type
inline constexpr zorStatus ZOR_ERR_ON_ERROR_SYNTAX = -2285;  // ON ERROR syntax error
inline constexpr zorStatus ZOR_ERR_RESUME_SYNTAX_ERROR = -2284;  // RESUME syntax error
inline constexpr zorStatus ZOR_ERR_INVALID_LIBRARY_NAME = -2283;  // Invalid library name
inline constexpr zorStatus ZOR_ERR_INVALID_ALIAS = -2282;  // Invalid ALIAS
inline constexpr zorStatus ZOR_ERR_ERROR_ARROW = -2281;  // error -> [%.40s]
inline constexpr zorStatus ZOR_ERR_EXPECTED_END_OF_STATEMENT = -2280;  // Expected end of statement
inline constexpr zorStatus ZOR_ERR_CAPTION_TWICE = -2279;  // More than one CAPTION specified
inline constexpr zorStatus ZOR_ERR_INVALID_CAPTION = -2278;  // Invalid CAPTION
inline constexpr zorStatus ZOR_ERR_CAPTION_NOT_LITERAL = -2277;  // Dialog caption must be a literal string (not a variable)
inline constexpr zorStatus ZOR_ERR_NOT_DIALOG_TYPE = -2276;  // '%.35s' is not of dialog type '%.35s'
inline constexpr zorStatus ZOR_ERR_NOT_SYSTEM_DIALOG = -2275;  // '%.40s' is not a system dialog
inline constexpr zorStatus ZOR_ERR_CONTROL_TEXT_NOT_LITERAL = -2274;  // Control text must be a literal string (not a variable)
inline constexpr zorStatus ZOR_ERR_DIALOG_TYPE_REDEFINED = -2273;  // Dialog type '%.40s' redefined
inline constexpr zorStatus ZOR_ERR_FIELD_EXISTS = -2272;  // Field '%.40s' already exists
inline constexpr zorStatus ZOR_ERR_DIALOG_POS_NOT_LITERAL = -2271;  // Dialog position must be a literal number (not a variable)
inline constexpr zorStatus ZOR_ERR_BUTTONGROUP_TWICE = -2270;  // More than one BUTTONGROUP declared
inline constexpr zorStatus ZOR_ERR_OPTIONBUTTON_BEFORE_GROUP = -2269;  // OPTIONBUTTON used before OPTIONGROUP defined
inline constexpr zorStatus ZOR_ERR_BUTTON_BEFORE_GROUP = -2268;  // BUTTON used before BUTTONGROUP defined
inline constexpr zorStatus ZOR_ERR_INVALID_COMBOBOX_CONTROL = -2267;  // Invalid COMBOBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_LISTBOX_CONTROL = -2266;  // Invalid LISTBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_BUTTON_CONTROL = -2265;  // Invalid BUTTON control
inline constexpr zorStatus ZOR_ERR_INVALID_BUTTONGROUP_CONTROL = -2264;  // Invalid BUTTONGROUP control
inline constexpr zorStatus ZOR_ERR_INVALID_TEXTBOX_CONTROL = -2263;  // Invalid TEXTBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_TEXT_CONTROL = -2262;  // Invalid TEXT control
inline constexpr zorStatus ZOR_ERR_INVALID_OPTIONBUTTON_CONTROL = -2261;  // Invalid OPTIONBUTTON control
inline constexpr zorStatus ZOR_ERR_INVALID_OPTIONGROUP_CONTROL = -2260;  // Invalid OPTIONGROUP control
inline constexpr zorStatus ZOR_ERR_INVALID_CHECKBOX_CONTROL = -2259;  // Invalid CHECKBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_GROUPBOX_CONTROL = -2258;  // Invalid GROUPBOX control
inline constexpr zorStatus ZOR_ERR_INVALID_CANCELBUTTON_CONTROL = -2257;  // Invalid CANCELBUTTON control
inline constexpr zorStatus ZOR_ERR_INVALID_OKBUTTON_CONTROL = -2256;  // Invalid OKBUTTON control
inline constexpr zorStatus ZOR_ERR_UNKNOWN_DIALOG_CONTROL_TYPE = -2255;  // Unknown dialog control type
inline constexpr zorStatus ZOR_ERR_INVALID_DIALOG_DEFINITION = -2254;  // Invalid dialog definition
inline constexpr zorStatus ZOR_ERR_END_DIALOG_SYNTAX_ERROR = -2253;  // END DIALOG syntax error
inline constexpr zorStatus ZOR_ERR_BEGIN_DIALOG_SYNTAX_ERROR = -2252;  // BEGIN DIALOG syntax error
inline constexpr zorStatus ZOR_ERR_NOT_A_DIALOG = -2251;  // '%.40s' is not a dialog box
inline constexpr zorStatus ZOR_ERR_DIALOG_SYNTAX_ERROR = -2250;  // DIALOG syntax error
inline constexpr zorStatus ZOR_ERR_FIELD_TYPE_MISMATCH = -2249;  // Type mismatch on field '%.40s' 
inline constexpr zorStatus ZOR_ERR_INPUTS_SYNTAX = -2248;  // INPUT$ syntax error
inline constexpr zorStatus ZOR_ERR_SAVE_FAILED = -2245;  // Unexpected error saving script. Disk Full?
inline constexpr zorStatus ZOR_ERR_CANNOT_CREATE_OUTPUT = -2244;  // Cannot create output file
inline constexpr zorStatus ZOR_ERR_SYMBOL_TABLE_OVERFLOW = -2243;  // Symbol table overflow
inline constexpr zorStatus ZOR_ERR_INVALID_ESCAPE_SEQUENCE = -2242;  // Invalid escape sequence
inline constexpr zorStatus ZOR_ERR_INCLUDE_OPEN = -2241;  // Error opening include file: '%.40s'\n
inline constexpr zorStatus ZOR_ERR_INCLUDE_TOO_DEEP = -2240;  // INCLUDE statements nested too deeply. Limit is %d\n
inline constexpr zorStatus ZOR_ERR_NAME_TRUNCATED = -2200;  // Name truncated: %.40s
inline constexpr zorStatus ZOR_ERR_TOO_MANY_EXTERNAL_DECLS = -2163;  // The script contains too many external function declarations
inline constexpr zorStatus ZOR_ERR_TOO_MANY_GLOBALS = -2162;  // The script contains too many global variables
inline constexpr zorStatus ZOR_ERR_TOO_MANY_LOCALS = -2161;  // A procedure contains too many local variables
inline constexpr zorStatus ZOR_ERR_TOO_MANY_EXTERNAL_SCRIPTS = -2160;  // Too many external scripts referenced
inline constexpr zorStatus ZOR_ERR_TOO_MANY_MODULE_VARS = -2159;  // Too many script-level variable definitions
inline constexpr zorStatus ZOR_ERR_DEBUG_DATA_64K = -2158;  // Script contains more than 64k of debug data
inline constexpr zorStatus ZOR_ERR_SCRIPT_BASE_64K = -2157;  // Script base is greater than 64k
inline constexpr zorStatus ZOR_ERR_SHARED_DATA_64K = -2156;  // Script contains more than 64k of shared data
inline constexpr zorStatus ZOR_ERR_LOAD_DATA_64K = -2155;  // Script contains more than 64k of load data
inline constexpr zorStatus ZOR_ERR_TOO_MANY_PROCS = -2154;  // Too many procedures defined
inline constexpr zorStatus ZOR_ERR_CONSTANT_SPACE = -2153;  // Too much constant space
inline constexpr zorStatus ZOR_ERR_TOO_MANY_DLL_FUNCS = -2152;  // Too many DLL functions referenced
inline constexpr zorStatus ZOR_ERR_TOO_MANY_DLLS = -2151;  // Too many DLLs referenced
inline constexpr zorStatus ZOR_ERR_TOO_MANY_RECORD_TYPES = -2150;  // The script contains too many record definitions
inline constexpr zorStatus ZOR_ERR_FUNCTION_TYPE_CONFLICT = -2127;  // Function '%.40s' type conflict
inline constexpr zorStatus ZOR_ERR_NOT_A_FIELD = -2126;  // '%.40s' is not a field in the record type
inline constexpr zorStatus ZOR_ERR_NOT_A_RECORD_TYPE = -2125;  // '%.40s' is not a record type
inline constexpr zorStatus ZOR_ERR_TYPE_MEMBER_REDEFINITION = -2124;  // TYPE member '%.40s' redefinition
inline constexpr zorStatus ZOR_ERR_TYPE_REDEFINITION = -2123;  // '%.40s' TYPE redefinition
inline constexpr zorStatus ZOR_ERR_LABEL_REDEFINITION = -2122;  // Label '%.40s' redefinition
inline constexpr zorStatus ZOR_ERR_INVALID_LVALUE = -2121;  // Invalid lvalue '%.40s'
inline constexpr zorStatus ZOR_ERR_TYPE_FIELD_ASSIGN = -2120;  // Assignment using type field not implemented
inline constexpr zorStatus ZOR_ERR_INVALID_FUNCTION_TYPE = -2118;  // Invalid function type
inline constexpr zorStatus ZOR_ERR_INVALID_SUBPROGRAM_TYPE = -2117;  // Invalid subprogram type
inline constexpr zorStatus ZOR_ERR_SHARED_IN_PROCEDURE = -2116;  // SHARED invalid in a procedure
inline constexpr zorStatus ZOR_ERR_PARAMETER_REDEFINITION = -2115;  // Parameter '%.40s' redefinition
inline constexpr zorStatus ZOR_ERR_PARAMETER_TYPE_UNKNOWN = -2114;  // Parameter '%.40s' type unknown
inline constexpr zorStatus ZOR_ERR_VARIABLE_UNDEFINED = -2113;  // Variable '%.40s' undefined
inline constexpr zorStatus ZOR_ERR_OBJECT_DLL_NOT_DECLARED = -2112;  // Object DLL for '%.40s' not declared
inline constexpr zorStatus ZOR_ERR_TYPE_NOT_DECLARED = -2111;  // Type '%.40s' not declared
inline constexpr zorStatus ZOR_ERR_VARIABLE_REDEFINITION = -2110;  // Variable '%.40s' redefinition
inline constexpr zorStatus ZOR_ERR_VARIABLE_TYPE_CONFLICT = -2109;  // Variable '%.40s' type conflict
inline constexpr zorStatus ZOR_ERR_VARIABLE_TYPE_UNKNOWN = -2108;  // Variable '%.40s' type unknown
inline constexpr zorStatus ZOR_ERR_INVALID_STATEMENT = -2107;  // Invalid statement
inline constexpr zorStatus ZOR_ERR_INVALID_DECLARE = -2105;  // Invalid DECLARE statment
inline constexpr zorStatus ZOR_ERR_USER_TYPES_NOT_IMPLEMENTED = -2104;  // User-defined types not implemented yet
inline constexpr zorStatus ZOR_ERR_INVALID_TYPE_STATEMENT = -2103;  // Invalid TYPE statement
inline constexpr zorStatus ZOR_ERR_USING_NOT_IMPLEMENTED = -2102;  // USING not implemented yet
inline constexpr zorStatus ZOR_ERR_ERROR_IN_STATEMENT = -2100;  // Error in statement
inline constexpr zorStatus ZOR_ERR_UNKNOWN_CHARACTER = -2091;  // Unknown character '%.40s'
inline constexpr zorStatus ZOR_ERR_INVALID_METACOMMAND = -2090;  // Invalid metacommand
inline constexpr zorStatus ZOR_ERR_MISMATCH_NE = -2085;  // Mismatched operands for '<>' comparison
inline constexpr zorStatus ZOR_ERR_MISMATCH_EQ = -2084;  // Mismatched operands for '=' comparison
inline constexpr zorStatus ZOR_ERR_MISMATCH_GE = -2083;  // Mismatched operands for '>=' comparison
inline constexpr zorStatus ZOR_ERR_MISMATCH_LE = -2082;  // Mismatched operands for '<=' comparison
inline constexpr zorStatus ZOR_ERR_MISMATCH_GT = -2081;  // Mismatched operands for '>' comparison
inline constexpr zorStatus ZOR_ERR_MISMATCH_LT = -2080;  // Mismatched operands for '<' comparison
inline constexpr zorStatus ZOR_ERR_OPERANDS_IMP = -2071;  // Operands for 'IMP' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_EQV = -2070;  // Operands for 'EQV' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_XOR = -2069;  // Operands for 'XOR' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_OR = -2068;  // Operands for 'OR' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_AND = -2067;  // Operands for 'AND' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_MOD = -2066;  // Operands for 'MOD' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_MUL = -2065;  // Operands for '*' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_ADD = -2064;  // Operands for '+' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_SUB = -2063;  // Operands for '-' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERAND_NEG = -2062;  // Operand for '-' must be a number
inline constexpr zorStatus ZOR_ERR_OPERANDS_IDIV = -2061;  // Operands for '\' must be numbers
inline constexpr zorStatus ZOR_ERR_OPERANDS_DIV = -2060;  // Operands for '/' must be numbers
inline constexpr zorStatus ZOR_ERR_COMPILE_TYPE_MISMATCH = -2040;  // Type mismatch
inline constexpr zorStatus ZOR_ERR_LABEL_MISSING = -2030;  // Label '%.40s' is missing
inline constexpr zorStatus ZOR_ERR_UNKNOWN_VARIABLE = -2025;  // Unknown variable '%.40s'
inline constexpr zorStatus ZOR_ERR_MISSING_ARGS = -2023;  // Missing arguments in procedure '%.40s'
inline constexpr zorStatus ZOR_ERR_BYREF_ARG_MISMATCH = -2022;  // Argument type mismatch in call by reference to: %.50s. Us...
inline constexpr zorStatus ZOR_ERR_SUB_AS_FUNCTION = -2004;  // Subprogram '%.50s' used incorrectly as a function
inline constexpr zorStatus ZOR_ERR_UNKNOWN_FUNCTION = -2002;  // Unknown function '%.50s'
inline constexpr zorStatus ZOR_ERR_PARSING_ERROR = -2001;  // Parsing error: %.50s
inline constexpr zorStatus ZOR_ERR_INVALID_NUMBER = -2000;  // Invalid number

// ---- Compiler warnings ----
inline constexpr zorStatus ZOR_WARN_OBSOLETE_DEFAULT_MEMBER = -9007;
inline constexpr zorStatus ZOR_WARN_OBSOLETE_MEMBER = -9006;
inline constexpr zorStatus ZOR_WARN_INCOMPATIBLE_COMPARE = -9005;  // objects of incompatible classes
inline constexpr zorStatus ZOR_WARN_IF_ALWAYS_FALSE = -9004;
inline constexpr zorStatus ZOR_WARN_IF_ALWAYS_TRUE = -9003;
inline constexpr zorStatus ZOR_WARN_NO_DIM = -9002;
inline constexpr zorStatus ZOR_WARN_IMPLICIT_MAIN = -9001;
inline constexpr zorStatus ZOR_WARN_FUNCTION_AS_SUB = -9000;

// ---- Script host layer ----
inline constexpr zorStatus ZOR_ERR_QV_NO_DESCRIPTION = -20000;    // Corvane Basic Error (%d) - Description not available
inline constexpr zorStatus ZOR_ERR_QV_INTERNAL = -20001;
inline constexpr zorStatus ZOR_ERR_QV_NULL_ARGUMENT = -20002;
inline constexpr zorStatus ZOR_ERR_QV_NO_CLIENT = -20003;
inline constexpr zorStatus ZOR_ERR_QV_ONE_SCRIPT = -20004;
inline constexpr zorStatus ZOR_ERR_QV_NO_EDITOR = -20005;
inline constexpr zorStatus ZOR_ERR_QV_EDITOR_MEMORY = -20006;
inline constexpr zorStatus ZOR_ERR_QV_EDITOR_MISSING = -20007;
inline constexpr zorStatus ZOR_ERR_QV_EDITOR_START = -20008;
inline constexpr zorStatus ZOR_ERR_QV_CLOSE = -20009;
inline constexpr zorStatus ZOR_ERR_QV_REMOVE_BINARY = -20010;
inline constexpr zorStatus ZOR_ERR_QV_NOT_SCRIPT_NAMED = -20011;  // '%s' is not a Corvane Basic script
inline constexpr zorStatus ZOR_ERR_QV_NOT_SCRIPT = -20012;
inline constexpr zorStatus ZOR_ERR_QV_ACCESS = -20013;
inline constexpr zorStatus ZOR_ERR_QV_NOT_COMPILED = -20014;
inline constexpr zorStatus ZOR_ERR_QV_ACCESS_SOURCE = -20015;
inline constexpr zorStatus ZOR_ERR_QV_NO_SOURCE = -20016;
inline constexpr zorStatus ZOR_ERR_QV_CONVERT = -20017;
inline constexpr zorStatus ZOR_ERR_QV_SUMMARY = -20018;
inline constexpr zorStatus ZOR_ERR_QV_INTERNAL_ERROR = -30000;    // Corvane Basic Internal Error (%d) - ...
inline constexpr zorStatus ZOR_ERR_QV_TOO_MANY_RUNNING = 20032;

// ---- Texts ----
class zorInstance;

// Size of the last-error text of an instance and of the error sink's
// message buffers, NUL included.
inline constexpr size_t ZOR_ERROR_TEXT_SIZE = 128;

// Loads string-table entry `id` into buf (at most size - 1 characters, always
// NUL-terminated when size > 0) from the instance's resource module, or the
// engine's own module when the instance is null or has none. Returns the
// length, 0 when the entry is missing or empty.
int zorLoadResString(const zorInstance *instance, unsigned id, char *buf, int size);

// Formats the message of `number` with printf-style inserts into buf (size
// bytes, NUL included; longer results are cut). A number without a message
// uses the text of number 51, "resource id: %d not found", with 51 inserted.
// Returns the length of the formatted text.
int formatMessageV(const zorInstance *instance, char *buf, size_t size, int number, va_list args);
int formatMessage(const zorInstance *instance, char *buf, size_t size, int number, ...);

// The instance's last error. setInstanceError: a null text clears the stored
// text; an equal number without a text changes nothing. setInstanceErrorf
// formats the number's message with the inserts into the text.
void setInstanceError(zorInstance *instance, int number, const char *text);
void setInstanceErrorf(zorInstance *instance, int number, ...);
