#pragma once

#include "com/win32/platform.h"

#include <string>
#include <string_view>

namespace kora::com::win32 {

/// UTF-8 text (the house encoding) as the platform's UTF-16 and back.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(const wchar_t* text, size_t length);
std::string toUtf8(const std::wstring& text);
/// A BSTR read as UTF-8 (a null BSTR is the empty text).
std::string fromBstr(BSTR text);
/// A new BSTR the caller frees; std::bad_alloc when there is no memory.
BSTR newBstr(std::string_view utf8);

/// A BSTR owned for a scope.
class Bstr {
 public:
  explicit Bstr(std::string_view utf8) : text_(newBstr(utf8)) {}
  ~Bstr() { ::SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }
  BSTR detach() {
    BSTR t = text_;
    text_ = nullptr;
    return t;
  }

 private:
  BSTR text_;
};

}  // namespace kora::com::win32
