/*
 * Counts documents and picking orders by state for the status views, from WM10_ORDPREL (orders)
 * and WM12_ATTEMPT (attempts). kLatestOrder keeps only the highest WM10_ID of each document.
 * kNeedsAttentionNow accepts a document with a 'needs-attention' attempt whose id is above the
 * last reset attempt (sent, a failed command send, or retry-requested), with 0 when there is none.
 * stateCounts, documentsNeedingAttention and needsAttention share both fragments, so their counts
 * agree.
 */
#include "store/document_counts.h"

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "dal/picking_order_state.h"
#include "store/documents.h"
#include "store/order_states.h"

namespace kora::cli {

using automation::Variant;
using State = dal::PickingOrderState;

namespace {

// Every count is converted to a decimal, then to text, then parsed into a 64-bit integer.
int64_t wholeNumber(const Variant& v) { return std::stoll(automation::CStr(automation::CDecN(v))); }

// " IN (?, ?, ...)" with one mark per company, and the values to bind.
std::string companiesIn(const std::vector<int32_t>& companies, std::vector<Variant>& values) {
  std::string marks;
  for (int32_t c : companies) {
    // For {3, 7} this gives " IN (?, ?)" and appends 3 and 7 to values.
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
  // New documents are counted by listing them with pendingDocuments, the same selection that the
  // pending sends use.
  counts.newDocuments = static_cast<int64_t>(pendingDocuments(db, company).size());
  // Under way counts each document once if any of its orders, not only the latest, is Recorded or
  // UnderWay.
  auto live = db.execute(
      "SELECT COUNT(DISTINCT O.WM10_NUMREG_CO99) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
      "AND O.WM10_INDSTATO IN " + sqlStates({State::Recorded, State::UnderWay}),
      {Variant(company)}, ado::adCmdText);
  counts.underWay = wholeNumber(live->value(size_t{0}));
  // Grouped over each document's latest order only, so a document whose first order failed and
  // whose second was sent counts once, as sent.
  auto rs = db.execute(std::string("SELECT O.WM10_INDSTATO, COUNT(*) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
                                   "AND ") +
                           kLatestOrder + " GROUP BY O.WM10_INDSTATO",
                       {Variant(company)}, ado::adCmdText);
  for (; !rs->eof(); rs->moveNext()) {
    const int32_t state = automation::CLng(rs->value(size_t{0}));
    const int64_t n = wholeNumber(rs->value(size_t{1}));
    // A state that none of the three tests match adds to no count.
    if (dal::countsAsSent(state)) counts.sent += n;
    if (dal::is(state, State::Voided)) counts.voided += n;
    if (dal::is(state, State::Failed)) counts.failed += n;
  }
  // Failed counts the documents the service still retries.
  counts.needsAttention = documentsNeedingAttention(db, company);
  // Subtracting keeps the two counts disjoint, since documentsNeedingAttention counts only
  // documents whose latest order failed: with 5 failed and 2 needing attention, failed becomes 3.
  counts.failed -= counts.needsAttention;
  return counts;
}

// Counts every order, not only each document's latest; a state with no orders is absent from the
// map.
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
                                   "AND O.WM10_INDSTATO = ") + sqlState(State::Failed) + " AND " +
                           kLatestOrder + " AND " + kNeedsAttentionNow,
                       {Variant(company)}, ado::adCmdText);
  return wholeNumber(rs->value(size_t{0}));
}

bool needsAttention(ado::Connection& db, int32_t company, int64_t numreg) {
  // The registration number is bound as decimal text and cast back to BIGINT in the SQL.
  auto rs = db.execute(std::string("SELECT COUNT(*) FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? "
                                   "AND O.WM10_NUMREG_CO99 = CAST(? AS BIGINT) AND O.WM10_INDSTATO = ") +
                           sqlState(State::Failed) + " AND " +
                           kLatestOrder + " AND " + kNeedsAttentionNow,
                       {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  return wholeNumber(rs->value(size_t{0})) > 0;
}

std::vector<std::pair<int64_t, bool>> sendsAndFailuresSince(ado::Connection& db, const std::vector<int32_t>& companies,
                                                            int64_t fromMs) {
  std::vector<Variant> values;
  const std::string in = companiesIn(companies, values);
  values.emplace_back(std::to_string(fromMs));
  auto rs = db.execute("SELECT WM12_STARTED, WM12_OUTCOME FROM WM12_ATTEMPT WHERE WM12_DITTA_CG18" + in +
                           " AND WM12_STARTED >= CAST(? AS BIGINT) AND WM12_OUTCOME IN ('sent', 'failed')",
                       values, ado::adCmdText);
  std::vector<std::pair<int64_t, bool>> out;
  // Rows come in no set order, since the query has no ORDER BY; the boolean is true only for
  // 'sent'.
  for (; !rs->eof(); rs->moveNext())
    out.emplace_back(wholeNumber(rs->value(size_t{0})), automation::RTrimN(rs->value(size_t{1})) == "sent");
  return out;
}

}  // namespace kora::cli
