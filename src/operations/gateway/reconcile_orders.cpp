#include "gateway/reconcile_orders.h"

#include <chrono>
#include <ctime>

#include "automation/conversions.h"
#include "automation/date.h"
#include "automation/error.h"
#include "automation/value_helpers.h"
#include "com/registry.h"
#include "dal/CLSWM_PLUGINREGDOCDAL.h"
#include "dal/picking_order_state.h"
#include "store/lease.h"
#include "external/service_log.h"
#include "external/wms_client.h"

namespace kora::cli {

using automation::Variant;
using external::WmsProcessState;

namespace {

constexpr const char* kLogClass = "kora-wms";
constexpr const char* kLogProcedure = "reconcile";

std::string isoText(const Variant& v) {
  if (v.type() == automation::VarType::Date) return v.date().toIso();
  return automation::RTrimN(v);
}

std::string stateText(int32_t state) { return std::to_string(state) + " (" + std::string(stateName(state)) + ")"; }

}  // namespace

bool hasInsertionTime(ado::Connection& connection) {
  try {
    connection.execute("SELECT " + std::string(kInsertionTimeColumn) + " FROM WM10_ORDPREL WHERE 1 = 0", ado::adCmdText);
    return true;
  } catch (const automation::Error&) {
    return false;
  }
}

namespace {

std::string ageExpression(ado::Connection& connection) {
  return databaseNow(connection.engine()) + " - " + databaseEpochOf(connection.engine(), "WM10_DATAINS");
}

// The WHERE clause and its values shared by the listing and the count.
std::string whereOf(const UnsettledFilter& f, const std::string& age, bool newer, std::vector<Variant>& values) {
  std::string text;
  if (f.numreg && !newer) {
    text = " WHERE WM10_INDSTATO IN (0, 1, 2, 99) AND WM10_NUMREG_CO99 = ?";
    values.emplace_back(std::to_string(*f.numreg));
  } else {
    text = " WHERE WM10_INDSTATO IN (0, 1) AND " + age + (newer ? " < ?" : " >= ?");
    values.emplace_back(static_cast<int32_t>(f.olderThanSeconds));
  }
  if (f.company) {
    text += " AND WM10_DITTA_CG18 = ?";
    values.emplace_back(*f.company);
  }
  return text;
}

}  // namespace

std::vector<UnsettledOrder> unsettledOrders(ado::Connection& connection, const UnsettledFilter& filter) {
  const std::string age = ageExpression(connection);
  std::vector<Variant> values;
  const std::string text =
      "SELECT WM10_ID, WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_PROGINVIO, WM10_MASTERKEY, WM10_PROCESSOWMS, "
      "WM10_INDSTATO, WM10_DATAINS, " + age + " FROM WM10_ORDPREL" + whereOf(filter, age, false, values) +
      " ORDER BY WM10_ID";
  auto rs = connection.execute(text, values, ado::adCmdText);
  std::vector<UnsettledOrder> orders;
  for (; !rs->eof(); rs->moveNext()) {
    UnsettledOrder u;
    u.order.id = automation::CLng(rs->value(size_t{0}));
    u.order.company = automation::CLng(rs->value(size_t{1}));
    u.order.numreg = automation::RTrimN(rs->value(size_t{2}));
    u.order.sendNumber = automation::CLng(rs->value(size_t{3}));
    u.order.masterKey = automation::RTrimN(rs->value(size_t{4}));
    u.order.process = automation::RTrimN(rs->value(size_t{5}));
    u.order.state = automation::CLng(rs->value(size_t{6}));
    u.recordedAt = isoText(rs->value(size_t{7}));
    u.ageSeconds = std::stoll(automation::CStr(automation::CDecN(rs->value(size_t{8}))));
    orders.push_back(std::move(u));
  }
  return orders;
}

int64_t newerUnsettledOrders(ado::Connection& connection, const UnsettledFilter& filter) {
  if (filter.numreg) return 0;
  const std::string age = ageExpression(connection);
  std::vector<Variant> values;
  auto rs = connection.execute("SELECT COUNT(*) FROM WM10_ORDPREL" + whereOf(filter, age, true, values), values,
                               ado::adCmdText);
  return automation::CLng(rs->value(size_t{0}));
}

int64_t orderAgeSeconds(ado::Connection& connection, int32_t id) {
  auto rs = connection.execute("SELECT " + ageExpression(connection) + " FROM WM10_ORDPREL WHERE WM10_ID = ?",
                               {Variant(id)}, ado::adCmdText);
  if (rs->eof()) return 0;
  return std::stoll(automation::CStr(automation::CDecN(rs->value(size_t{0}))));
}

ExitCode Settlement::code() const {
  if (decision != Decision::Left) return ExitCode::Ok;  // settled, or left alone on purpose
  return wmsFault ? ExitCode::WmsFailed : ExitCode::Failed;
}

std::string_view decisionName(Settlement::Decision decision) {
  switch (decision) {
    case Settlement::Decision::Transmitted:
      return "transmitted";
    case Settlement::Decision::Failed:
      return "failed";
    case Settlement::Decision::VoidedFailed:
      return "voided-failed";
    case Settlement::Decision::Voided:
      return "voided";
    case Settlement::Decision::Unchanged:
      return "unchanged";
    case Settlement::Decision::Left:
      return "left";
    case Settlement::Decision::Deferred:
      return "deferred";
  }
  return "left";
}

std::string decisionText(const Settlement& s, bool dryRun) {
  const std::string verb = dryRun ? "would set" : "set";
  switch (s.decision) {
    case Settlement::Decision::Transmitted:
    case Settlement::Decision::Failed:
    case Settlement::Decision::Voided: return verb + " to " + stateText(s.stateAfter);
    case Settlement::Decision::VoidedFailed:
      return (dryRun ? "would void the open process, then set to " : "voided the open process, set to ") +
             stateText(s.stateAfter);
    case Settlement::Decision::Unchanged: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
    case Settlement::Decision::Left:
    case Settlement::Decision::Deferred: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
  }
  return {};
}

std::string wmsText(const Settlement& s) {
  if (s.decision == Settlement::Decision::Deferred) return "(not asked)";
  return s.wms ? std::string(external::processStateName(*s.wms)) : std::string("(no answer)");
}

/// One company's WMS settings and its client, made on first use.
struct Reconciler::CompanyLink {
  std::shared_ptr<external::WmsClient> client;
  std::shared_ptr<external::WmsProcessStateQuery> states;
  std::string unavailable;  ///< why the WMS of the company cannot be asked; empty when it can
  bool wmsFault = false;
};

Reconciler::Reconciler(ado::ConnectionPtr erp, bool dryRun) : erp_(std::move(erp)), dryRun_(dryRun) {
  dal_ = com::CreateObject(dal::CLSWM_PLUGINREGDOCDAL::kProgId);
  auto dal = com::query<dal::CLSWM_PLUGINREGDOCDAL>(dal_, "CLSWM_PLUGINREGDOCDAL");
  dal->Initialize(erp_->connectionString(), erp_, com::CreateObject(external::kSrvLogProgId));
}

Reconciler::~Reconciler() = default;

Reconciler::CompanyLink& Reconciler::linkOf(int32_t company) {
  auto& slot = links_[company];
  if (slot) return *slot;
  slot = std::make_unique<CompanyLink>();
  CompanyLink& link = *slot;
  auto dal = com::query<dal::CLSWM_PLUGINREGDOCDAL>(dal_, "CLSWM_PLUGINREGDOCDAL");
  std::string baseUrl, user, password, environment;
  Variant suite;
  if (!dal->GetWMSCompanyConfiguration(company, baseUrl, user, password, environment, suite)) {
    link.unavailable = "the WMS integration is not active for company " + std::to_string(company);
    return link;
  }
  auto client = com::CreateObject(external::kWmsClientProgId);
  link.client = com::query<external::WmsClient>(client, "WmsClient");
  link.states = std::dynamic_pointer_cast<external::WmsProcessStateQuery>(client);
  if (!link.states) {
    link.unavailable = "the WMS client cannot tell a process's state";
    return link;
  }
  int32_t code = company;
  link.client->Initialize(code, environment, baseUrl, user, password);
  if (link.client->ErrorCode() != 0) {
    link.unavailable = "the WMS could not be reached (" + link.client->ErrorDescription() + ")";
    link.wmsFault = true;
  }
  return link;
}

void Reconciler::apply(Settlement& s, State state) {
  const int32_t newState = dal::value(state);
  s.stateAfter = newState;
  if (dryRun_) return;
  long changed = 0;
  erp_->execute("UPDATE WM10_ORDPREL SET WM10_INDSTATO = ? WHERE WM10_ID = ? AND WM10_INDSTATO = ?",
                {Variant(newState), Variant(s.order.id), Variant(s.order.state)},
                ado::adCmdText | ado::adExecuteNoRecords, &changed);
  if (changed == 1) {
    s.applied = true;
    return;
  }
  s.decision = Settlement::Decision::Left;
  s.stateAfter = s.order.state;
  s.reason = "its state changed while the WMS was asked; run reconcile again";
}

Settlement Reconciler::settle(const PickingOrder& order, SettlePolicy policy, std::string recordedAt) {
  Settlement s;
  s.order = order;
  s.recordedAt = std::move(recordedAt);
  s.stateAfter = order.state;
  auto leave = [&](std::string why, bool wmsFault) {
    s.decision = Settlement::Decision::Left;
    s.reason = std::move(why);
    s.wmsFault = wmsFault;
  };

  const std::string expectedKey =
      order.numreg + "|" + std::to_string(order.company) + "|" + std::to_string(order.sendNumber);
  CompanyLink* link = nullptr;
  if (order.masterKey != expectedKey) {
    leave("its master key is not \"" + expectedKey + "\" (registration number|company|send number)", false);
  } else if (link = &linkOf(order.company); !link->unavailable.empty()) {
    leave(link->unavailable, link->wmsFault);
  } else {
    std::string key = order.masterKey;
    WmsProcessState state = WmsProcessState::Unknown;
    link->states->ProcessState(key, state);
    if (link->client->ErrorCode() != 0) {
      leave("the WMS gave no usable answer (" + link->client->ErrorDescription() + ")", true);
    } else {
      s.wms = state;
      switch (state) {
        case WmsProcessState::Confirmed:
        case WmsProcessState::Picked:
          s.decision = Settlement::Decision::Transmitted;
          apply(s, State::Transmitted);
          break;
        case WmsProcessState::Unknown:
        case WmsProcessState::Voided:
          // A failed order stays failed.
          if (policy == SettlePolicy::ConfirmedOnly || dal::is(order.state, State::Failed)) {
            s.decision = Settlement::Decision::Unchanged;
            s.reason = "its process is not confirmed in the WMS";
            break;
          }
          // A transmitted order whose process the WMS voided is voided.
          if (policy == SettlePolicy::Document && state == WmsProcessState::Voided && dal::countsAsSent(order.state)) {
            s.decision = Settlement::Decision::Voided;
            apply(s, State::Voided);
            break;
          }
          s.decision = Settlement::Decision::Failed;
          apply(s, State::Failed);
          break;
        case WmsProcessState::Open:
          if (policy == SettlePolicy::ConfirmedOnly) {
            s.decision = Settlement::Decision::Unchanged;
            s.reason = "its process is not confirmed in the WMS";
            break;
          }
          s.decision = Settlement::Decision::VoidedFailed;
          if (!dryRun_) {
            link->client->ProcessVoid(key);
            if (link->client->ErrorCode() != 0) {
              leave("its open process could not be voided (" + link->client->ErrorDescription() + ")", true);
              break;
            }
          }
          apply(s, State::Failed);
          break;
      }
    }
  }

  log(s);
  return s;
}

Settlement Reconciler::defer(const PickingOrder& order, std::string reason, std::string recordedAt) {
  Settlement s;
  s.order = order;
  s.recordedAt = std::move(recordedAt);
  s.stateAfter = order.state;
  s.decision = Settlement::Decision::Deferred;
  s.reason = std::move(reason);
  log(s);
  return s;
}

void Reconciler::log(const Settlement& s) {
  const PickingOrder& order = s.order;
  std::string message = "Picking order " + std::to_string(order.id) + " (master key " + order.masterKey +
                        ", state " + std::to_string(order.state) + "), WMS " + wmsText(s) + ": " +
                        decisionText(s, dryRun_);
  external::writeServiceLog("Info", kLogClass, kLogProcedure, std::move(message));
}

}  // namespace kora::cli
