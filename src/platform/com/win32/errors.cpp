/*
 * Translates between the language's run-time errors and automation HRESULTs in both directions.
 * scodeOf and fillExcepInfo report an error to a platform caller, errorOf turns a failed
 * IDispatch::Invoke into an error, and numberOf undoes scodeOf for FACILITY_CONTROL codes.
 */
#include "com/win32/errors.h"

#include <array>
#include <cstdio>
#include <utility>

#include "com/win32/text.h"

namespace kora::com::win32 {

namespace {

constexpr HRESULT kControlFacility = static_cast<HRESULT>(0x800A0000u);

struct KnownFailure {
  HRESULT result;
  int32_t number;
  const char* description;
};

// The dispatch failures the language reports under numbers of its own.
constexpr std::array<KnownFailure, 6> kKnown = {{
    {DISP_E_MEMBERNOTFOUND, automation::err::kMemberNotSupported, "Object doesn't support this property or method"},
    {DISP_E_UNKNOWNNAME, automation::err::kMemberNotSupported, "Object doesn't support this property or method"},
    {DISP_E_BADPARAMCOUNT, 450, "Wrong number of arguments or invalid property assignment"},
    {DISP_E_TYPEMISMATCH, automation::err::kTypeMismatch, "Type mismatch"},
    {DISP_E_PARAMNOTOPTIONAL, 449, "Argument not optional"},
    {DISP_E_OVERFLOW, automation::err::kOverflow, "Overflow"},
}};

// 0x800A01B6 has the control facility and gives 438; E_FAIL (0x80004005) has another facility and
// stays whole as a negative number.
int32_t numberOf(HRESULT scode) {
  if ((scode & static_cast<HRESULT>(0xFFFF0000u)) == kControlFacility) return scode & 0xFFFF;
  return scode;
}

}  // namespace

HRESULT scodeOf(const automation::Error& error) {
  const int32_t number = error.number();
  // Zero, negative numbers and numbers above 0xFFFF would not fit the low word and pass through
  // unchanged.
  if (number > 0 && number <= 0xFFFF) return kControlFacility | number;
  return number;
}

void fillExcepInfo(EXCEPINFO* info, const automation::Error& error, std::string_view source) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = scodeOf(error);
  try {
    info->bstrSource = newBstr(source);
    info->bstrDescription = newBstr(error.description());
  } catch (...) {
    // Without memory for the texts the number still tells the caller.
  }
}

automation::Error errorOf(HRESULT result, const EXCEPINFO* info, std::string_view member) {
  if (result == DISP_E_EXCEPTION && info) {
    HRESULT scode = info->scode;
    // Some callees leave scode at zero and put the number in wCode; wCode 1000 becomes 0x800A03E8
    // and so the number 1000.
    if (scode == 0 && info->wCode != 0) scode = kControlFacility | info->wCode;
    return {numberOf(scode), fromBstr(info->bstrDescription)};
  }
  for (const KnownFailure& known : kKnown) {
    if (known.result == result) {
      std::string description = known.description;
      if (known.number == automation::err::kMemberNotSupported) description += ": " + std::string(member);
      return {known.number, std::move(description)};
    }
  }
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
  // Unmapped results keep their full HRESULT as the number; 0x80004005 gives -2147467259, with
  // that hex in the text.
  return {numberOf(result), "Automation error (0x" + std::string(code) + ") calling " + std::string(member)};
}

}  // namespace kora::com::win32
