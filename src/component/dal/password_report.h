#pragma once

#include <string_view>

#include "dal/wms_password.h"

namespace kora::dal {

/// What the data-access class's last GetWMSCompanyConfiguration found of the
/// stored password: the typed interface its callers in the same process
/// query the object for (com::query), as the Boolean answer cannot say it.
class PasswordReport {
 public:
  static constexpr std::string_view kName = "PasswordReport";

  virtual ~PasswordReport() = default;
  virtual PasswordReading passwordReading() const = 0;
};

}  // namespace kora::dal
