#pragma once

#include "com/win32/platform.h"

#include <string_view>

#include "automation/error.h"

// Run-time errors as the platform's automation reports them, both ways.
namespace kora::com::win32 {

/// The SCODE of a run-time error: FACILITY_CONTROL with the number for the
/// language's own numbers (13 gives 0x800A000D), the number itself for one
/// that is already a result code (a provider's -2147217900).
HRESULT scodeOf(const automation::Error& error);

/// Fills `info` (when given) with the error's SCODE, `source` and description.
void fillExcepInfo(EXCEPINFO* info, const automation::Error& error, std::string_view source);

/// The run-time error a call through IDispatch failed with: the number and
/// description of its EXCEPINFO for DISP_E_EXCEPTION (13 for 0x800A000D),
/// the language's number for the dispatch failures that have one (438, 450,
/// 13, 449, 6), the result code itself otherwise.
automation::Error errorOf(HRESULT result, const EXCEPINFO* info, std::string_view member);

}  // namespace kora::com::win32
