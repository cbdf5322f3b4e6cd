/*
 * Finds picking orders left in state 0 or 1 past a given age and settles each one by asking its
 * company's WMS about the process named by the order's master key. Reconciler creates the DAL
 * object once in its constructor. linkOf builds one CompanyLink per company on first use and
 * caches it, so later orders of that company reuse the client or the reason it cannot be asked.
 * settle checks the key, maps the WMS answer to a decision and a new state (2 or 99), and writes
 * that state through apply unless this is a dry run. It logs one service line per order.
 * Settlement::code, decisionText and wmsText turn a settlement into an exit code and message text.
 */
#include "reconcile_orders.h"

#include <chrono>
#include <ctime>

#include "automation/conversions.h"
#include "automation/date.h"
#include "automation/error.h"
#include "automation/value_helpers.h"
#include "com/registry.h"
#include "dal/CLSWM_PLUGINREGDOCDAL.h"
#include "external/service_log.h"
#include "external/wms_client.h"

namespace kora::cli {

using automation::Variant;
using external::WmsProcessState;

namespace {

constexpr std::string_view kDalProgId = "KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOCDAL";
constexpr const char* kLogClass = "kora-wms";
constexpr const char* kLogProcedure = "reconcile";

// Now less `minutes`, in UTC, as the database's insertion time is written.
automation::Date cutoff(int minutes) {
  // Subtracts the minutes from the system clock, so 10 minutes at 12:00:00 gives 11:50:00.
  const auto when = std::chrono::system_clock::now() - std::chrono::minutes(minutes);
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // gmtime_r splits the instant into UTC fields; tm_year counts from 1900 and tm_mon from 0, hence
  // the +1900 and +1 below.
  gmtime_r(&t, &utc);
  return automation::Date::fromParts(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                     utc.tm_sec);
}

// A date column is rendered as ISO text; any other value type goes through RTrimN as it is.
std::string isoText(const Variant& v) {
  if (v.type() == automation::VarType::Date) return v.date().toIso();
  return automation::RTrimN(v);
}

// Gives the number followed by its name in parentheses, the form every decision message uses.
std::string stateText(int32_t state) { return std::to_string(state) + " (" + std::string(stateName(state)) + ")"; }

}  // namespace

// The WHERE 1 = 0 query returns no rows, so it only tests whether the column can be selected. Any
// automation::Error, whatever its cause, yields false.
bool hasInsertionTime(ado::Connection& connection) {
  try {
    connection.execute("SELECT " + std::string(kInsertionTimeColumn) + " FROM WM10_ORDPREL WHERE 1 = 0", ado::adCmdText);
    return true;
  } catch (const automation::Error&) {
    return false;
  }
}

std::vector<UnsettledOrder> unsettledOrders(ado::Connection& connection, std::optional<int32_t> company,
                                            int olderThanMinutes) {
  // Only orders in state 0 or 1 inserted at or before the cutoff qualify; ORDER BY WM10_ID keeps
  // the output in a stable order.
  std::string text =
      "SELECT WM10_ID, WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_PROGINVIO, WM10_MASTERKEY, WM10_PROCESSOWMS, "
      "WM10_INDSTATO, WM10_DATAINS FROM WM10_ORDPREL WHERE WM10_INDSTATO IN (0, 1) AND WM10_DATAINS <= ?";
  // Values bind to the ? placeholders by position: the cutoff first, then the company when one is
  // given.
  std::vector<Variant> values{Variant(cutoff(olderThanMinutes))};
  if (company) {
    text += " AND WM10_DITTA_CG18 = ?";
    values.emplace_back(*company);
  }
  text += " ORDER BY WM10_ID";
  auto rs = connection.execute(text, values, ado::adCmdText);
  std::vector<UnsettledOrder> orders;
  // Columns are read by index, so these indexes must follow the order of the SELECT list above.
  for (; !rs->eof(); rs->moveNext()) {
    UnsettledOrder u;
    u.order.id = automation::CLng(rs->value(size_t{0}));
    u.order.company = automation::CLng(rs->value(size_t{1}));
    u.order.numreg = automation::RTrimN(rs->value(size_t{2}));
    u.order.sendNumber = automation::CLng(rs->value(size_t{3}));
    // settle compares masterKey exactly with the key it rebuilds, so the text stored here decides
    // whether the WMS is asked at all.
    u.order.masterKey = automation::RTrimN(rs->value(size_t{4}));
    u.order.process = automation::RTrimN(rs->value(size_t{5}));
    u.order.state = automation::CLng(rs->value(size_t{6}));
    u.recordedAt = isoText(rs->value(size_t{7}));
    orders.push_back(std::move(u));
  }
  return orders;
}

// Only Left is a failure; Unchanged counts as Ok. WmsFailed is reported when the WMS caused the
// order to be left, Failed for any other cause.
ExitCode Settlement::code() const {
  if (decision != Decision::Left) return ExitCode::Ok;
  return wmsFault ? ExitCode::WmsFailed : ExitCode::Failed;
}

std::string decisionText(const Settlement& s, bool dryRun) {
  const std::string verb = dryRun ? "would set" : "set";
  switch (s.decision) {
    case Settlement::Decision::Transmitted:
    case Settlement::Decision::Failed: return verb + " to " + stateText(s.stateAfter);
    case Settlement::Decision::VoidedFailed:
      return (dryRun ? "would void the open process, then set to " : "voided the open process, set to ") +
             stateText(s.stateAfter);
    // For Unchanged and Left, stateAfter is still the state the order was read in, because apply
    // resets it when its update is lost.
    case Settlement::Decision::Unchanged: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
    case Settlement::Decision::Left: return "left in " + stateText(s.stateAfter) + ": " + s.reason;
  }
  // Reached only for a decision value outside the enumerators listed.
  return {};
}

// s.wms is set only when the WMS answered without an error code.
std::string wmsText(const Settlement& s) {
  return s.wms ? std::string(external::processStateName(*s.wms)) : std::string("(no answer)");
}

/// One company's WMS settings and its client, made on first use.
struct Reconciler::CompanyLink {
  std::shared_ptr<external::WmsClient> client;
  // The same object as client, reached through dynamic_pointer_cast.
  std::shared_ptr<external::WmsProcessStateQuery> states;
  std::string unavailable;  ///< why the WMS of the company cannot be asked; empty when it can
  // True only when Initialize reported an error, so that company's orders end with WmsFailed
  // rather than Failed.
  bool wmsFault = false;
};

// Creates the DAL COM object and initializes it with the ERP connection and a new service log
// object; dal_ is queried again by linkOf.
Reconciler::Reconciler(ado::ConnectionPtr erp, bool dryRun) : erp_(std::move(erp)), dryRun_(dryRun) {
  dal_ = com::CreateObject(kDalProgId);
  auto dal = com::query<dal::CLSWM_PLUGINREGDOCDAL>(dal_, "CLSWM_PLUGINREGDOCDAL");
  dal->Initialize(erp_->connectionString(), erp_, com::CreateObject(external::kSrvLogProgId));
}

Reconciler::~Reconciler() = default;

// operator[] inserts an empty slot on the first call for a company. The link is kept even when
// unavailable, so a company that is inactive or unreachable is not tried again by this Reconciler.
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
  // The client object must also implement the state query; without it the company cannot be
  // settled.
  link.states = std::dynamic_pointer_cast<external::WmsProcessStateQuery>(client);
  if (!link.states) {
    link.unavailable = "the WMS client cannot tell a process's state";
    return link;
  }
  int32_t code = company;
  link.client->Initialize(code, environment, baseUrl, user, password);
  // A nonzero error code after Initialize marks the link unavailable and counts the cause as a WMS
  // fault.
  if (link.client->ErrorCode() != 0) {
    link.unavailable = "the WMS could not be reached (" + link.client->ErrorDescription() + ")";
    link.wmsFault = true;
  }
  return link;
}

// stateAfter is set before the dry-run return so a dry run reports the state it would write.
void Reconciler::apply(Settlement& s, int32_t newState) {
  s.stateAfter = newState;
  if (dryRun_) return;
  long changed = 0;
  // The WHERE clause also requires the state read earlier, so the update only lands if nobody
  // changed the row since. For an order read in state 1 that another sender has meanwhile set to
  // 2, no row matches and changed stays 0.
  erp_->execute("UPDATE WM10_ORDPREL SET WM10_INDSTATO = ? WHERE WM10_ID = ? AND WM10_INDSTATO = ?",
                {Variant(newState), Variant(s.order.id), Variant(s.order.state)},
                ado::adCmdText | ado::adExecuteNoRecords, &changed);
  if (changed == 1) {
    s.applied = true;
    return;
  }
  // A lost update turns the settlement into Left and restores stateAfter, so the reported state is
  // the one that was read.
  s.decision = Settlement::Decision::Left;
  s.stateAfter = s.order.state;
  s.reason = "its state changed while the WMS was asked; run reconcile again";
}

Settlement Reconciler::settle(const PickingOrder& order, SettlePolicy policy, std::string recordedAt) {
  Settlement s;
  s.order = order;
  s.recordedAt = std::move(recordedAt);
  s.stateAfter = order.state;
  // Marks the order as left with a reason; the WMS-fault flag decides between WmsFailed and Failed
  // in code().
  auto leave = [&](std::string why, bool wmsFault) {
    s.decision = Settlement::Decision::Left;
    s.reason = std::move(why);
    s.wmsFault = wmsFault;
  };

  // numreg "1000001", company 1 and send 1 give "1000001|1|1". An order whose stored key differs
  // is left without asking the WMS and without a WMS fault.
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
    // The answer comes back through state; a failed call shows only in the client's error code
    // checked below.
    link->states->ProcessState(key, state);
    if (link->client->ErrorCode() != 0) {
      leave("the WMS gave no usable answer (" + link->client->ErrorDescription() + ")", true);
    } else {
      s.wms = state;
      // Confirmed or picked becomes 2. Unknown or voided becomes 99. Open is voided in the WMS
      // first, then becomes 99. Under ConfirmedOnly every answer except confirmed or picked leaves
      // the state unchanged and writes nothing.
      switch (state) {
        case WmsProcessState::Confirmed:
        case WmsProcessState::Picked:
          s.decision = Settlement::Decision::Transmitted;
          apply(s, 2);
          break;
        case WmsProcessState::Unknown:
        case WmsProcessState::Voided:
          if (policy == SettlePolicy::ConfirmedOnly) {
            s.decision = Settlement::Decision::Unchanged;
            s.reason = "its process is not confirmed in the WMS";
            break;
          }
          s.decision = Settlement::Decision::Failed;
          apply(s, 99);
          break;
        case WmsProcessState::Open:
          if (policy == SettlePolicy::ConfirmedOnly) {
            s.decision = Settlement::Decision::Unchanged;
            s.reason = "its process is not confirmed in the WMS";
            break;
          }
          s.decision = Settlement::Decision::VoidedFailed;
          // A dry run skips the void call but still reports VoidedFailed and the state 99 it would
          // write.
          if (!dryRun_) {
            link->client->ProcessVoid(key);
            if (link->client->ErrorCode() != 0) {
              // When the void fails, leave replaces the VoidedFailed decision and apply is not
              // reached, so the order keeps its state.
              leave("its open process could not be voided (" + link->client->ErrorDescription() + ")", true);
              break;
            }
          }
          apply(s, 99);
          break;
      }
    }
  }

  // Logged for every order, whatever the decision and in dry runs too.
  std::string message = "Picking order " + std::to_string(order.id) + " (master key " + order.masterKey +
                        ", state " + std::to_string(order.state) + "), WMS " + wmsText(s) + ": " +
                        decisionText(s, dryRun_);
  external::writeServiceLog("Info", kLogClass, kLogProcedure, std::move(message));
  return s;
}

}  // namespace kora::cli
