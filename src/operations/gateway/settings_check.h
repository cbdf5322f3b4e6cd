#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "console/global_options.h"

namespace kora::cli {

/// One check of `kora-wms check`.
struct CheckResult {
  enum class Status { Pass, Fail, Skipped };
  std::string name;  ///< database, company, password, wms, login, documentTypes
  Status status = Status::Skipped;
  std::string code;  ///< a stable word for scripts: ok, notActive, unreachable...
  std::string text;  ///< one line for the operator
};

/// Whether a company's WMS link can work, in order: the database opens,
/// the company has WMS settings and they are active, the stored password
/// deciphers (with the key the sends use) to whole bytes of printable
/// UTF-8, the WMS answers at the base URL, it accepts the login, and a
/// document type is configured. A check whose ground failed is skipped.
std::vector<CheckResult> checkCompany(const GlobalOptions& globals, int32_t company);

/// 0 when every check passed; 1 when only the WMS's own checks failed
/// (it does not answer, or refuses the login); 2 otherwise.
ExitCode checkExitCode(const std::vector<CheckResult>& results);

}  // namespace kora::cli
