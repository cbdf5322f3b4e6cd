#include "gateway/wms_probe.h"

#include "automation/variant.h"
#include "com/registry.h"
#include "dal/wms_password.h"
#include "gateway/component_dal.h"
#include "external/srvlog.h"
#include "external/wms_client.h"
#include "external/wms_process_state.h"

namespace kora::cli {

bool wmsActive(const ado::ConnectionPtr& erp, int32_t company) {
  WmsLinkSettings settings;
  return ComponentDal(erp).companyLink(company, settings);
}

LinkVerdict probeWms(const ado::ConnectionPtr& erp, int32_t company, std::string& description) {
  ComponentDal component(erp);
  WmsLinkSettings settings;
  if (!component.companyLink(company, settings)) {
    description = "the WMS integration is not active for company " + std::to_string(company);
    return LinkVerdict::Answered;  // nothing to wait for: the sends say why
  }
  if (component.passwordReading() != dal::PasswordReading::Usable) {
    description = std::string(dal::passwordProblem(component.passwordReading()));
    return LinkVerdict::PasswordUnusable;
  }
  auto object = com::CreateObject(external::kWmsClientProgId);
  auto client = com::query<external::WmsClient>(object, "WmsClient");
  int32_t code = company;
  client->Initialize(code, settings.environment, settings.baseUrl, settings.user, settings.password);
  if (client->ErrorCode() == 0) {
    if (auto states = com::tryQuery<external::WmsProcessStateQuery>(object)) {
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
