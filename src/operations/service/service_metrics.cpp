/*
 * Registers every metric family once in a single Prometheus registry. Each call finds or adds the
 * series for its labels and counts, sets or observes it. Busy worker time is added up under a
 * mutex: each change of the busy count, and each text(), first adds the busy count times the
 * seconds elapsed and then moves the start point. A DatabaseTimer, handed out as a command
 * observer, feeds each finished command's duration into the database histogram, labelled with the
 * statement's first word.
 */
#include "service/service_metrics.h"

#include <cctype>
#include <chrono>
#include <mutex>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace kora::cli {

namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;

// Company codes are labelled in decimal, e.g. 7 becomes "7".
std::string companyLabel(int32_t company) { return std::to_string(company); }

// WMS calls take milliseconds on a LAN and up to the client's deadline (60 s).
const prometheus::Histogram::BucketBoundaries& wmsBuckets() {
  static const prometheus::Histogram::BucketBoundaries b{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                         0.5,   1,    2.5,   5,    10,  30, 60};
  return b;
}
const prometheus::Histogram::BucketBoundaries& databaseBuckets() {
  // Seconds, from 0.1 ms to 5 s; a slower command is counted only in the +Inf bucket.
  static const prometheus::Histogram::BucketBoundaries b{0.0001, 0.0005, 0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};
  return b;
}

}  // namespace

std::string_view statementKind(std::string_view text) {
  // Leading blanks and opening parentheses are skipped, so "(SELECT ..." counts as select; an
  // empty or all-blank text is "other".
  size_t at = text.find_first_not_of(" \t\r\n(");
  if (at == std::string_view::npos) return "other";
  std::string word;
  // Only letters are read, lowercased: "UPDATE\tt" gives "update" and "select*" gives "select",
  // while "selected" or "WITH ..." give "other".
  for (; at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])); ++at)
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
  for (std::string_view kind : {"select", "insert", "update", "delete"})
    if (word == kind) return kind;
  return "other";
}

struct ServiceMetrics::Impl {
  // The families below are held by reference into this registry, so they live exactly as long as
  // Impl.
  std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
  prometheus::Family<prometheus::Counter>& attempts =
      BuildCounter().Name("kora_attempts_total").Help("Attempts recorded in the history, by action and outcome").Register(*registry);
  prometheus::Family<prometheus::Counter>& sent =
      BuildCounter().Name("kora_documents_sent_total").Help("Documents sent (picking order transmitted)").Register(*registry);
  prometheus::Family<prometheus::Counter>& failed =
      BuildCounter().Name("kora_documents_failed_total").Help("Documents whose send failed, by the WMS step that failed").Register(*registry);
  prometheus::Family<prometheus::Counter>& skipped =
      BuildCounter().Name("kora_documents_skipped_total").Help("Documents not sent, by reason code").Register(*registry);
  prometheus::Family<prometheus::Counter>& retries =
      BuildCounter().Name("kora_retries_scheduled_total").Help("Failed documents scheduled for another try").Register(*registry);
  prometheus::Family<prometheus::Counter>& decisions =
      BuildCounter().Name("kora_reconcile_decisions_total").Help("Picking orders settled with the WMS, by decision").Register(*registry);
  prometheus::Family<prometheus::Histogram>& wms =
      BuildHistogram().Name("kora_wms_call_seconds").Help("WMS client calls, by operation").Register(*registry);
  prometheus::Family<prometheus::Histogram>& database =
      BuildHistogram().Name("kora_database_call_seconds").Help("Database commands, by statement").Register(*registry);
  prometheus::Family<prometheus::Gauge>& orders =
      BuildGauge().Name("kora_picking_orders").Help("Picking orders of the served companies, by state").Register(*registry);
  prometheus::Family<prometheus::Gauge>& attention =
      BuildGauge().Name("kora_documents_needing_attention").Help("Documents the service stopped retrying").Register(*registry);
  prometheus::Family<prometheus::Gauge>& breaker =
      BuildGauge().Name("kora_breaker_open").Help("1 while the company's WMS link breaker is open").Register(*registry);
  prometheus::Family<prometheus::Gauge>& databaseUp =
      BuildGauge().Name("kora_database_up").Help("1 when the last look reached the database").Register(*registry);
  // Add({}) creates the one unlabelled series now, so it reads 0 until setWorkers is called.
  prometheus::Gauge& workers =
      BuildGauge().Name("kora_workers").Help("Worker threads").Register(*registry).Add({});
  prometheus::Gauge& busy =
      BuildGauge().Name("kora_workers_busy").Help("Workers sending a document now").Register(*registry).Add({});
  prometheus::Counter& busySeconds =
      BuildCounter().Name("kora_worker_busy_seconds_total").Help("Time workers spent on documents; rate / kora_workers is the utilisation").Register(*registry).Add({});

  // Guards busyNow and busySince together; busy time is measured from construction.
  std::mutex busyMutex;
  int busyNow = 0;
  std::chrono::steady_clock::time_point busySince = std::chrono::steady_clock::now();

  // Adds the busy time up to now, so that a scrape in the middle of a long
  // send sees it.
  void accrue() {
    const auto now = std::chrono::steady_clock::now();
    // Example: 2 busy workers over 1.5 s add 3 seconds. With busyNow at 0 nothing is added, but
    // busySince still moves forward.
    busySeconds.Increment(busyNow * std::chrono::duration<double>(now - busySince).count());
    busySince = now;
  }
};

namespace {

class DatabaseTimer : public ado::CommandObserver {
 public:
  explicit DatabaseTimer(ServiceMetrics& metrics) : metrics_(metrics) {}
  // Only finished commands are timed; the executed notification is ignored.
  void commandExecuted(std::string_view, std::span<const automation::Variant>, long) override {}
  void commandFinished(std::string_view text, double seconds) noexcept override {
    // The callback is noexcept, so any failure in the metrics is swallowed here instead of
    // terminating the program.
    try {
      metrics_.databaseCall(statementKind(text), seconds);
    } catch (...) {
    }
  }

 private:
  // Held by reference: the ServiceMetrics must outlive every connection that holds this observer.
  ServiceMetrics& metrics_;
};

}  // namespace

ServiceMetrics::ServiceMetrics() : impl_(std::make_unique<Impl>()) {}
ServiceMetrics::~ServiceMetrics() = default;

void ServiceMetrics::attempt(int32_t company, std::string_view action, std::string_view outcome) {
  impl_->attempts.Add({{"company", companyLabel(company)}, {"action", std::string(action)}, {"outcome", std::string(outcome)}})
      .Increment();
}
void ServiceMetrics::documentSent(int32_t company) { impl_->sent.Add({{"company", companyLabel(company)}}).Increment(); }
void ServiceMetrics::documentFailed(int32_t company, std::string_view step) {
  // An empty step is labelled "error".
  impl_->failed.Add({{"company", companyLabel(company)}, {"step", std::string(step.empty() ? "error" : step)}})
      .Increment();
}
void ServiceMetrics::documentSkipped(int32_t company, std::string_view reasonCode) {
  // An empty reason code is labelled "other".
  impl_->skipped.Add({{"company", companyLabel(company)}, {"reason", std::string(reasonCode.empty() ? "other" : reasonCode)}})
      .Increment();
}
void ServiceMetrics::retryScheduled(int32_t company) {
  impl_->retries.Add({{"company", companyLabel(company)}}).Increment();
}
void ServiceMetrics::reconcileDecision(std::string_view decision) {
  impl_->decisions.Add({{"decision", std::string(decision)}}).Increment();
}
void ServiceMetrics::wmsCall(std::string_view operation, double seconds) {
  impl_->wms.Add({{"operation", std::string(operation)}}, wmsBuckets()).Observe(seconds);
}
void ServiceMetrics::databaseCall(std::string_view statement, double seconds) {
  impl_->database.Add({{"statement", std::string(statement)}}, databaseBuckets()).Observe(seconds);
}
void ServiceMetrics::workerBusy(int delta) {
  std::lock_guard lock(impl_->busyMutex);
  // Time up to now is charged at the old count before it changes. Example: 1 worker busy for 2 s,
  // then +1, adds 2 s; from then on time counts at 2.
  impl_->accrue();
  impl_->busyNow += delta;
  impl_->busy.Set(impl_->busyNow);
}
void ServiceMetrics::setWorkers(int workers) { impl_->workers.Set(workers); }

void ServiceMetrics::setOrdersByState(const std::map<int32_t, int64_t>& countByState) {
  // Every state the plug-in writes is shown, 0 when there is none.
  std::map<int32_t, int64_t> all{{0, 0}, {1, 0}, {2, 0}, {5, 0}, {7, 0}, {99, 0}};
  // Given counts replace the zeros; a state outside the six listed is added as well.
  for (const auto& [state, n] : countByState) all[state] = n;
  // Every state is set on each call, so a state that has emptied shows 0 rather than its last
  // value.
  for (const auto& [state, n] : all) impl_->orders.Add({{"state", std::to_string(state)}}).Set(static_cast<double>(n));
}
void ServiceMetrics::setNeedsAttention(int32_t company, int64_t documents) {
  impl_->attention.Add({{"company", companyLabel(company)}}).Set(static_cast<double>(documents));
}
void ServiceMetrics::setBreakerOpen(int32_t company, bool open) {
  impl_->breaker.Add({{"company", companyLabel(company)}}).Set(open ? 1 : 0);
}
// A single unlabelled series.
void ServiceMetrics::setDatabaseUp(bool up) { impl_->databaseUp.Add({}).Set(up ? 1 : 0); }

std::string ServiceMetrics::text() {
  {
    // The scrape includes time from sends still under way; the lock is released before
    // serializing.
    std::lock_guard lock(impl_->busyMutex);
    impl_->accrue();
  }
  return prometheus::TextSerializer().Serialize(impl_->registry->Collect());
}

std::shared_ptr<ado::CommandObserver> ServiceMetrics::databaseObserver() {
  // Each call makes a new observer bound to this object.
  return std::make_shared<DatabaseTimer>(*this);
}

}  // namespace kora::cli
