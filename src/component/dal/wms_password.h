#pragma once

#include <string_view>

namespace kora::dal {

/// What reading the company's stored WMS password gave. The cipher has no
/// check of its own: a wrong key deciphers to other bytes, which usually are
/// not text; a wrong key that happens to give printable text shows only as
/// refused credentials.
enum class PasswordReading {
  Usable,         ///< deciphered to printable UTF-8 text
  Missing,        ///< WM00_WAPASSWORD is empty
  NotDeciphered,  ///< the decryption component could not be created or failed
  NotText,        ///< deciphered to bytes that are not printable UTF-8 text
};

/// Whether `text` is whole UTF-8 characters, none of them a control character.
bool isPrintableUtf8(std::string_view text);

/// "the stored WMS password is empty (WM00_WAPASSWORD)", ...; empty for Usable.
std::string_view passwordProblem(PasswordReading reading);

}  // namespace kora::dal
