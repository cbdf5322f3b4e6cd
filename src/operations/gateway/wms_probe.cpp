#include "gateway/wms_probe.h"

#include <algorithm>

#include "automation/variant.h"
#include "com/registry.h"
#include "dal/CLSWM_PLUGINREGDOCDAL.h"
#include "dal/wms_password.h"
#include "external/srvlog.h"
#include "external/wms_client.h"
#include "external/wms_process_state.h"

namespace kora::cli {

namespace {

std::shared_ptr<dal::CLSWM_PLUGINREGDOCDAL> openDal(const ado::ConnectionPtr& erp) {
  auto object = com::CreateObject(dal::CLSWM_PLUGINREGDOCDAL::kProgId);
  auto dal = com::query<dal::CLSWM_PLUGINREGDOCDAL>(object, "CLSWM_PLUGINREGDOCDAL");
  dal->Initialize(erp->connectionString(), erp, com::CreateObject(external::kSrvLogProgId));
  return dal;
}

}  // namespace

bool wmsActive(const ado::ConnectionPtr& erp, int32_t company) {
  std::string baseUrl, user, password, environment;
  automation::Variant suite;
  const bool active = openDal(erp)->GetWMSCompanyConfiguration(company, baseUrl, user, password, environment, suite);
  std::fill(password.begin(), password.end(), '\0');
  return active;
}

LinkVerdict probeWms(const ado::ConnectionPtr& erp, int32_t company, std::string& description) {
  auto dal = openDal(erp);
  std::string baseUrl, user, password, environment;
  automation::Variant suite;
  if (!dal->GetWMSCompanyConfiguration(company, baseUrl, user, password, environment, suite)) {
    description = "the WMS integration is not active for company " + std::to_string(company);
    return LinkVerdict::Answered;  // nothing to wait for: the sends say why
  }
  if (dal->passwordReading() != dal::PasswordReading::Usable) {
    description = std::string(dal::passwordProblem(dal->passwordReading()));
    return LinkVerdict::PasswordUnusable;
  }
  auto object = com::CreateObject(external::kWmsClientProgId);
  auto client = com::query<external::WmsClient>(object, "WmsClient");
  int32_t code = company;
  client->Initialize(code, environment, baseUrl, user, password);
  if (client->ErrorCode() == 0) {
    if (auto states = std::dynamic_pointer_cast<external::WmsProcessStateQuery>(object)) {
      // No order's key has send number 0: the answer is "unknown", or the link's failure.
      std::string key = "0|" + std::to_string(company) + "|0";
      external::WmsProcessState state{};
      states->ProcessState(key, state);
    }
  }
  if (client->ErrorCode() == 0) return LinkVerdict::Answered;
  description = client->ErrorDescription();
  const LinkVerdict verdict = classifyWmsError(client->ErrorCode());
  // An answer that refuses the probe's question still means the WMS answers.
  return verdict;
}

}  // namespace kora::cli
