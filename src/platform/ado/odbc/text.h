#pragma once

#include "ado/odbc/sql_headers.h"

#include <string>
#include <string_view>

namespace kora::ado::odbc {

/// UTF-8 as the UTF-16 the driver manager's wide calls take; an invalid
/// byte becomes U+FFFD.
std::basic_string<SQLWCHAR> toWide(std::string_view utf8);
/// `count` UTF-16 units as UTF-8.
std::string fromWide(const SQLWCHAR* text, size_t count);

}  // namespace kora::ado::odbc
