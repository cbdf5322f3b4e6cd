#pragma once

#include <cstdint>

#ifdef _WIN32
// On Windows the result type and codes are the platform's own.
#include <windows.h>
#include <olectl.h>

namespace kora::com {
using HRESULT = ::HRESULT;
inline constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
}  // namespace kora::com
#else
namespace kora::com {

/// Result codes of the exported entry points, with the platform's values.
using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

inline constexpr bool succeeded(HRESULT hr) { return hr >= 0; }

}  // namespace kora::com
#endif
