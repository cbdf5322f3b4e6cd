/*
 * Reaches the component's data-access object by name. The constructor creates it by ProgID and
 * calls Initialize with the ERP connection string, the connection object and a new logging object.
 * companyLink calls GetWMSCompanyConfiguration, and passwordReading queries another interface on
 * the same object, so it reports what the last companyLink found.
 */
#include "gateway/component_dal.h"

#include <algorithm>
#include <vector>

#include "automation/conversions.h"
#include "com/registry.h"
#include "dal/CLSWM_PLUGINREGDOCDAL.h"
#include "dal/password_report.h"
#include "external/srvlog.h"

namespace kora::cli {

using automation::Variant;

// Zeroes the password's characters before the string is freed.
WmsLinkSettings::~WmsLinkSettings() { std::fill(password.begin(), password.end(), '\0'); }

ComponentDal::ComponentDal(const ado::ConnectionPtr& erp)
    : object_(com::CreateObject(dal::CLSWM_PLUGINREGDOCDAL::kProgId)) {
  std::vector<Variant> args{Variant(erp->connectionString()), Variant(com::ObjectPtr(erp)),
                            Variant(com::CreateObject(external::kSrvLogProgId))};
  com::call(object_, "Initialize", args);
}

bool ComponentDal::companyLink(int32_t company, WmsLinkSettings& out) {
  // Slots 1 to 4 start empty and are read back from `args` after the call, in the order base URL,
  // user, password, environment.
  std::vector<Variant> args{Variant(company), Variant(std::string()), Variant(std::string()),
                            Variant(std::string()), Variant(std::string()), Variant()};
  // On false it returns before writing any field of `out`.
  if (!automation::truth(com::call(object_, "GetWMSCompanyConfiguration", args))) return false;
  out.baseUrl = automation::CStr(args[1]);
  out.user = automation::CStr(args[2]);
  out.password = automation::CStr(args[3]);
  out.environment = automation::CStr(args[4]);
  return true;
}

dal::PasswordReading ComponentDal::passwordReading() const {
  return com::query<dal::PasswordReport>(object_, dal::PasswordReport::kName)->passwordReading();
}

}  // namespace kora::cli
