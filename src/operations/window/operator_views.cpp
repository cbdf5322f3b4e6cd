#include "window/operator_views.h"

#include "store/attempt_history.h"
#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "store/history_view.h"
#include "store/picking_orders.h"
#include "service/retry_backoff.h"

namespace kora::cli {

using automation::Variant;

namespace {

constexpr int64_t kHourMs = 3'600'000;
// The page lists at most this many failed documents; the counts say how many there are.
constexpr size_t kListedDocuments = 200;

int64_t wholeNumber(const Variant& v) { return std::stoll(automation::CStr(automation::CDecN(v))); }

// " IN (?, ?, ...)" with one mark per company, and the values to bind.
std::string companiesIn(const std::vector<int32_t>& companies, std::vector<Variant>& values) {
  std::string marks;
  for (int32_t c : companies) {
    marks += marks.empty() ? "?" : ", ?";
    values.emplace_back(c);
  }
  return " IN (" + marks + ")";
}

// The document's latest picking order, as a condition on the order aliased O.
constexpr const char* kLatestOrder =
    "O.WM10_ID = (SELECT MAX(L.WM10_ID) FROM WM10_ORDPREL L WHERE L.WM10_DITTA_CG18 = O.WM10_DITTA_CG18 "
    "AND L.WM10_NUMREG_CO99 = O.WM10_NUMREG_CO99)";

// The document of order O was recorded as needing attention since its
// failures were last counted afresh (it was sent, sent by hand, or handed
// back for a retry): as the service counts them.
constexpr const char* kNeedsAttentionNow =
    "EXISTS (SELECT 1 FROM WM12_ATTEMPT A WHERE A.WM12_DITTA_CG18 = O.WM10_DITTA_CG18 "
    "AND A.WM12_NUMREG_CO99 = O.WM10_NUMREG_CO99 AND A.WM12_REASONCODE = 'needs-attention' "
    "AND A.WM12_ID > COALESCE((SELECT MAX(S.WM12_ID) FROM WM12_ATTEMPT S WHERE S.WM12_DITTA_CG18 = A.WM12_DITTA_CG18 "
    "AND S.WM12_NUMREG_CO99 = A.WM12_NUMREG_CO99 AND (S.WM12_OUTCOME = 'sent' OR (S.WM12_SENDER = 'command' "
    "AND S.WM12_OUTCOME = 'failed') OR S.WM12_REASONCODE = 'retry-requested')), 0))";

}  // namespace

StateCounts stateCounts(ado::Connection& db, int32_t company) {
  StateCounts counts;
  counts.newDocuments = static_cast<int64_t>(pendingDocuments(db, company).size());
  auto live = db.execute(
      "SELECT COUNT(DISTINCT O.WM10_NUMREG_CO99) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
      "AND O.WM10_INDSTATO IN (0, 1)",
      {Variant(company)}, ado::adCmdText);
  counts.underWay = wholeNumber(live->value(size_t{0}));
  auto rs = db.execute(std::string("SELECT O.WM10_INDSTATO, COUNT(*) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
                                   "AND ") +
                           kLatestOrder + " GROUP BY O.WM10_INDSTATO",
                       {Variant(company)}, ado::adCmdText);
  for (; !rs->eof(); rs->moveNext()) {
    const int32_t state = automation::CLng(rs->value(size_t{0}));
    const int64_t n = wholeNumber(rs->value(size_t{1}));
    if (dal::countsAsSent(state)) counts.sent += n;
    if (state == 7) counts.voided += n;
    if (state == 99) counts.failed += n;
  }
  // Failed counts the documents the service still retries.
  counts.needsAttention = documentsNeedingAttention(db, company);
  counts.failed -= counts.needsAttention;
  return counts;
}

std::map<int32_t, int64_t> ordersByState(ado::Connection& db, const std::vector<int32_t>& companies) {
  std::vector<Variant> values;
  const std::string in = companiesIn(companies, values);
  auto rs = db.execute("SELECT WM10_INDSTATO, COUNT(*) FROM WM10_ORDPREL WHERE WM10_DITTA_CG18" + in +
                           " GROUP BY WM10_INDSTATO",
                       values, ado::adCmdText);
  std::map<int32_t, int64_t> counts;
  for (; !rs->eof(); rs->moveNext())
    counts[automation::CLng(rs->value(size_t{0}))] = wholeNumber(rs->value(size_t{1}));
  return counts;
}

int64_t documentsNeedingAttention(ado::Connection& db, int32_t company) {
  auto rs = db.execute(std::string("SELECT COUNT(*) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
                                   "AND O.WM10_INDSTATO = 99 AND ") +
                           kLatestOrder + " AND " + kNeedsAttentionNow,
                       {Variant(company)}, ado::adCmdText);
  return wholeNumber(rs->value(size_t{0}));
}

bool needsAttention(ado::Connection& db, int32_t company, int64_t numreg) {
  auto rs = db.execute(std::string("SELECT COUNT(*) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
                                   "AND O.WM10_NUMREG_CO99 = CAST(? AS BIGINT) AND O.WM10_INDSTATO = 99 AND ") +
                           kLatestOrder + " AND " + kNeedsAttentionNow,
                       {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  return wholeNumber(rs->value(size_t{0})) > 0;
}

nlohmann::ordered_json failedDocumentsView(ado::Connection& db, const ServeSettings& settings) {
  const RetryBackoff backoff{settings.retryFirstSeconds * int64_t{1000}, settings.retryMaxSeconds * int64_t{1000},
                             settings.retryJitter};
  AttemptHistory history(db);
  auto list = nlohmann::ordered_json::array();
  for (int32_t company : settings.companies) {
    for (const auto& doc : failedDocuments(db, company, std::nullopt)) {
      if (list.size() >= kListedDocuments) return list;
      AttemptFilter filter;
      filter.company = company;
      filter.numreg = doc.numreg;
      filter.last = 20;
      const auto attempts = history.list(filter);
      const Attempt* lastFailure = nullptr;
      for (const auto& a : attempts)
        if (a.outcome == AttemptOutcome::Failed) lastFailure = &a;
      const bool attention = needsAttention(db, company, doc.numreg);
      const int failures = history.failuresSinceLastSuccess(company, doc.numreg);
      nlohmann::ordered_json next = nullptr;
      if (!attention && lastFailure && failures > 0)
        next = utcText(lastFailure->startedMs + backoff.delayMs(failures, company, doc.numreg));
      list.push_back({{"company", company},
                      {"numreg", std::to_string(doc.numreg)},
                      {"documentCode", doc.documentCode},
                      {"state", attention ? "needs attention" : "failed"},
                      {"failures", failures},
                      {"reason", lastFailure ? lastFailure->reason : std::string()},
                      {"wmsStep", lastFailure ? lastFailure->wmsStep : std::string()},
                      {"lastAttempt", attempts.empty() ? nlohmann::ordered_json(nullptr)
                                                       : nlohmann::ordered_json(utcText(attempts.back().startedMs))},
                      {"nextRetry", next}});
    }
  }
  return list;
}

std::optional<nlohmann::ordered_json> documentTimeline(ado::Connection& db, int32_t company, int64_t numreg) {
  const auto found = findDocument(db, company, numreg);
  if (!found) return std::nullopt;
  auto orders = nlohmann::ordered_json::array();
  auto rs = db.execute(
      "SELECT WM10_ID, WM10_PROGINVIO, WM10_MASTERKEY, WM10_INDSTATO, WM10_DATAINS FROM WM10_ORDPREL "
      "WHERE WM10_DITTA_CG18 = ? AND WM10_NUMREG_CO99 = ? ORDER BY WM10_ID",
      {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  for (; !rs->eof(); rs->moveNext()) {
    const int32_t state = automation::CLng(rs->value(size_t{3}));
    orders.push_back({{"id", automation::CLng(rs->value(size_t{0}))},
                      {"sendNumber", automation::CLng(rs->value(size_t{1}))},
                      {"masterKey", automation::RTrimN(rs->value(size_t{2}))},
                      {"state", state},
                      {"stateName", stateName(state)},
                      {"recordedAt", automation::RTrimN(rs->value(size_t{4}))}});
  }
  AttemptFilter filter;
  filter.company = company;
  filter.numreg = numreg;
  filter.last = 500;
  auto attempts = nlohmann::ordered_json::array();
  for (const auto& a : AttemptHistory(db).list(filter)) attempts.push_back(attemptJson(a));
  return nlohmann::ordered_json{{"company", company},
                                {"numreg", std::to_string(numreg)},
                                {"documentCode", found->documentCode},
                                {"orders", orders},
                                {"attempts", attempts}};
}

nlohmann::ordered_json hourlyChart(ado::Connection& db, const std::vector<int32_t>& companies, int64_t nowMs) {
  const int64_t firstHour = (nowMs / kHourMs - 23) * kHourMs;
  std::vector<Variant> values;
  const std::string in = companiesIn(companies, values);
  values.emplace_back(std::to_string(firstHour));
  auto rs = db.execute("SELECT WM12_STARTED, WM12_OUTCOME FROM WM12_ATTEMPT WHERE WM12_DITTA_CG18" + in +
                           " AND WM12_STARTED >= CAST(? AS BIGINT) AND WM12_OUTCOME IN ('sent', 'failed')",
                       values, ado::adCmdText);
  std::vector<std::pair<int64_t, int64_t>> hours(24);
  for (; !rs->eof(); rs->moveNext()) {
    const int64_t at = (wholeNumber(rs->value(size_t{0})) - firstHour) / kHourMs;
    if (at < 0 || at >= 24) continue;
    (automation::RTrimN(rs->value(size_t{1})) == "sent" ? hours[at].first : hours[at].second)++;
  }
  auto out = nlohmann::ordered_json::array();
  for (size_t i = 0; i < hours.size(); ++i)
    out.push_back({{"hour", utcText(firstHour + static_cast<int64_t>(i) * kHourMs)},
                   {"sent", hours[i].first},
                   {"failed", hours[i].second}});
  return out;
}

}  // namespace kora::cli
