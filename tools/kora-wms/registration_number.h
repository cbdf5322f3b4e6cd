#pragma once

#include <cstdint>
#include <string>

namespace kora::cli {

/// A registration number as the operator typed it: whole-number digits,
/// blanks around ignored. Exit 64 with one line otherwise. Bound to queries
/// as a number, so "0123" and "123" are one document.
int64_t parseRegistrationNumber(const std::string& text);

}  // namespace kora::cli
