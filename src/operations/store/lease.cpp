#include "store/lease.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "automation/error.h"
#include "console/exit_codes.h"
#include "external/service_log.h"
#include "store/connection_loss.h"
#include "store/order_states.h"
#include "wmsws/settings.h"

namespace kora::cli {

using automation::Variant;
using State = dal::PickingOrderState;

namespace {

constexpr long kNoRecords = ado::adCmdText | ado::adExecuteNoRecords;

std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

/// Field 22 of /proc/<pid>/stat (start time in clock ticks since boot); 0
/// when the process does not exist.
int64_t processStart(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoll(field.c_str(), nullptr, 10);
  }
  return 0;
}

/// A whole number from the environment within [low, high], or `fallback`
/// when unset; anything else is refused.
int settingSeconds(const char* name, int fallback, int low, int high) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  int value = 0;
  const char* end = text + std::char_traits<char>::length(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high)
    throw failure(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not '" + text + "'");
  return value;
}

// The due conditions, each reading the company and registration number
// twice more (Resend four times) after the lease's own two.
std::string dueCondition(Due due) {
  switch (due) {
    case Due::New:
      return "NOT EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? AND O.WM10_NUMREG_CO99 = ?)";
    case Due::FirstSend:
      return "NOT EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? AND O.WM10_NUMREG_CO99 = ? "
             "AND O.WM10_INDSTATO IN " +
             sqlStates({State::Recorded, State::UnderWay, State::Transmitted, State::TransmittedOutside}) + ")";
    case Due::ForcedSend:
      return "NOT EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? AND O.WM10_NUMREG_CO99 = ? "
             "AND O.WM10_INDSTATO IN " + sqlStates({State::Recorded, State::UnderWay}) + ")";
    case Due::Resend:
      return "EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = ? AND O.WM10_NUMREG_CO99 = ? "
             "AND O.WM10_INDSTATO = " + sqlState(State::Failed) + " AND O.WM10_ID = (SELECT MAX(M.WM10_ID) FROM WM10_ORDPREL M "
             "WHERE M.WM10_DITTA_CG18 = ? AND M.WM10_NUMREG_CO99 = ?))";
    case Due::Settle: return "1 = 1";
  }
  return "1 = 0";
}

int dueKeyCount(Due due) { return due == Due::Resend ? 2 : due == Due::Settle ? 0 : 1; }

}  // namespace

std::string LeaseOwner::token() const {
  return host + "/" + bootId + "/" + std::to_string(pid) + "/" + std::to_string(pidStart) + "/" + instance;
}

std::string LeaseOwner::describe() const {
  return "host '" + host + "', process " + std::to_string(pid) + " (" + instance + ")";
}

LeaseOwner LeaseOwner::self(std::string instance) {
  LeaseOwner o;
  o.host = hostName();
  o.bootId = firstLine("/proc/sys/kernel/random/boot_id");
  o.pid = ::getpid();
  o.pidStart = processStart(o.pid);
  o.instance = std::move(instance);
  return o;
}

bool LeaseOwner::goneFromThisMachine() const {
  const LeaseOwner me = self({});
  if (host != me.host || bootId != me.bootId || bootId.empty()) return false;
  return processStart(pid) != pidStart;
}

int leaseSeconds() { return settingSeconds("KORA_LEASE_SECONDS", 120, 3, 86400); }

int settleMinAgeSeconds() {
  // The deadline as the WMS client reads it.
  const auto deadline = wmsws::ClientSettings::fromEnvironment().callTimeout;
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(deadline).count();
  return settingSeconds("KORA_SETTLE_MIN_AGE_S", static_cast<int>(2 * seconds), 0, 86400 * 365);
}

std::string databaseNow(ado::Engine engine) {
  switch (engine) {
    case ado::Engine::Sqlite: return "CAST(strftime('%s', 'now') AS INTEGER)";
    case ado::Engine::Postgres: return "CAST(EXTRACT(EPOCH FROM CURRENT_TIMESTAMP) AS BIGINT)";
    case ado::Engine::SqlServer: return "DATEDIFF_BIG(second, '19700101', SYSUTCDATETIME())";
  }
  return {};
}

std::string databaseEpochOf(ado::Engine engine, const std::string& column) {
  switch (engine) {
    case ado::Engine::Sqlite: return "CAST(strftime('%s', " + column + ") AS INTEGER)";
    case ado::Engine::Postgres: return "CAST(EXTRACT(EPOCH FROM " + column + ") AS BIGINT)";
    case ado::Engine::SqlServer: return "DATEDIFF_BIG(second, '19700101', " + column + ")";
  }
  return {};
}

Leases::Leases(const Opener& open, LeaseOwner owner, int seconds)
    : connection_(open, open()), owner_(std::move(owner)), token_(owner_.token()), seconds_(seconds),
      now_(databaseNow(connection_.use()->engine())) {
  renewer_ = std::thread([this] { renewLoop(); });
}

Leases::~Leases() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  renewer_.join();
  // Whatever is still held goes with the process.
  try {
    connection_.use()->execute("DELETE FROM WM11_LEASE WHERE WM11_OWNER = ?", {Variant(token_)}, kNoRecords);
  } catch (const automation::Error&) {
  } catch (const CliError&) {
  }
}

template <typename Statements>
auto Leases::onConnection(Statements statements) {
  try {
    auto db = connection_.use();
    releaseLeftOvers(*db);
    return statements(*db);
  } catch (const automation::Error& e) {
    // Of no further use: the next statement opens a new connection.
    if (isConnectionLoss(e)) connection_.drop();
    throw;
  }
}

void Leases::releaseLeftOvers(ado::Connection& db) {
  std::lock_guard lock(unreleasedMutex_);
  while (!unreleased_.empty()) {
    const auto [company, numreg] = *unreleased_.begin();
    db.execute("DELETE FROM WM11_LEASE WHERE WM11_DITTA_CG18 = ? AND WM11_NUMREG_CO99 = ? AND WM11_OWNER = ?",
               {Variant(company), Variant(std::to_string(numreg)), Variant(token_)}, kNoRecords);
    unreleased_.erase(unreleased_.begin());
  }
}

bool Leases::tryInsert(ado::Connection& db, int32_t company, int64_t numreg, Due due) {
  const std::string key = std::to_string(numreg);
  std::vector<Variant> values{Variant(company),
                              Variant(key),
                              Variant(token_),
                              Variant(owner_.host),
                              Variant(std::to_string(owner_.pid)),
                              Variant(std::to_string(owner_.pidStart)),
                              Variant(owner_.bootId),
                              Variant(owner_.instance),
                              Variant(seconds_),
                              Variant(company),
                              Variant(key)};
  for (int i = 0; i < dueKeyCount(due); ++i) {
    values.emplace_back(company);
    values.emplace_back(key);
  }
  long inserted = 0;
  try {
    db.execute(
        "INSERT INTO WM11_LEASE (WM11_DITTA_CG18, WM11_NUMREG_CO99, WM11_OWNER, WM11_HOST, WM11_PID, WM11_PIDSTART, "
        "WM11_BOOTID, WM11_INSTANCE, WM11_EXPIRES) "
        "SELECT CAST(? AS INTEGER), CAST(? AS BIGINT), ?, ?, CAST(? AS BIGINT), CAST(? AS BIGINT), ?, ?, " +
            now_ + " + CAST(? AS INTEGER) WHERE NOT EXISTS (SELECT 1 FROM WM11_LEASE L WHERE L.WM11_DITTA_CG18 = ? "
                   "AND L.WM11_NUMREG_CO99 = ?) AND " + dueCondition(due),
        values, kNoRecords, &inserted);
  } catch (const automation::Error& e) {
    // Two claims that both found no lease: the key lets one in.
    if (e.number() == -2147217873) return false;
    throw;
  }
  return inserted == 1;
}

bool Leases::stillDue(ado::Connection& db, int32_t company, int64_t numreg, Due due) {
  const std::string key = std::to_string(numreg);
  std::vector<Variant> values{Variant(company), Variant(key)};
  for (int i = 0; i < dueKeyCount(due); ++i) {
    values.emplace_back(company);
    values.emplace_back(key);
  }
  auto rs = db.execute("SELECT COUNT(*) FROM WM11_LEASE L WHERE L.WM11_DITTA_CG18 = ? AND L.WM11_NUMREG_CO99 = ? AND " +
                             dueCondition(due),
                         values, ado::adCmdText);
  return automation::CLng(rs->value(size_t{0})) > 0;
}

std::optional<Leases::Lease> Leases::current(ado::Connection& db, int32_t company, int64_t numreg) {
  auto rs = db.execute("SELECT WM11_HOST, WM11_BOOTID, WM11_PID, WM11_PIDSTART, WM11_INSTANCE, "
                         "CASE WHEN WM11_EXPIRES > " + now_ + " THEN 0 ELSE 1 END FROM WM11_LEASE "
                         "WHERE WM11_DITTA_CG18 = ? AND WM11_NUMREG_CO99 = ?",
                         {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  if (rs->eof()) return std::nullopt;
  Lease lease;
  LeaseOwner& o = lease.owner;
  o.host = automation::RTrimN(rs->value(size_t{0}));
  o.bootId = automation::RTrimN(rs->value(size_t{1}));
  o.pid = std::strtoll(automation::CStr(rs->value(size_t{2})).c_str(), nullptr, 10);
  o.pidStart = std::strtoll(automation::CStr(rs->value(size_t{3})).c_str(), nullptr, 10);
  o.instance = automation::RTrimN(rs->value(size_t{4}));
  lease.expired = automation::CLng(rs->value(size_t{5})) == 1;
  lease.ownerGone = !lease.expired && o.goneFromThisMachine();
  return lease;
}

Leases::Claim Leases::claim(int32_t company, int64_t numreg, Due due) {
  return onConnection([&](ado::Connection& db) { return claimOn(db, company, numreg, due); });
}

Leases::Claim Leases::claimOn(ado::Connection& db, int32_t company, int64_t numreg, Due due) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (tryInsert(db, company, numreg, due)) {
      // The statement that took the lease read the document under a
      // snapshot from its start: on a server, another sender may have
      // claimed, sent and released it before the lease went in, unseen.
      // Asked again now that the lease is in, its order shows.
      if (!stillDue(db, company, numreg, due)) {
        db.execute("DELETE FROM WM11_LEASE WHERE WM11_DITTA_CG18 = ? AND WM11_NUMREG_CO99 = ? AND WM11_OWNER = ?",
                     {Variant(company), Variant(std::to_string(numreg)), Variant(token_)}, kNoRecords);
        return {Outcome::NotDue, std::nullopt};
      }
      std::lock_guard lock(mutex_);
      ++held_;
      return {Outcome::Taken, std::nullopt};
    }
    auto lease = current(db, company, numreg);
    // No lease: the document is not due (or a lease taken meanwhile was
    // released again, after which it is not due either).
    if (!lease) return {Outcome::NotDue, std::nullopt};
    if (!lease->expired && !lease->ownerGone) return {Outcome::Leased, lease->owner};
    // That exact lease is dropped (an expired one only while still expired:
    // its owner may renew it in between) and the claim tried again.
    std::string text = "DELETE FROM WM11_LEASE WHERE WM11_DITTA_CG18 = ? AND WM11_NUMREG_CO99 = ? AND WM11_OWNER = ?";
    if (!lease->ownerGone) text += " AND WM11_EXPIRES <= " + now_;
    db.execute(text, {Variant(company), Variant(std::to_string(numreg)), Variant(lease->owner.token())}, kNoRecords);
  }
  auto lease = current(db, company, numreg);
  if (lease && !lease->expired && !lease->ownerGone) return {Outcome::Leased, lease->owner};
  return {Outcome::NotDue, std::nullopt};
}

void Leases::release(int32_t company, int64_t numreg) {
  {
    std::lock_guard lock(mutex_);
    if (held_ > 0) --held_;
  }
  {
    // Released with the next statement that reaches the database, should
    // this one not: a lease left behind would be renewed with the others
    // and keep the document from every sender, this one included.
    std::lock_guard lock(unreleasedMutex_);
    unreleased_.insert({company, numreg});
  }
  onConnection([](ado::Connection&) {});
}

std::optional<LeaseOwner> Leases::heldByOther(int32_t company, int64_t numreg) {
  return onConnection([&](ado::Connection& db) -> std::optional<LeaseOwner> {
    auto lease = current(db, company, numreg);
    if (!lease || lease->expired || lease->ownerGone || lease->owner.token() == token_) return std::nullopt;
    return lease->owner;
  });
}

void Leases::renewLoop() {
  const auto every = std::chrono::milliseconds(seconds_ * 1000 / 3);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, every, [this] { return stopping_; })) {
    if (held_ == 0) continue;
    lock.unlock();
    try {
      onConnection([&](ado::Connection& db) {
        db.execute("UPDATE WM11_LEASE SET WM11_EXPIRES = " + now_ + " + ? WHERE WM11_OWNER = ?",
                     {Variant(seconds_), Variant(token_)}, kNoRecords);
      });
    } catch (const automation::Error& e) {
      // The next round tries again; a lease that expires meanwhile only lets
      // another sender find the document under way (the database still
      // refuses a second live order).
      external::writeServiceLog("Error", "kora-wms", "lease", "Renewing the leases failed: " + e.description());
    } catch (const CliError& e) {
      external::writeServiceLog("Error", "kora-wms", "lease", "Renewing the leases failed: " + e.message());
    }
    lock.lock();
  }
}

LeaseGuard::~LeaseGuard() {
  try {
    leases_.release(company_, numreg_);
  } catch (const automation::Error&) {
    // Released by the next statement that reaches the database.
  } catch (const CliError&) {
  }
}

}  // namespace kora::cli
