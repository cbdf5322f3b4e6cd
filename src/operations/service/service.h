#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ado/connection.h"
#include "console/global_options.h"
#include "gateway/link_failure.h"
#include "service/database_breaker.h"
#include "service/serve_settings.h"
#include "service/service_clock.h"
#include "service/service_metrics.h"
#include "store/shared_connection.h"

namespace kora::cli {

struct Attempt;
struct ComponentSession;
struct SendOutcome;
class Leases;

/// What one look at a company did, for the log and for tests.
struct PassCounts {
  size_t sent = 0, failed = 0, skipped = 0, settled = 0, notAttempted = 0;
  /// Whether something moved on: a backlog is looked at again at once. A
  /// skip does not count: the same documents would be skipped again at once.
  bool worked() const { return sent + failed + settled > 0; }
  PassCounts& operator+=(const PassCounts& o);
};

/// The unattended sender. For each company: settles orders left in 0 or 1
/// (as reconcile does), sends new documents, and sends failed ones again
/// once settled and once their backoff is due, up to an attempt limit;
/// stops sending while the WMS link is down and probes it. Documents are
/// sent by `workers` threads, each with its own plug-in objects and
/// database connection, claimed through the leases so that several
/// instances share one database. Every attempt goes into the history.
///
/// It opens at most workers + 2 connections: one per worker, one for the
/// leases, and one the company loops, the prune and the page take turns
/// on. A lost connection is the database's outage, not a document's
/// failure: it is dropped and opened again on next use, and the database
/// breaker stops every document until a probe reaches the database.
class Service {
 public:
  /// `metrics` (none: not counted) must outlive the service.
  Service(const GlobalOptions& globals, ServeSettings settings, ServiceClock& clock, std::ostream& out,
          ServiceMetrics* metrics = nullptr);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  /// One look at every company, in turn; returns what it did.
  PassCounts pass();

  /// Looks at each company in a loop of its own until stop() (documents
  /// under way are finished, the rest left), waiting `interval_seconds`
  /// when there was nothing to do; `reload` is asked between looks, and
  /// when it gives settings they replace the current ones.
  void run(const std::function<std::optional<ServeSettings>()>& reload);

  /// Asks run() and the workers to stop after the documents under way.
  void stop();

  bool breakerOpen(int32_t company);
  /// Why the company's breaker is open (meaningful only while it is).
  LinkVerdict breakerCause(int32_t company);
  /// Whether the database is out of reach, and why (empty: it is not).
  std::string databaseOutage() const;
  /// Whether the loops are moving: a round completed, a document was done
  /// or a call to the WMS ended lately (within the longer of the interval
  /// and the WMS client's call deadline, and half a minute). What the
  /// watchdog is pinged on.
  bool progressing();
  /// Something moved on (also what a WMS call's end reports).
  void markProgress();
  const ServeSettings& settings() const { return settings_; }

  /// What the operator's page acts through: the service's component runtime,
  /// its shared connection (within the budget), and its leases, so that an
  /// action by hand and the workers never send one document at once.
  ComponentSession& session();
  SharedConnection& connection();
  Leases& leases();
  /// Runs `work` with the shared connection (an ado::ConnectionPtr that
  /// must not outlive the call). A lost connection is dropped and opens the
  /// database breaker; the failure goes on to the caller.
  template <typename Work>
  auto withConnection(Work work) {
    try {
      auto db = connection().use();
      return work(db.ptr());
    } catch (...) {
      sharedConnectionFailed(std::current_exception());
      throw;
    }
  }
  /// A failure on the shared connection: when it is the database's outage
  /// the connection is dropped and the breaker opens; true then.
  bool sharedConnectionFailed(const std::exception_ptr& failure);
  /// A lost connection was found: the database breaker opens, said once.
  void databaseLost(const std::string& why);
  ServiceMetrics* metrics() const { return metrics_; }
  /// Writes a line to the service's output, with the time.
  void say(const std::string& line);
  /// Counts a recorded attempt in the metrics (when on).
  void counted(const Attempt& attempt);

 private:
  struct Company;
  struct Worker;
  struct Job;
  class Pool;

  PassCounts passCompany(Company& company);
  /// Whether statements may go to the database: the breaker closed, or a
  /// probe due now that reaches it.
  bool databaseUsable();
  bool linkUsable(Company& company, const ado::ConnectionPtr& db);
  PassCounts settle(Company& company, const ado::ConnectionPtr& db);
  std::vector<Job> dueDocuments(Company& company, ado::Connection& db, int64_t& nextDueMs);
  ado::ConnectionPtr openConnection();
  /// One document in a worker's hands: claimed and sent, its attempt
  /// recorded, its outcome said and counted, the breaker moved by it.
  void handle(Worker& worker, const Job& job, PassCounts& counts);
  SendOutcome claimAndSend(Worker& worker, const Job& job);
  void record(Worker& worker, const Job& job, const SendOutcome& outcome, int64_t startedMs);
  void report(const Job& job, const SendOutcome& outcome, PassCounts& counts);
  void moveBreaker(Company& company, const SendOutcome& outcome);
  Company& company(int32_t code);
  void applySettings(ServeSettings settings);
  void prune();

  struct Shared;
  std::unique_ptr<Shared> shared_;
  ServeSettings settings_;
  ServiceClock& clock_;
  std::ostream& out_;
  std::mutex outMutex_;
  std::atomic<bool> stopping_{false};
  std::mutex companiesMutex_;
  std::map<int32_t, std::unique_ptr<Company>> companies_;
  std::unique_ptr<Pool> pool_;
  std::mutex pruneMutex_;
  int64_t nextPruneSteadyMs_ = 0;
  ServiceMetrics* metrics_ = nullptr;
  DatabaseBreaker databaseBreaker_;
  std::atomic<uint64_t> outages_{0};
  std::atomic<int64_t> lastProgressMs_;
  const int64_t startedWallMs_, startedSteadyMs_;
};

}  // namespace kora::cli
