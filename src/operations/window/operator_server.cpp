/*
 * Serves the operator's page over HTTP or HTTPS on a thread of its own, routing a fixed table of
 * GET and POST paths to member handlers. Every request first passes a pre-routing filter that
 * refuses paths leaving the page's files and, on loopback, foreign Host names. An exception thrown
 * in a handler becomes a logged JSON refusal. GET handlers read through the service's shared
 * connection. A POST action must first pass actingOperator's token, origin and page-token checks,
 * then is dispatched by name to OperatorActions. Readiness combines the service's outage and
 * breaker state with a WMS probe that is cached under a mutex.
 */
#include "window/operator_server.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "automation/error.h"
#include "store/connection_loss.h"
#include "embedded/page_assets.h"
#include "console/exit_codes.h"
#include "external/service_log.h"
#include "store/history_view.h"
#include "window/operator_actions.h"
#include "window/operator_views.h"
#include "gateway/wms_probe.h"

namespace kora::cli {

namespace {

// Passed to set_payload_max_length in routes(), so the 413 comes from the HTTP library before any
// handler runs.
constexpr size_t kLargestBody = 16 * 1024;  // actions carry no body; anything larger is refused (413)
constexpr const char* kJson = "application/json";
// Placeholders in the embedded HTML that page() replaces on every load.
constexpr const char* kPageTokenMark = "{{PAGE_TOKEN}}";
constexpr const char* kCanActMark = "{{CAN_ACT}}";

void logRefusal(const httplib::Request& req, int status, const std::string& why) {
  // The remote address and the path, never a header's value: they may hold a token.
  external::writeServiceLog("Warning", "kora-wms", "page",
                            "Refused " + req.method + " " + req.path + " from " + req.remote_addr + " (" +
                                std::to_string(status) + "): " + why);
}

void answer(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

// Every refusal is both logged and answered, with a body of the same shape as OperatorActions'
// refusals.
void refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& why) {
  logRefusal(req, status, why);
  answer(res, status, {{"done", false}, {"message", why}});
}

// Whole decimal numbers only: "12", not "+12", "1e3", "12abc" or "".
std::optional<int64_t> decimal(const std::string& text, int64_t high) {
  // At most 18 digits, so stoll cannot overflow: 999999999999999999 fits in int64. The range runs
  // from 1 to `high`; "0" and "000" yield nullopt.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const int64_t v = std::stoll(text);
  if (v < 1 || v > high) return std::nullopt;
  return v;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A path that climbs out of the page's files, said plainly or encoded.
bool climbs(const httplib::Request& req) {
  // Both the decoded path and the raw lowered target are checked, so "%2E%2E" is caught even when
  // decoding already turned it into "..".
  const std::string raw = lower(req.target);
  return req.path.find("..") != std::string::npos || raw.find("..") != std::string::npos ||
         raw.find("%2e") != std::string::npos || raw.find("%2f") != std::string::npos ||
         raw.find("%5c") != std::string::npos || req.path.find('\\') != std::string::npos;
}

// The host name of a Host header: "127.0.0.1:9464" -> "127.0.0.1", "[::1]:9464" -> "::1".
std::string hostName(const std::string& host) {
  // A bracketed IPv6 host keeps only what lies between the brackets; any other host is cut at the
  // first ':' and lowered, so "LOCALHOST:80" gives "localhost".
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return lower(host.substr(0, host.find(':')));
}

}  // namespace

bool isLoopback(const std::string& address) {
  if (address == "localhost" || address == "::1") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

ListenSettings listenSettingsOf(const ServeSettings& s) {
  ListenSettings l;
  l.address = s.httpAddress;
  l.port = s.httpPort;
  l.tlsCertFile = s.tlsCertFile;
  l.tlsKeyFile = s.tlsKeyFile;
  // A non-loopback address needs all three files. On loopback, each one stays optional.
  if (!isLoopback(s.httpAddress) && (s.tokenFile.empty() || s.tlsCertFile.empty() || s.tlsKeyFile.empty()))
    throw usage("serve: http_address " + s.httpAddress +
                ": a page reachable from other machines needs token_file, tls_cert_file and tls_key_file; "
                "without them it listens on 127.0.0.1 only");
  // Without a token file the token list stays empty, which makes the page read-only:
  // actingOperator refuses every action and canAct is false.
  if (!s.tokenFile.empty()) l.tokens = readTokenFile(s.tokenFile);
  return l;
}

OperatorServer::OperatorServer(Service& service, ServiceMetrics& metrics, ListenSettings settings)
    : service_(service), metrics_(metrics), settings_(std::move(settings)),
      actions_(std::make_unique<OperatorActions>(service)) {
  // A certificate file switches the server to TLS; it is checked at once so a bad PEM stops the
  // start with a usage error.
  if (!settings_.tlsCertFile.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(settings_.tlsCertFile.c_str(), settings_.tlsKeyFile.c_str());
    if (!tls->is_valid())
      throw usage("serve: the TLS certificate or key cannot be loaded (tls_cert_file, tls_key_file: PEM files, the "
                  "key unencrypted)");
    server_ = std::move(tls);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Routes and handlers are installed before binding and before the listening thread starts, so
  // the first request already finds them.
  routes();
  // Port 0 lets the system pick a port, returned by bind_to_any_port; a fixed port yields itself
  // or -1. Either failure makes port_ non-positive.
  port_ = settings_.port == 0 ? server_->bind_to_any_port(settings_.address)
                              : (server_->bind_to_port(settings_.address, settings_.port) ? settings_.port : -1);
  if (port_ <= 0)
    throw failure("serve: cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) +
                  " (in use, or not an address of this machine)");
  // listen_after_bind blocks, so it runs on its own thread, and the constructor returns once the
  // socket is bound.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

OperatorServer::~OperatorServer() {
  // stop() makes listen_after_bind return so the join below does not wait forever.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string OperatorServer::url() const {
  const std::string host = settings_.address.find(':') != std::string::npos ? "[" + settings_.address + "]"
                                                                              : settings_.address;
  return std::string(settings_.tlsCertFile.empty() ? "http" : "https") + "://" + host + ":" + std::to_string(port_);
}

// Every path the window answers: a table, so that what is served, and by
// which handler, reads in one place. Nothing else is served.
struct OperatorServer::Route {
  // The method selects svr.Get or svr.Post when routes() installs the table.
  enum class Method { Get, Post } method;
  const char* pattern;
  void (OperatorServer::*handler)(const httplib::Request&, httplib::Response&);
};

// Regex groups in the patterns fill req.matches for timeline and act. The action pattern accepts
// empty segments, so an empty company or number gets decimal's 400, not a 404.
const OperatorServer::Route OperatorServer::kRoutes[] = {
    // The page's files, embedded in the binary.
    {Route::Method::Get, "/", &OperatorServer::page},
    {Route::Method::Get, "/page.css", &OperatorServer::pageStyle},
    {Route::Method::Get, "/page.js", &OperatorServer::pageScript},
    // Health and metrics.
    {Route::Method::Get, "/healthz", &OperatorServer::health},
    {Route::Method::Get, "/readyz", &OperatorServer::readiness},
    {Route::Method::Get, "/metrics", &OperatorServer::scrape},
    // The page's JSON.
    {Route::Method::Get, "/api/summary", &OperatorServer::summary},
    {Route::Method::Get, "/api/documents", &OperatorServer::failedDocuments},
    {Route::Method::Get, R"(/api/documents/([^/]+)/([^/]+))", &OperatorServer::timeline},
    {Route::Method::Get, "/api/chart", &OperatorServer::chart},
    // Actions: the operator's token, the page's token, and our own origin.
    {Route::Method::Post, R"(/api/documents/([^/]*)/([^/]*)/([a-z]+))", &OperatorServer::act},
};

void OperatorServer::routes() {
  auto& svr = *server_;
  svr.set_payload_max_length(kLargestBody);
  // A read timeout of 10 seconds, and at most 100 requests on one kept-alive connection.
  svr.set_read_timeout(10, 0);
  svr.set_keep_alive_max_count(100);
  // Nothing of the page is fetched from elsewhere, framed or sniffed.
  svr.set_default_headers({{"Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'; "
                            "base-uri 'none'"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Referrer-Policy", "no-referrer"},
                           {"Cache-Control", "no-store"}});
  // Computed once from the listen address; the filter below captures the result.
  const bool loopback = isLoopback(settings_.address);
  svr.set_pre_routing_handler([loopback](const httplib::Request& req, httplib::Response& res) {
    if (climbs(req)) {
      refuse(req, res, 400, "the path leaves the page's files");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Listening on loopback, a request for another host name comes through a
    // name that some site pointed at this machine (DNS rebinding).
    if (loopback && !isLoopback(hostName(req.get_header_value("Host")))) {
      refuse(req, res, 403, "a request for another host than this machine's loopback");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Only bodies left empty get this text, so JSON refusals written by handlers stay as they are.
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("HTTP " + std::to_string(res.status) + "\n", "text/plain");
  });
  svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
    // The database out of reach: the service's outage (its breaker is open).
    const int status = isDatabaseOutage(e) ? 503 : 500;
    std::string why = "internal error";
    try {
      std::rethrow_exception(e);
    } catch (const automation::Error& error) {
      why = error.description();
    } catch (const CliError& error) {
      why = error.message();
    } catch (const std::exception& error) {
      why = error.what();
    }
    // The exception's own message goes into the log and into the answer's body.
    refuse(req, res, status, why);
  });
  for (const Route& route : kRoutes) {
    // Each lambda captures its own member-function pointer, so one capture shape serves every row
    // of the table.
    auto handler = [this, h = route.handler](const httplib::Request& req, httplib::Response& res) {
      (this->*h)(req, res);
    };
    if (route.method == Route::Method::Get)
      svr.Get(route.pattern, handler);
    else
      svr.Post(route.pattern, handler);
  }
}

void OperatorServer::page(const httplib::Request&, httplib::Response& res) {
  std::string html(embedded::page_html);
  // A fresh page token is issued at each load, with the current time, and the page's script sends
  // it back as X-Kora-Page-Token.
  html.replace(html.find(kPageTokenMark), std::string_view(kPageTokenMark).size(), pageTokens_.issue(systemNowMs()));
  html.replace(html.find(kCanActMark), std::string_view(kCanActMark).size(),
               settings_.tokens.empty() ? "false" : "true");
  res.set_content(html, "text/html; charset=utf-8");
}

void OperatorServer::pageStyle(const httplib::Request&, httplib::Response& res) {
  res.set_content(std::string(embedded::page_css), "text/css; charset=utf-8");
}

void OperatorServer::pageScript(const httplib::Request&, httplib::Response& res) {
  res.set_content(std::string(embedded::page_js), "text/javascript; charset=utf-8");
}

void OperatorServer::health(const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); }

void OperatorServer::readiness(const httplib::Request&, httplib::Response& res) {
  const std::string failed = unready();
  // An empty verdict from unready() answers 200; otherwise the verdict's lines come back as the
  // body with 503.
  res.status = failed.empty() ? 200 : 503;
  res.set_content(failed.empty() ? "ready: database reachable, every breaker closed, the WMS answers\n" : failed,
                  "text/plain");
}

void OperatorServer::scrape(const httplib::Request&, httplib::Response& res) {
  const auto& companies = service_.settings().companies;
  // Breaker gauges are set before the database is touched, so they stay current even when the
  // database is out of reach.
  for (int32_t company : companies) metrics_.setBreakerOpen(company, service_.breakerOpen(company));
  try {
    service_.withConnection([&](const ado::ConnectionPtr& db) {
      metrics_.setOrdersByState(ordersByState(*db, companies));
      for (int32_t company : companies) metrics_.setNeedsAttention(company, documentsNeedingAttention(*db, company));
    });
    // The database counts as up only when the queries worked and the service reports no outage.
    metrics_.setDatabaseUp(service_.databaseOutage().empty());
  } catch (...) {
    metrics_.setDatabaseUp(false);  // the counters are still worth a scrape
  }
  res.set_content(metrics_.text(), "text/plain; version=0.0.4; charset=utf-8");
}

void OperatorServer::summary(const httplib::Request&, httplib::Response& res) {
  std::vector<StateCounts> counts;
  service_.withConnection([&](const ado::ConnectionPtr& db) {
    for (int32_t company : service_.settings().companies) counts.push_back(stateCounts(*db, company));
  });
  auto list = nlohmann::ordered_json::array();
  // counts was filled in the settings' company order, so index i pairs each count with its
  // company.
  for (size_t i = 0; i < counts.size(); ++i) {
    const int32_t company = service_.settings().companies[i];
    const StateCounts& c = counts[i];
    const bool open = service_.breakerOpen(company);
    list.push_back({{"company", company},
                    {"new", c.newDocuments},
                    {"underWay", c.underWay},
                    {"sent", c.sent},
                    {"failed", c.failed},
                    {"needsAttention", c.needsAttention},
                    {"voided", c.voided},
                    {"breaker", {{"open", open}, {"cause", open ? linkVerdictText(service_.breakerCause(company)) : ""}}}});
  }
  answer(res, 200, {{"instance", service_.settings().instance}, {"now", utcText(systemNowMs())},
                    {"canAct", !settings_.tokens.empty()}, {"companies", list}});
}

void OperatorServer::failedDocuments(const httplib::Request&, httplib::Response& res) {
  answer(res, 200, service_.withConnection(
                       [&](const ado::ConnectionPtr& db) { return failedDocumentsView(*db, service_.settings()); }));
}

void OperatorServer::timeline(const httplib::Request& req, httplib::Response& res) {
  // A company runs up to 999999, within int32 for the cast below; a registration number runs to 18
  // nines.
  const auto company = decimal(req.matches[1], 999999);
  const auto numreg = decimal(req.matches[2], 999'999'999'999'999'999);
  if (!company || !numreg) return refuse(req, res, 400, "the company and the registration number are whole numbers");
  const auto found = service_.withConnection([&](const ado::ConnectionPtr& db) {
    return documentTimeline(*db, static_cast<int32_t>(*company), *numreg);
  });
  // No such document answers 404 with only a message; its body has no "done" field.
  if (!found) return answer(res, 404, {{"message", "no such document"}});
  answer(res, 200, *found);
}

void OperatorServer::chart(const httplib::Request&, httplib::Response& res) {
  answer(res, 200, service_.withConnection([&](const ado::ConnectionPtr& db) {
    return hourlyChart(*db, service_.settings().companies, systemNowMs());
  }));
}

// The checks run in a fixed order: tokens configured (403), the bearer token (401), the request's
// origin (403), then the page token (403). The first one that fails answers, and the method then
// returns nullopt.
std::optional<std::string> OperatorServer::actingOperator(const httplib::Request& req, httplib::Response& res) {
  if (settings_.tokens.empty()) {
    refuse(req, res, 403, "the page is read-only: serve was started without a token file");
    return std::nullopt;
  }
  const std::string authorization = req.get_header_value("Authorization");
  // The text after "Bearer " (7 characters) is matched against the token file; the value returned
  // is the token's name.
  const auto name = authorization.rfind("Bearer ", 0) == 0
                        ? matchToken(settings_.tokens, std::string_view(authorization).substr(7))
                        : std::nullopt;
  if (!name) {
    res.set_header("WWW-Authenticate", "Bearer");
    refuse(req, res, 401,
           authorization.rfind("Bearer ", 0) != 0 ? "an action needs the operator's token"
                                                   : "the token is not one of the token file's");
    return std::nullopt;
  }
  const std::string origin = req.get_header_value("Origin");
  const std::string ours =
      std::string(settings_.tlsCertFile.empty() ? "http" : "https") + "://" + req.get_header_value("Host");
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  if ((!origin.empty() && origin != ours) || (!site.empty() && site != "same-origin")) {
    refuse(req, res, 403, "a request from another site");
    return std::nullopt;
  }
  if (!pageTokens_.valid(req.get_header_value("X-Kora-Page-Token"), systemNowMs())) {
    refuse(req, res, 403, "the page's token is missing or out of date: reload the page");
    return std::nullopt;
  }
  return name;
}

void OperatorServer::act(const httplib::Request& req, httplib::Response& res) {
  // Authentication comes before the path is parsed, so an unauthenticated request gets 401 or 403
  // even with malformed numbers.
  const auto name = actingOperator(req, res);
  if (!name) return;
  const auto company = decimal(req.matches[1], 999999);
  const auto numreg = decimal(req.matches[2], 999'999'999'999'999'999);
  if (!company || !numreg) return refuse(req, res, 400, "the company and the registration number are whole numbers");
  using Action = ActionResult (OperatorActions::*)(int32_t, int64_t, const std::string&);
  // Maps the action segment of the path to an OperatorActions member; any other name answers 404.
  static const std::pair<std::string_view, Action> kActions[] = {
      {"resend", &OperatorActions::resendNow},
      {"reconcile", &OperatorActions::reconcile},
      {"retry", &OperatorActions::markForRetry},
  };
  const std::string action = req.matches[3];
  const auto chosen = std::find_if(std::begin(kActions), std::end(kActions),
                                   [&](const auto& a) { return a.first == action; });
  if (chosen == std::end(kActions)) return refuse(req, res, 404, "no such action");
  const ActionResult result = ((*actions_).*(chosen->second))(static_cast<int32_t>(*company), *numreg, *name);
  // Each action is also reported through the service's say(), with the operator's name and the
  // result's message.
  service_.say("page: " + action + " by '" + *name + "': " + result.body.value("message", std::string()));
  answer(res, result.status, result.body);
}

// Lines for a database outage and each open breaker come first. The WMS is probed only when none
// apply, so a down database triggers no probe.
std::string OperatorServer::unready() {
  // The service's own verdict: its loops find a lost connection within a
  // round, and the probe here would take a connection outside its budget.
  std::string failed;
  if (const std::string outage = service_.databaseOutage(); !outage.empty())
    failed += "database: unreachable: " + outage + "\n";
  for (int32_t company : service_.settings().companies)
    if (service_.breakerOpen(company))
      failed += "breaker: company " + std::to_string(company) + " open: " +
                linkVerdictText(service_.breakerCause(company)) + "\n";
  if (failed.empty()) failed = wmsUnready();
  return failed;
}

std::string OperatorServer::wmsUnready() {
  // A breaker opens only on sends: an idle service would not notice a WMS
  // that went away. One look (a login, nothing written) per company at
  // most every few seconds, whatever the number of probes asking.
  std::lock_guard lock(wmsMutex_);
  const int64_t now = systemNowMs();
  // A zero wmsLookedAtMs_ means no look yet. With wmsLookMs 5000 and a look ending at 1000, a
  // probe at 4000 gets the cached verdict and one at 6000 looks again.
  if (wmsLookedAtMs_ && now - wmsLookedAtMs_ < settings_.wmsLookMs) return wmsFailures_;
  std::string failed;
  try {
    service_.withConnection([&](const ado::ConnectionPtr& erp) {
      for (int32_t company : service_.settings().companies) {
        // Companies without an active WMS integration are skipped.
        if (!wmsActive(erp, company)) continue;
        std::string why;
        const LinkVerdict verdict = probeWms(erp, company, why);
        if (verdict != LinkVerdict::Answered)
          failed += "wms: company " + std::to_string(company) + ": " + linkVerdictText(verdict) + " (" +
                    maskSecrets(why) + ")\n";
      }
    });
  } catch (const automation::Error& e) {
    // A failure to borrow the connection or check the WMS becomes a "not asked" line, not an
    // exception.
    failed += "wms: not asked: " + e.description() + "\n";
  } catch (const CliError& e) {
    failed += "wms: not asked: " + e.message() + "\n";
  }
  // The time is taken after the look and is cached together with its verdict, whether that verdict
  // is a failure or empty.
  wmsLookedAtMs_ = systemNowMs();
  wmsFailures_ = failed;
  return failed;
}

}  // namespace kora::cli
