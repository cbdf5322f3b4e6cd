/*
 * Stores and reads the attempt history in WM12_ATTEMPT, one row per send, resend, settle or void
 * of a document. record writes rows; list reads them, and latest and latestFailure are built on
 * it. Millisecond times and document numbers are bound as decimal text and cast to BIGINT in the
 * SQL, then read back through a decimal and its text. Outcomes and senders are stored as the
 * lower-case names from kOutcomeNames and senderName. Failure counts are worked out in SQL,
 * relative to the latest row that restarts the count.
 */
#include "store/attempt_history.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <regex>

#include "automation/conversions.h"
#include "automation/value_helpers.h"

namespace kora::cli {

using automation::Variant;

namespace {

// Options for statements that return no rows: a text command with no recordset built.
constexpr long kNoRecords = ado::adCmdText | ado::adExecuteNoRecords;
// The widest reason WM12_REASON holds on every engine.
constexpr size_t kReasonLength = 2000;

// Index order must follow AttemptOutcome: Sent is 0, so outcomeName(Voided) is kOutcomeNames[4].
// An outcome without a name here makes outcomeName throw out_of_range through at.
constexpr std::array kOutcomeNames{"sent", "failed", "skipped", "settled", "voided"};

// Empty text is stored as Null. Columns written with a plain Variant (instance, action) keep empty
// text instead.
Variant text(const std::string& s) { return s.empty() ? Variant::null() : Variant(s); }
Variant bigint(int64_t v) { return Variant(std::to_string(v)); }

// Goes by way of a decimal and its text, then stoll, which throws when the text is not a number.
int64_t wholeNumber(const Variant& v) { return std::stoll(automation::CStr(automation::CDecN(v))); }
// Null reads as empty text, the reverse of text() on the way in.
std::string textOf(const Variant& v) { return v.isNull() ? std::string() : automation::RTrimN(v); }

// Cut at a character boundary: the reason is UTF-8.
std::string cut(std::string s, size_t length) {
  // Example: length 5 and s = "abcdé…", where é takes bytes 4 and 5. s[5] is a continuation byte
  // (10xxxxxx), so at steps back to 4 and the result is "abcd". The result may be shorter than
  // length, never longer.
  if (s.size() <= length) return s;
  size_t at = length;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  s.resize(at);
  return s;
}

// The column order here is the index order readAttempt uses.
constexpr const char* kColumns =
    "WM12_ID, WM12_STARTED, WM12_DURATIONMS, WM12_DITTA_CG18, WM12_NUMREG_CO99, WM12_ID_WM10, WM12_SENDER, "
    "WM12_INSTANCE, WM12_USER, WM12_ACTION, WM12_OUTCOME, WM12_WMSSTEP, WM12_WMSERROR, WM12_REASONCODE, WM12_REASON, "
    "WM12_FINGERPRINT";

// An unknown outcome name reads as Skipped, and any sender but "service" reads as Command, so an
// unrecognised value still loads rather than throwing.
Attempt readAttempt(const ado::RecordsetPtr& rs) {
  Attempt a;
  a.id = wholeNumber(rs->value(size_t{0}));
  a.startedMs = wholeNumber(rs->value(size_t{1}));
  a.durationMs = wholeNumber(rs->value(size_t{2}));
  a.company = automation::CLng(rs->value(size_t{3}));
  a.numreg = wholeNumber(rs->value(size_t{4}));
  if (!rs->value(size_t{5}).isNull()) a.orderId = automation::CLng(rs->value(size_t{5}));
  a.sender = textOf(rs->value(size_t{6})) == "service" ? SenderKind::Service : SenderKind::Command;
  a.instance = textOf(rs->value(size_t{7}));
  a.user = textOf(rs->value(size_t{8}));
  a.action = textOf(rs->value(size_t{9}));
  a.outcome = outcomeFromName(textOf(rs->value(size_t{10}))).value_or(AttemptOutcome::Skipped);
  a.wmsStep = textOf(rs->value(size_t{11}));
  if (!rs->value(size_t{12}).isNull()) a.wmsError = automation::CLng(rs->value(size_t{12}));
  a.reasonCode = textOf(rs->value(size_t{13}));
  a.reason = textOf(rs->value(size_t{14}));
  a.fingerprint = textOf(rs->value(size_t{15}));
  return a;
}

}  // namespace

std::string_view senderName(SenderKind kind) { return kind == SenderKind::Service ? "service" : "command"; }

std::string_view outcomeName(AttemptOutcome outcome) { return kOutcomeNames.at(static_cast<size_t>(outcome)); }

// The reverse of outcomeName: an exact, case-sensitive match, with nullopt for an unknown name.
std::optional<AttemptOutcome> outcomeFromName(std::string_view name) {
  for (size_t i = 0; i < kOutcomeNames.size(); ++i)
    if (name == kOutcomeNames[i]) return static_cast<AttemptOutcome>(i);
  return std::nullopt;
}

// Example: 'password = "abc"; user=x' becomes 'password = "***"; user=x', and "Bearer abc.def"
// becomes "Bearer ***". The names have no word boundary before them, so a name ending in one of
// them, such as apikey or monkey, is masked too.
std::string maskSecrets(std::string_view text) {
  // name=value, name: value, "name":"value"; and an Authorization header's scheme and credentials.
  static const std::regex named(
      R"re(((?:password|passwd|pwd|token|secret|apikey|api_key|key)"?\s*[=:]\s*"?)[^\s";,&]+)re",
      std::regex::icase);
  static const std::regex authorization(R"re(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)re", std::regex::icase);
  std::string out = std::regex_replace(std::string(text), named, "$1***");
  return std::regex_replace(out, authorization, "$1 ***");
}

// When the lookup fails or the 4096-byte buffer is too small, falls back to the effective uid,
// e.g. "uid 1000".
std::string operatingSystemUser() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(::geteuid());
}

int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// durationMs is clamped to INT32_MAX because it is bound as a 32-bit value. The reason is masked
// before it is cut, so a cut never shows part of a secret that masking would have hidden.
void AttemptHistory::record(const Attempt& a) {
  db_.execute(
      "INSERT INTO WM12_ATTEMPT (WM12_STARTED, WM12_DURATIONMS, WM12_DITTA_CG18, WM12_NUMREG_CO99, WM12_ID_WM10, "
      "WM12_SENDER, WM12_INSTANCE, WM12_USER, WM12_ACTION, WM12_OUTCOME, WM12_WMSSTEP, WM12_WMSERROR, "
      "WM12_REASONCODE, WM12_REASON, WM12_FINGERPRINT) "
      "VALUES (CAST(? AS BIGINT), ?, ?, CAST(? AS BIGINT), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {bigint(a.startedMs), Variant(static_cast<int32_t>(std::min<int64_t>(a.durationMs, INT32_MAX))),
       Variant(a.company), bigint(a.numreg), a.orderId ? Variant(*a.orderId) : Variant::null(),
       Variant(std::string(senderName(a.sender))), Variant(a.instance), text(a.user), Variant(a.action),
       Variant(std::string(outcomeName(a.outcome))), text(a.wmsStep),
       a.wmsError ? Variant(*a.wmsError) : Variant::null(), text(a.reasonCode),
       text(cut(maskSecrets(a.reason), kReasonLength)), text(a.fingerprint)},
      kNoRecords);
}

std::vector<Attempt> AttemptHistory::list(const AttemptFilter& filter) {
  // "1 = 1" lets each filter append " AND …" without checking whether it is the first.
  std::string where = " WHERE 1 = 1";
  std::vector<Variant> values;
  if (filter.company) {
    where += " AND WM12_DITTA_CG18 = ?";
    values.emplace_back(*filter.company);
  }
  if (filter.numreg) {
    where += " AND WM12_NUMREG_CO99 = CAST(? AS BIGINT)";
    values.push_back(bigint(*filter.numreg));
  }
  if (filter.sinceMs) {
    where += " AND WM12_STARTED >= CAST(? AS BIGINT)";
    values.push_back(bigint(*filter.sinceMs));
  }
  if (filter.orderId) {
    where += " AND WM12_ID_WM10 = ?";
    values.emplace_back(*filter.orderId);
  }
  if (filter.outcome) {
    where += " AND WM12_OUTCOME = ?";
    values.emplace_back(std::string(outcomeName(*filter.outcome)));
  }
  // The latest N are read newest first and stop there.
  const bool latestFirst = filter.last.has_value();
  auto rs = db_.execute(std::string("SELECT ") + kColumns + " FROM WM12_ATTEMPT" + where + " ORDER BY WM12_ID" +
                            (latestFirst ? " DESC" : ""),
                        values, ado::adCmdText);
  std::vector<Attempt> out;
  // With last set, reading stops after N rows of the descending result, and the reverse restores
  // oldest-first. Example: ids 1..5 with last = 2 read 5, 4 and return 4, 5. With last = 0,
  // nothing is returned.
  for (; !rs->eof() && (!latestFirst || out.size() < *filter.last); rs->moveNext()) out.push_back(readAttempt(rs));
  if (latestFirst) std::reverse(out.begin(), out.end());
  return out;
}

std::optional<Attempt> AttemptHistory::latest(int32_t company, int64_t numreg) {
  AttemptFilter f;
  f.company = company;
  f.numreg = numreg;
  f.last = 1;
  auto found = list(f);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// A null orderId leaves that filter off, so the latest failure at any picking order is returned.
std::optional<Attempt> AttemptHistory::latestFailure(int32_t company, int64_t numreg, std::optional<int32_t> orderId) {
  AttemptFilter f;
  f.company = company;
  f.numreg = numreg;
  f.orderId = orderId;
  f.outcome = AttemptOutcome::Failed;
  f.last = 1;
  auto found = list(f);
  if (found.empty()) return std::nullopt;
  return found.front();
}

namespace {

// Failed attempts at a document after the latest attempt that `restarts` the count.
int failuresAfter(ado::Connection& db, int32_t company, int64_t numreg, const std::string& restarts) {
  // Counts failed rows with an id above the highest id of a row matching restarts; COALESCE to 0
  // counts every failure when none matches. restarts is spliced into the SQL, so it must be a
  // fixed condition over alias S. Example: failed(1), sent(2), failed(3), failed(4) with restarts
  // "sent" gives 2.
  auto rs = db.execute(
      "SELECT COUNT(*) FROM WM12_ATTEMPT A WHERE A.WM12_DITTA_CG18 = ? AND A.WM12_NUMREG_CO99 = CAST(? AS BIGINT) "
      "AND A.WM12_OUTCOME = 'failed' AND A.WM12_ID > COALESCE((SELECT MAX(S.WM12_ID) FROM WM12_ATTEMPT S "
      "WHERE S.WM12_DITTA_CG18 = A.WM12_DITTA_CG18 AND S.WM12_NUMREG_CO99 = A.WM12_NUMREG_CO99 AND (" +
          restarts + ")), 0)",
      {Variant(company), bigint(numreg)}, ado::adCmdText);
  return automation::CLng(rs->value(size_t{0}));
}

}  // namespace

// A failed command attempt also restarts the count, and it is not counted itself, since the
// comparison is ">". Example: service failed(1), command failed(2), service failed(3) gives 1.
int AttemptHistory::failuresSinceLastSuccess(int32_t company, int64_t numreg) {
  return failuresAfter(db_, company, numreg,
                       "S.WM12_OUTCOME = 'sent' OR (S.WM12_SENDER = 'command' AND S.WM12_OUTCOME = 'failed') "
                       "OR S.WM12_REASONCODE = 'retry-requested'");
}

int AttemptHistory::failuresSinceLastSent(int32_t company, int64_t numreg) {
  return failuresAfter(db_, company, numreg, "S.WM12_OUTCOME = 'sent'");
}

// The end is start plus duration, computed in SQL. The result is the latest-ending failure, which
// need not be the latest-started one.
std::optional<int64_t> AttemptHistory::lastFailureEndMs(int32_t company, int64_t numreg) {
  auto rs = db_.execute(
      "SELECT MAX(WM12_STARTED + WM12_DURATIONMS) FROM WM12_ATTEMPT WHERE WM12_DITTA_CG18 = ? AND WM12_NUMREG_CO99 = CAST(? AS BIGINT) "
      "AND WM12_OUTCOME = 'failed'",
      {Variant(company), bigint(numreg)}, ado::adCmdText);
  if (rs->eof() || rs->value(size_t{0}).isNull()) return std::nullopt;
  return wholeNumber(rs->value(size_t{0}));
}

// deleted is filled by execute with the affected-row count.
int64_t AttemptHistory::prune(int64_t beforeMs) {
  long deleted = 0;
  db_.execute("DELETE FROM WM12_ATTEMPT WHERE WM12_STARTED < CAST(? AS BIGINT)", {bigint(beforeMs)}, kNoRecords,
              &deleted);
  return deleted;
}

}  // namespace kora::cli
