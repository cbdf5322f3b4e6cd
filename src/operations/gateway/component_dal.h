#pragma once

#include <cstdint>
#include <string>

#include "ado/connection.h"
#include "com/object.h"
#include "dal/wms_password.h"

namespace kora::cli {

/// A company's link to its WMS as the component reads it: the address, the
/// account and the deciphered password (wiped when the value goes).
struct WmsLinkSettings {
  std::string baseUrl, user, password, environment;

  WmsLinkSettings() = default;
  WmsLinkSettings(const WmsLinkSettings&) = delete;
  WmsLinkSettings& operator=(const WmsLinkSettings&) = delete;
  ~WmsLinkSettings();
};

/// The component's data-access class as the operations side reaches it:
/// created by ProgID on a connection and called by name, as a host would;
/// what the Boolean answers cannot say is read through the interface the
/// object offers for it (dal::PasswordReport).
class ComponentDal {
 public:
  explicit ComponentDal(const ado::ConnectionPtr& erp);

  /// GetWMSCompanyConfiguration: false, and `out` untouched, when the
  /// company's integration is not active.
  bool companyLink(int32_t company, WmsLinkSettings& out);
  /// What the last companyLink found of the stored password.
  dal::PasswordReading passwordReading() const;

 private:
  com::ObjectPtr object_;
};

}  // namespace kora::cli
