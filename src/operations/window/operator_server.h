#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window/operator_tokens.h"
#include "service/service.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kora::cli {

class OperatorActions;

/// Where and how the page listens.
struct ListenSettings {
  std::string address = "127.0.0.1";
  int port = 0;  ///< 0: any free port (see port())
  std::vector<OperatorToken> tokens;  ///< none: the page is read-only
  std::string tlsCertFile, tlsKeyFile;
  /// How long /readyz keeps what each WMS answered before asking again.
  int64_t wmsLookMs = 5000;
};

/// Whether `address` is this machine's loopback (127.0.0.0/8, ::1, localhost).
bool isLoopback(const std::string& address);

/// The listen settings of `settings`: the token file read and the address
/// checked. An address other than loopback without the token file and both
/// TLS files is refused (a usage error, exit 64), before anything listens.
ListenSettings listenSettingsOf(const ServeSettings& settings);

/// One HTTP(S) server on one port, beside the service: the operator's page
/// and its JSON, /metrics in the Prometheus text format, /healthz and
/// /readyz (the database can be read, every breaker is closed, every
/// company's WMS answers a login). Reads are open; actions need a token of the token file
/// (Authorization: Bearer), the page's own per-page token
/// (X-Kora-Page-Token) and, when the browser sends one, an Origin of this
/// server. Requests are served on threads of its own until it goes.
class OperatorServer {
 public:
  /// Listens at once; a usage error when the TLS files cannot be loaded, a
  /// failure (exit 2) when the address cannot be bound.
  OperatorServer(Service& service, ServiceMetrics& metrics, ListenSettings settings);
  ~OperatorServer();
  OperatorServer(const OperatorServer&) = delete;
  OperatorServer& operator=(const OperatorServer&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:9464"
  std::string url() const;

 private:
  struct Route;
  static const Route kRoutes[];

  void routes();
  // The handlers of kRoutes.
  void page(const httplib::Request& req, httplib::Response& res);
  void pageStyle(const httplib::Request& req, httplib::Response& res);
  void pageScript(const httplib::Request& req, httplib::Response& res);
  void health(const httplib::Request& req, httplib::Response& res);
  void readiness(const httplib::Request& req, httplib::Response& res);
  void scrape(const httplib::Request& req, httplib::Response& res);
  void summary(const httplib::Request& req, httplib::Response& res);
  void failedDocuments(const httplib::Request& req, httplib::Response& res);
  void timeline(const httplib::Request& req, httplib::Response& res);
  void chart(const httplib::Request& req, httplib::Response& res);
  void act(const httplib::Request& req, httplib::Response& res);
  /// The name of the operator whose token an action carries, with the
  /// page's token and our own origin; none (and the refusal answered) otherwise.
  std::optional<std::string> actingOperator(const httplib::Request& req, httplib::Response& res);
  /// The readiness checks' failures, one line each; empty when ready.
  std::string unready();
  /// Whether each company's WMS answers, asked at most every wmsLookMs.
  std::string wmsUnready();

  Service& service_;
  ServiceMetrics& metrics_;
  ListenSettings settings_;
  PageTokens pageTokens_;
  std::unique_ptr<OperatorActions> actions_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex wmsMutex_;
  int64_t wmsLookedAtMs_ = 0;
  std::string wmsFailures_;
};

}  // namespace kora::cli
