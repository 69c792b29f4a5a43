// Classes registered by the host: ZorRegisterClass, ZorGetClass(Ex) and
// ZorGetClassAppl (exports in zor_register.h).
#pragma once
#include <stdint.h>
#include "zor_register.h"
#include "zor_types.h"

inline constexpr zorStatus ZOR_ERR_CLASS_BASE_COUNT = -2436;     // more than one base class
inline constexpr zorStatus ZOR_ERR_CLASS_BASE_NOT_CLASS = -2437; // base is not a registered class
inline constexpr zorStatus ZOR_ERR_CLASS_BASE_TYPEOF = -2466;    // base supports TYPEOF
