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
#include "service/serve_settings.h"
#include "service/service_clock.h"
#include "service/service_metrics.h"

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
/// database connections, claimed through the leases so that several
/// instances share one database. Every attempt goes into the history.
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
  const ServeSettings& settings() const { return settings_; }

  /// What the operator's page acts through: the service's component runtime
  /// and database (new connections, timed when metrics are on), and its
  /// leases, so that an action by hand and the workers never send one
  /// document at once.
  ComponentSession& session();
  ado::ConnectionPtr openConnection();
  Leases& leases();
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
  bool linkUsable(Company& company);
  PassCounts settle(Company& company);
  std::vector<Job> dueDocuments(Company& company, int64_t& nextDueMs);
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
  int64_t lastPruneMs_ = 0;
  ServiceMetrics* metrics_ = nullptr;
};

}  // namespace kora::cli
