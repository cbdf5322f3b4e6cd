/*
 * Turns the text given to --numreg into a 64-bit number: spaces around it are ignored, and
 * anything else that is not plain digits raises a usage error.
 */
#include "registration_number.h"

#include <charconv>

#include "console/exit_codes.h"
#include "console/shown.h"

namespace kora::cli {

int64_t parseRegistrationNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  int64_t value = 0;
  if (first != std::string::npos) {
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars accepts a leading '-', hence the sign check. ptr == end rejects trailing text
    // such as " 12a ". Overflow sets ec. Empty or all-blank text skips the parse and throws.
    if (ec == std::errc() && ptr == end && *begin != '-' && *begin != '+') return value;
  }
  throw usage("--numreg '" + shown(text) + "' is not a registration number: give its whole-number digits, e.g. --numreg 1000001");
}

}  // namespace kora::cli
