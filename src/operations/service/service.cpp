#include "service/service.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <random>
#include <thread>

#include "store/attempt_history.h"
#include "automation/error.h"
#include "gateway/batch_sender.h"
#include "gateway/claimed_send.h"
#include "store/document_fingerprint.h"
#include "store/document_counts.h"
#include "store/documents.h"
#include "store/history_view.h"
#include "external/service_log.h"
#include "store/connection_loss.h"
#include "store/database.h"
#include "store/lease.h"
#include "store/schema_check.h"
#include "store/shared_connection.h"
#include "gateway/reconcile_orders.h"
#include "gateway/recorded_send.h"
#include "service/retry_backoff.h"
#include "gateway/send_many.h"
#include "gateway/session.h"
#include "gateway/settle_document.h"
#include "gateway/settle_first.h"
#include "gateway/settlement_attempt.h"
#include "gateway/wms_probe.h"
#include "wmsws/settings.h"

namespace kora::cli {

namespace {

constexpr const char* kLogClass = "kora-wms";
constexpr const char* kLogProcedure = "serve";
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kPruneEveryMs = 3'600'000;
constexpr int64_t kPruneRetryMs = 60'000;
// While the database is out of reach the loops look every second, so that
// the probes' backoff, not the interval, says when it is tried again.
constexpr int64_t kOutageLookMs = 1000;

std::string errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const automation::Error& error) {
    return error.description() + " (error " + std::to_string(error.number()) + ")";
  } catch (const CliError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "unknown failure";
}

}  // namespace

PassCounts& PassCounts::operator+=(const PassCounts& o) {
  sent += o.sent;
  failed += o.failed;
  skipped += o.skipped;
  settled += o.settled;
  notAttempted += o.notAttempted;
  return *this;
}

/// What every thread of the service shares: the component's runtime, the
/// connection the loops take turns on, and this instance's leases (with a
/// connection of their own).
struct Service::Shared {
  Shared(const GlobalOptions& globals, const std::string& instance, SharedConnection::Opener open)
      : session(globals, SchemaUse::Current, Access::ReadWrite, SessionConnections::One),
        connection(std::move(open), session.erp),
        leases(session.opener(), LeaseOwner::self("service " + instance)) {
    // Only the shared connection keeps the one the session opened.
    session.erp.reset();
    session.reader.reset();
  }
  ComponentSession session;
  SharedConnection connection;
  Leases leases;
};

/// One company's loop: its breaker and when its next retry is due.
struct Service::Company {
  Company(int32_t code, int threshold) : code(code), breaker(threshold) {}
  int32_t code;
  LinkBreaker breaker;
  bool inactive = false;  // the company's WMS integration was found off (said once)
  int64_t nextDueMs = 0;
};

/// A document to send, and how it is due.
struct Service::Job {
  int32_t company = 0;
  DocumentRef document;
  bool retry = false;
};

/// A worker's own plug-in objects and connection (the component's and the
/// worker's own reads on one), opened on first use and again after a
/// failure (a database that went away).
struct Service::Worker {
  ado::ConnectionPtr db;
  uint64_t outage = 0;  // the database outages there had been when `db` was opened
  std::map<int32_t, std::unique_ptr<BatchSender>> senders;
  std::unique_ptr<Reconciler> reconciler;

  void reset() {
    senders.clear();
    reconciler.reset();
    db.reset();
  }
};

/// The workers: each runs jobs one at a time on its own Worker; run() hands
/// out a list and waits until every job of it is done (or dropped on stop).
class Service::Pool {
 public:
  Pool(Service& service, int size) : service_(service) {
    for (int i = 0; i < size; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  size_t size() const { return threads_.size(); }

  PassCounts run(std::vector<Job> jobs) {
    Batch batch;
    batch.remaining = jobs.size();
    if (jobs.empty()) return {};
    {
      std::lock_guard lock(mutex_);
      for (auto& j : jobs) queue_.push_back({std::move(j), &batch});
    }
    wake_.notify_all();
    std::unique_lock lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.remaining == 0; });
    return batch.counts;
  }

 private:
  struct Batch {
    std::mutex mutex;
    std::condition_variable done;
    size_t remaining = 0;
    PassCounts counts;
  };
  struct Queued {
    Job job;
    Batch* batch;
  };

  void work() {
    Worker worker;
    for (;;) {
      Queued next;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      PassCounts counts;
      service_.handle(worker, next.job, counts);
      service_.markProgress();
      {
        std::lock_guard lock(next.batch->mutex);
        next.batch->counts += counts;
        --next.batch->remaining;
      }
      next.batch->done.notify_all();
    }
  }

  Service& service_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

Service::Service(const GlobalOptions& globals, ServeSettings settings, ServiceClock& clock, std::ostream& out,
                 ServiceMetrics* metrics)
    : shared_(std::make_unique<Shared>(globals, settings.instance, [this] { return openConnection(); })),
      settings_(std::move(settings)),
      clock_(clock),
      out_(out),
      metrics_(metrics),
      databaseBreaker_(settings_.intervalSeconds * int64_t{1000}),
      lastProgressMs_(clock.steadyMs()),
      startedWallMs_(clock.nowMs()),
      startedSteadyMs_(clock.steadyMs()) {
  if (metrics_) shared_->connection.use()->setObserver(metrics_->databaseObserver());
  applySettings(settings_);
}

ComponentSession& Service::session() { return shared_->session; }
SharedConnection& Service::connection() { return shared_->connection; }
Leases& Service::leases() { return shared_->leases; }

std::string Service::databaseOutage() const {
  if (databaseBreaker_.open()) return databaseBreaker_.cause();
  return databaseFileGone(shared_->session.target);
}

void Service::markProgress() { lastProgressMs_ = clock_.steadyMs(); }

bool Service::progressing() {
  const auto callDeadline = wmsws::ClientSettings::fromEnvironment().callTimeout.count();
  const int64_t allowance = std::max<int64_t>(settings_.intervalSeconds * int64_t{1000}, callDeadline) + 30'000;
  return clock_.steadyMs() - lastProgressMs_.load() <= allowance;
}

bool Service::sharedConnectionFailed(const std::exception_ptr& failure) {
  if (!isDatabaseOutage(failure)) return false;
  shared_->connection.drop();
  databaseLost(errorText(failure));
  return true;
}

void Service::databaseLost(const std::string& why) {
  if (metrics_) metrics_->setDatabaseUp(false);
  if (!databaseBreaker_.trip(why, clock_.steadyMs())) return;
  // Every connection opened before is suspect: each is opened again on
  // its next use, not found dead by a document after the database is back.
  ++outages_;
  shared_->connection.drop();
  shared_->leases.dropConnection();
  const std::string what = "cannot be reached (" + why +
                           "): no document is attempted until it answers; tried again within " +
                           std::to_string(settings_.intervalSeconds) + " s";
  say("the database " + what);
  external::writeServiceLog("Error", kLogClass, kLogProcedure, "The database " + what);
}

bool Service::databaseUsable() {
  if (!databaseBreaker_.open()) {
    const std::string gone = databaseFileGone(shared_->session.target);
    if (gone.empty()) return true;
    databaseLost(gone);
  }
  if (!databaseBreaker_.takeProbe(clock_.steadyMs())) return false;
  int64_t waiting = 0;
  try {
    auto db = shared_->connection.use();
    probeDatabase(*db);
    for (int32_t code : settings_.companies) {
      const StateCounts c = stateCounts(*db, code);
      waiting += c.newDocuments + c.failed + c.underWay;
    }
  } catch (...) {
    if (isDatabaseOutage(std::current_exception())) shared_->connection.drop();
    return false;
  }
  const int64_t outMs = databaseBreaker_.openForMs(clock_.steadyMs());
  if (!databaseBreaker_.reset()) return true;
  if (metrics_) metrics_->setDatabaseUp(true);
  const std::string what = "answers again after " + std::to_string(outMs / 1000) + " s: sending resumes (" +
                           std::to_string(waiting) + " documents waiting)";
  say("the database " + what);
  external::writeServiceLog("Info", kLogClass, kLogProcedure, "The database " + what);
  return true;
}

ado::ConnectionPtr Service::openConnection() {
  ado::ConnectionPtr c = shared_->session.opener()();
  if (metrics_) c->setObserver(metrics_->databaseObserver());
  return c;
}

void Service::counted(const Attempt& a) {
  if (!metrics_) return;
  metrics_->attempt(a.company, a.action, outcomeName(a.outcome));
  switch (a.outcome) {
    case AttemptOutcome::Sent:
      metrics_->documentSent(a.company);
      break;
    case AttemptOutcome::Failed:
      metrics_->documentFailed(a.company, a.wmsStep);
      break;
    case AttemptOutcome::Skipped:
      metrics_->documentSkipped(a.company, a.reasonCode);
      break;
    default:
      break;
  }
}

Service::~Service() {
  stop();
  pool_.reset();
}

void Service::applySettings(ServeSettings settings) {
  settings_ = std::move(settings);
  std::lock_guard lock(companiesMutex_);
  for (int32_t code : settings_.companies)
    if (!companies_.count(code)) companies_[code] = std::make_unique<Company>(code, settings_.breakerFailures);
  if (!pool_ || pool_->size() != static_cast<size_t>(settings_.workers)) {
    pool_.reset();
    pool_ = std::make_unique<Pool>(*this, settings_.workers);
  }
  if (metrics_) metrics_->setWorkers(settings_.workers);
}

Service::Company& Service::company(int32_t code) {
  std::lock_guard lock(companiesMutex_);
  return *companies_.at(code);
}

bool Service::breakerOpen(int32_t code) { return company(code).breaker.open(); }
LinkVerdict Service::breakerCause(int32_t code) { return company(code).breaker.cause(); }

void Service::stop() {
  stopping_ = true;
  clock_.notify();
}

void Service::say(const std::string& line) {
  // Each line with its time: an operator reads the output long after.
  const std::string stamped = utcText(clock_.nowMs()) + " " + line + "\n";
  std::lock_guard lock(outMutex_);
  out_ << stamped << std::flush;
}

PassCounts Service::pass() {
  PassCounts total;
  for (int32_t code : settings_.companies) {
    if (stopping_) break;
    total += passCompany(company(code));
  }
  prune();
  return total;
}

void Service::prune() {
  {
    // Hourly on the monotonic clock (a step of the wall clock neither
    // repeats nor skips it); a failure is tried again in a minute.
    std::lock_guard lock(pruneMutex_);
    const int64_t steady = clock_.steadyMs();
    if (steady < nextPruneSteadyMs_ || databaseBreaker_.open()) return;
    nextPruneSteadyMs_ = steady + kPruneRetryMs;
  }
  try {
    int64_t pruned = 0;
    {
      auto db = shared_->connection.use();
      // Never by more than the monotonic clock has run since the start: a
      // wall clock stepped a hundred days forward prunes no history.
      const int64_t now = std::min(clock_.nowMs(), startedWallMs_ + (clock_.steadyMs() - startedSteadyMs_));
      pruned = AttemptHistory(*db).prune(now - settings_.retentionDays * kDayMs);
    }
    {
      std::lock_guard lock(pruneMutex_);
      nextPruneSteadyMs_ = clock_.steadyMs() + kPruneEveryMs;
    }
    if (pruned)
      external::writeServiceLog("Info", kLogClass, kLogProcedure,
                                "Pruned " + std::to_string(pruned) + " history rows older than " +
                                    std::to_string(settings_.retentionDays) + " days");
  } catch (...) {
    const auto failure = std::current_exception();
    if (!sharedConnectionFailed(failure))
      external::writeServiceLog("Error", kLogClass, kLogProcedure,
                                "Pruning the history failed: " + errorText(failure));
  }
}

PassCounts Service::passCompany(Company& c) {
  PassCounts counts;
  if (!databaseUsable()) return counts;
  try {
    std::vector<Job> jobs;
    {
      // The shared connection for the round's reads and settlements, not
      // for the sends: the workers have their own.
      auto db = shared_->connection.use();
      if (!linkUsable(c, db.ptr())) return counts;
      // Off: every document would be skipped, round after round; the
      // company is looked at again each interval.
      if (!wmsActive(db.ptr(), c.code)) {
        if (!c.inactive)
          say("company " + std::to_string(c.code) + ": the WMS integration is not active (WM00_FLGWMSATTIVO in "
              "WM00_CONFIG): nothing is sent or settled; looked at again every " +
              std::to_string(settings_.intervalSeconds) + " s");
        c.inactive = true;
        return counts;
      }
      if (c.inactive) say("company " + std::to_string(c.code) + ": the WMS integration is active: sending resumes");
      c.inactive = false;
      counts += settle(c, db.ptr());
      if (stopping_) return counts;
      int64_t nextDue = 0;
      jobs = dueDocuments(c, *db, nextDue);
      c.nextDueMs = nextDue;
    }
    counts += pool_->run(std::move(jobs));
  } catch (...) {
    // The database's outage is not this company's: the breaker says it once.
    const auto failure = std::current_exception();
    if (!sharedConnectionFailed(failure)) {
      const std::string why = errorText(failure);
      say("company " + std::to_string(c.code) + ": this round stopped: " + why);
      external::writeServiceLog("Error", kLogClass, kLogProcedure,
                                "Company " + std::to_string(c.code) + ": this round stopped: " + why);
    }
  }
  // The component's log lines are kept for commands that explain a send;
  // nothing here reads them, and a breaker open for days would pile up the
  // probes' lines.
  shared_->session.runtime.takeLines();
  return counts;
}

bool Service::linkUsable(Company& c, const ado::ConnectionPtr& db) {
  if (!c.breaker.open()) return true;
  std::string why;
  const LinkVerdict verdict = probeWms(db, c.code, why);
  c.breaker.record(verdict);
  if (verdict == LinkVerdict::Answered) {
    say("company " + std::to_string(c.code) + ": the WMS answers again: sending resumes");
    external::writeServiceLog("Info", kLogClass, kLogProcedure,
                              "Company " + std::to_string(c.code) + ": the WMS answers again: sending resumes");
    return true;
  }
  // One line a round while it lasts, with what it holds back.
  const StateCounts waiting = stateCounts(*db, c.code);
  external::writeServiceLog("Warning", kLogClass, kLogProcedure,
                            "Company " + std::to_string(c.code) + ": " + linkVerdictText(verdict) + " (" + why +
                                "): nothing sent; " + std::to_string(waiting.newDocuments + waiting.failed) +
                                " documents waiting");
  return false;
}

PassCounts Service::settle(Company& c, const ado::ConnectionPtr& db) {
  PassCounts counts;
  UnsettledFilter filter;
  filter.company = c.code;
  filter.olderThanSeconds = settings_.settleAfterSeconds;
  const auto orders = unsettledOrders(*db, filter);
  if (orders.empty()) return counts;
  std::map<std::string, std::vector<const UnsettledOrder*>> documents;
  for (const auto& u : orders) documents[u.order.numreg].push_back(&u);
  Reconciler reconciler(db, false);
  AttemptHistory history(*db);
  SenderIdentity who{SenderKind::Service, settings_.instance, {}};
  const int minAge = settleMinAgeSeconds();
  for (const auto& [numreg, list] : documents) {
    if (stopping_) break;
    std::vector<Settlement> done;
    const int64_t started = clock_.nowMs();
    settleDocument(reconciler, &shared_->leases, false, list, SettlePolicy::Full, minAge, done);
    const Attempt attempt = settlementAttempt(who, done, started, clock_.nowMs() - started);
    if (metrics_)
      for (const auto& d : done) metrics_->reconcileDecision(decisionName(d.decision));
    if (attempt.outcome != AttemptOutcome::Settled) continue;  // left alone: looked at again next round
    recordQuietly(&history, attempt);
    counted(attempt);
    ++counts.settled;
    say("company " + std::to_string(c.code) + ": " + numreg + " settled: " + attempt.reason);
  }
  return counts;
}

std::vector<Service::Job> Service::dueDocuments(Company& c, ado::Connection& db, int64_t& nextDueMs) {
  std::vector<Job> jobs;
  AttemptHistory history(db);
  if (settings_.sendNew) {
    for (auto& doc : pendingDocuments(db, c.code)) {
      // Skipped for good: not again until its data (or the company's WMS settings) change.
      if (auto last = history.latest(c.code, doc.numreg);
          last && last->outcome == AttemptOutcome::Skipped && reason::isLastingSkip(last->reasonCode) &&
          last->fingerprint == documentFingerprint(db, c.code, doc.numreg))
        continue;
      jobs.push_back({c.code, std::move(doc), false});
    }
  }
  const RetryBackoff backoff{settings_.retryFirstSeconds * int64_t{1000}, settings_.retryMaxSeconds * int64_t{1000},
                             settings_.retryJitter};
  const int64_t now = clock_.nowMs();
  for (auto& doc : failedDocuments(db, c.code, std::nullopt)) {
    const int failures = history.failuresSinceLastSuccess(c.code, doc.numreg);
    if (failures >= settings_.maxAttempts) {
      auto last = history.latest(c.code, doc.numreg);
      if (last && last->reasonCode == reason::kNeedsAttention) continue;
      Attempt a;
      a.startedMs = now;
      a.company = c.code;
      a.numreg = doc.numreg;
      a.sender = SenderKind::Service;
      a.instance = settings_.instance;
      a.action = "resend";
      a.outcome = AttemptOutcome::Skipped;
      a.reasonCode = std::string(reason::kNeedsAttention);
      a.reason = "needs attention: failed " + std::to_string(failures) + " times since it was last sent (limit " +
                 std::to_string(settings_.maxAttempts) + "); left until an operator sends it again ('kora-wms "
                 "resend --company " + std::to_string(c.code) + " --failed')";
      recordQuietly(&history, a);
      counted(a);
      say("company " + std::to_string(c.code) + ": " + documentLabel(doc) + " " + a.reason);
      continue;
    }
    if (failures > 0) {
      // From the end of the failed attempt, worked out again each round. A
      // failure that ends in the future (the wall clock stepped back since)
      // counts from now: the step costs at most one backoff, not its size.
      const int64_t failedAt = std::min(history.lastFailureEndMs(c.code, doc.numreg).value_or(now), now);
      const int64_t due = failedAt + backoff.delayMs(failures, c.code, doc.numreg);
      if (due > now) {
        if (nextDueMs == 0 || due < nextDueMs) nextDueMs = due;
        continue;
      }
    }
    jobs.push_back({c.code, std::move(doc), true});
  }
  // Instances that list the same documents start at different places, so
  // that they meet less often on one document.
  if (jobs.size() > 1) {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::rotate(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(random() % jobs.size()), jobs.end());
  }
  return jobs;
}

void Service::handle(Worker& w, const Job& job, PassCounts& counts) {
  Company& c = company(job.company);
  // Stopping, or the link or the database went down meanwhile: not
  // attempted, nothing written.
  if (stopping_ || c.breaker.open() || databaseBreaker_.open()) {
    ++counts.notAttempted;
    return;
  }
  const int64_t started = clock_.nowMs();
  // Counted busy for as long as the document is in hand.
  struct Busy {
    ServiceMetrics* m;
    explicit Busy(ServiceMetrics* m) : m(m) {
      if (m) m->workerBusy(1);
    }
    ~Busy() {
      if (m) m->workerBusy(-1);
    }
  } busy(metrics_);
  try {
    const SendOutcome outcome = claimAndSend(w, job);
    // Sent or settled meanwhile by another sender, or in its hands now:
    // nothing happened here (that sender records its own attempt).
    if (outcome.elsewhere != SendOutcome::Elsewhere::No) return;
    record(w, job, outcome, started);
    report(job, outcome, counts);
    moveBreaker(c, outcome);
  } catch (...) {
    const auto failure = std::current_exception();
    const std::string why = errorText(failure);
    w.reset();
    if (isDatabaseOutage(failure)) {
      // The database's outage, not the document's: an order it left in 0 or
      // 1 is settled once the database is back.
      ++counts.notAttempted;
      databaseLost(why);
      return;
    }
    ++counts.skipped;
    say("company " + std::to_string(job.company) + ": " + documentLabel(job.document) + " not sent: " + why);
    external::writeServiceLog("Error", kLogClass, kLogProcedure,
                              "Document " + std::to_string(job.document.numreg) + " of company " +
                                  std::to_string(job.company) + " not sent: " + why);
  }
}

SendOutcome Service::claimAndSend(Worker& w, const Job& job) {
  if (w.db && w.outage != outages_) w.reset();
  if (!w.db) {
    w.db = openConnection();
    w.outage = outages_;
  }
  auto& sender = w.senders[job.company];
  if (!sender) sender = std::make_unique<BatchSender>(shared_->session.runtime, w.db, *w.db, job.company);
  if (!job.retry) return sendClaimed(*sender, shared_->leases, job.company, job.document, Due::New);
  if (!w.reconciler) w.reconciler = std::make_unique<Reconciler>(w.db, false);
  const int minAge = settleMinAgeSeconds();
  return sendClaimed(*sender, shared_->leases, job.company, job.document, Due::Resend,
                     [&](const DocumentRef& claimed) {
                       return settleFirst(*w.reconciler, *w.db, job.company, claimed, minAge);
                     });
}

void Service::record(Worker& w, const Job& job, const SendOutcome& outcome, int64_t startedMs) {
  const SenderIdentity who{SenderKind::Service, settings_.instance, {}};
  Attempt attempt = attemptOf(who, job.retry ? "resend" : "send", job.company, job.document, outcome, startedMs,
                              clock_.nowMs() - startedMs);
  if (reason::isLastingSkip(outcome.reasonCode))
    attempt.fingerprint = documentFingerprint(*w.db, job.company, job.document.numreg);
  AttemptHistory history(*w.db);
  recordQuietly(&history, attempt);
  counted(attempt);
  if (metrics_ && outcome.kind == SendOutcome::Kind::Failed &&
      history.failuresSinceLastSuccess(job.company, job.document.numreg) < settings_.maxAttempts)
    metrics_->retryScheduled(job.company);
}

void Service::report(const Job& job, const SendOutcome& outcome, PassCounts& counts) {
  const std::string label = "company " + std::to_string(job.company) + ": " + documentLabel(job.document);
  switch (outcome.kind) {
    case SendOutcome::Kind::Sent:
      ++counts.sent;
      say(label + " sent: " + orderText(*outcome.order));
      break;
    case SendOutcome::Kind::Failed:
      ++counts.failed;
      say(label + " failed: " + outcome.reason + "; " + orderText(*outcome.order));
      break;
    case SendOutcome::Kind::Skipped:
      ++counts.skipped;
      say(label + " skipped: " + outcome.reason);
      break;
  }
}

void Service::moveBreaker(Company& c, const SendOutcome& outcome) {
  // Only what the WMS said (or failed to say) moves the breaker.
  if (outcome.component.kind == plugin::SendOutcome::Kind::None ||
      outcome.component.kind == plugin::SendOutcome::Kind::UnderWay)
    return;
  const LinkVerdict verdict = classifyLink(outcome.component);
  if (!c.breaker.record(verdict)) return;
  const std::string company = "company " + std::to_string(c.code) + ": ";
  const std::string every = std::to_string(settings_.intervalSeconds) + " s";
  const std::string line =
      verdict == LinkVerdict::PasswordUnusable
          ? company + linkVerdictText(verdict) + " (" + outcome.component.description +
                "): no document is sent until it is fixed; looked at again every " + every
          : company + linkVerdictText(verdict) + " (" + std::to_string(c.breaker.consecutiveFailures()) +
                " link failures in a row): no document is sent until it answers; asking it every " + every;
  say(line);
  external::writeServiceLog("Error", kLogClass, kLogProcedure, line);
}

void Service::run(const std::function<std::optional<ServeSettings>()>& reload) {
  // One loop per company; the workers are shared.
  auto loop = [&](int32_t code) {
    while (!stopping_) {
      Company& c = company(code);
      const PassCounts counts = passCompany(c);
      markProgress();
      prune();
      if (stopping_) break;
      if (counts.worked()) continue;  // a backlog: look again at once
      // Waits on the monotonic clock, the next retry's due time worked out
      // from the wall clock anew: a step of it moves no wait past the interval.
      int64_t waitMs = settings_.intervalSeconds * int64_t{1000};
      if (databaseBreaker_.open())
        waitMs = kOutageLookMs;
      else if (c.nextDueMs > 0 && !c.breaker.open())
        waitMs = std::clamp<int64_t>(c.nextDueMs - clock_.nowMs(), 0, waitMs);
      clock_.waitFor(waitMs, [&] { return stopping_.load(); });
    }
  };
  while (!stopping_) {
    std::vector<std::thread> loops;
    for (int32_t code : settings_.companies) loops.emplace_back(loop, code);
    // The settings are looked at while the loops run; a change ends them
    // (each after its current look) and starts them again.
    std::optional<ServeSettings> next;
    while (!stopping_ && !next) {
      clock_.waitFor(200, [&] { return stopping_.load(); });
      next = reload();
    }
    const bool stopRequested = stopping_;
    stopping_ = true;
    clock_.notify();
    for (auto& t : loops) t.join();
    if (stopRequested || !next) break;
    stopping_ = false;
    applySettings(std::move(*next));
    say("settings reloaded: companies " + std::to_string(settings_.companies.size()) + ", workers " +
        std::to_string(settings_.workers));
  }
}

}  // namespace kora::cli
