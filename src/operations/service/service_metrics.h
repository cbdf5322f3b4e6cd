#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ado/command_observer.h"

namespace kora::cli {

/// The service's Prometheus metrics (prometheus-cpp's registry behind a
/// pimpl). Counters are counted by the service as it acts; the gauges that
/// describe the database and the breakers are set by the page's server just
/// before each scrape. Labels hold only companies, operation names, steps,
/// reason codes and decisions: never a document, a user or a secret.
/// Thread-safe.
class ServiceMetrics {
 public:
  ServiceMetrics();
  ~ServiceMetrics();
  ServiceMetrics(const ServiceMetrics&) = delete;
  ServiceMetrics& operator=(const ServiceMetrics&) = delete;

  /// One recorded attempt of `action` ("send", "resend", "settle"...) that
  /// ended as `outcome` ("sent", "failed", "skipped", "settled").
  void attempt(int32_t company, std::string_view action, std::string_view outcome);
  void documentSent(int32_t company);
  /// `step`: the WMS step that failed, or "error" for a failure of our own.
  void documentFailed(int32_t company, std::string_view step);
  void documentSkipped(int32_t company, std::string_view reasonCode);
  /// A failed document that will be tried again after its backoff.
  void retryScheduled(int32_t company);
  /// One picking order's settlement ("transmitted", "failed", "voided"...).
  void reconcileDecision(std::string_view decision);
  void wmsCall(std::string_view operation, double seconds);
  void databaseCall(std::string_view statement, double seconds);
  /// A worker took (+1) or put down (-1) a document; busy time is counted.
  void workerBusy(int delta);
  void setWorkers(int workers);

  /// Gauges describing the database and the breakers, set before a scrape.
  void setOrdersByState(const std::map<int32_t, int64_t>& countByState);
  void setNeedsAttention(int32_t company, int64_t documents);
  void setBreakerOpen(int32_t company, bool open);
  /// Whether the last readiness look reached the database.
  void setDatabaseUp(bool up);

  /// Everything, in the Prometheus text format.
  std::string text();

  /// Times the commands of a connection it is set on (Connection::setObserver).
  std::shared_ptr<ado::CommandObserver> databaseObserver();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// "select", "insert", "update", "delete", or "other": the first word of a
/// command text, as the database-latency label.
std::string_view statementKind(std::string_view text);

}  // namespace kora::cli
