#include "window/operator_server.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "automation/error.h"
#include "store/database.h"
#include "embedded/page_assets.h"
#include "console/exit_codes.h"
#include "external/service_log.h"
#include "store/history_view.h"
#include "window/operator_actions.h"
#include "window/operator_views.h"
#include "gateway/session.h"
#include "gateway/wms_probe.h"

namespace kora::cli {

namespace {

constexpr size_t kLargestBody = 16 * 1024;  // actions carry no body; anything larger is refused (413)
constexpr const char* kJson = "application/json";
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

void refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& why) {
  logRefusal(req, status, why);
  answer(res, status, {{"done", false}, {"message", why}});
}

// Whole decimal numbers only: "12", not "+12", "1e3", "12abc" or "".
std::optional<int64_t> decimal(const std::string& text, int64_t high) {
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
  const std::string raw = lower(req.target);
  return req.path.find("..") != std::string::npos || raw.find("..") != std::string::npos ||
         raw.find("%2e") != std::string::npos || raw.find("%2f") != std::string::npos ||
         raw.find("%5c") != std::string::npos || req.path.find('\\') != std::string::npos;
}

// The host name of a Host header: "127.0.0.1:9464" -> "127.0.0.1", "[::1]:9464" -> "::1".
std::string hostName(const std::string& host) {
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
  if (!isLoopback(s.httpAddress) && (s.tokenFile.empty() || s.tlsCertFile.empty() || s.tlsKeyFile.empty()))
    throw usage("serve: http_address " + s.httpAddress +
                ": a page reachable from other machines needs token_file, tls_cert_file and tls_key_file; "
                "without them it listens on 127.0.0.1 only");
  if (!s.tokenFile.empty()) l.tokens = readTokenFile(s.tokenFile);
  return l;
}

OperatorServer::OperatorServer(Service& service, ServiceMetrics& metrics, ListenSettings settings)
    : service_(service), metrics_(metrics), settings_(std::move(settings)),
      actions_(std::make_unique<OperatorActions>(service)) {
  if (!settings_.tlsCertFile.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(settings_.tlsCertFile.c_str(), settings_.tlsKeyFile.c_str());
    if (!tls->is_valid())
      throw usage("serve: the TLS certificate or key cannot be loaded (tls_cert_file, tls_key_file: PEM files, the "
                  "key unencrypted)");
    server_ = std::move(tls);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  routes();
  port_ = settings_.port == 0 ? server_->bind_to_any_port(settings_.address)
                              : (server_->bind_to_port(settings_.address, settings_.port) ? settings_.port : -1);
  if (port_ <= 0)
    throw failure("serve: cannot listen on " + settings_.address + ":" + std::to_string(settings_.port) +
                  " (in use, or not an address of this machine)");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

OperatorServer::~OperatorServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string OperatorServer::url() const {
  const std::string host = settings_.address.find(':') != std::string::npos ? "[" + settings_.address + "]"
                                                                              : settings_.address;
  return std::string(settings_.tlsCertFile.empty() ? "http" : "https") + "://" + host + ":" + std::to_string(port_);
}

void OperatorServer::routes() {
  auto& svr = *server_;
  svr.set_payload_max_length(kLargestBody);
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
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("HTTP " + std::to_string(res.status) + "\n", "text/plain");
  });
  svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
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
    refuse(req, res, 500, why);
  });

  // The page's files, embedded in the binary: nothing else is served.
  svr.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    std::string html(embedded::page_html);
    html.replace(html.find(kPageTokenMark), std::string_view(kPageTokenMark).size(),
                 pageTokens_.issue(systemNowMs()));
    html.replace(html.find(kCanActMark), std::string_view(kCanActMark).size(),
                 settings_.tokens.empty() ? "false" : "true");
    res.set_content(html, "text/html; charset=utf-8");
  });
  svr.Get("/page.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(embedded::page_css), "text/css; charset=utf-8");
  });
  svr.Get("/page.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(embedded::page_js), "text/javascript; charset=utf-8");
  });

  svr.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
  svr.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
    const std::string failed = unready();
    res.status = failed.empty() ? 200 : 503;
    res.set_content(failed.empty() ? "ready: database reachable, every breaker closed, the WMS answers\n" : failed,
                    "text/plain");
  });
  svr.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    const auto& companies = service_.settings().companies;
    for (int32_t company : companies) metrics_.setBreakerOpen(company, service_.breakerOpen(company));
    try {
      auto db = openDatabase(service_.session().target, Access::ReadOnly);
      metrics_.setOrdersByState(ordersByState(*db, companies));
      for (int32_t company : companies) metrics_.setNeedsAttention(company, documentsNeedingAttention(*db, company));
      metrics_.setDatabaseUp(true);
    } catch (...) {
      metrics_.setDatabaseUp(false);  // the counters are still worth a scrape
    }
    res.set_content(metrics_.text(), "text/plain; version=0.0.4; charset=utf-8");
  });

  // The page's JSON.
  svr.Get("/api/summary", [this](const httplib::Request&, httplib::Response& res) {
    auto db = openDatabase(service_.session().target, Access::ReadOnly);
    auto list = nlohmann::ordered_json::array();
    for (int32_t company : service_.settings().companies) {
      const StateCounts c = stateCounts(*db, company);
      const bool open = service_.breakerOpen(company);
      list.push_back({{"company", company},
                      {"new", c.newDocuments},
                      {"underWay", c.underWay},
                      {"sent", c.sent},
                      {"failed", c.failed},
                      {"needsAttention", c.needsAttention},
                      {"voided", c.voided},
                      {"breaker", {{"open", open},
                                   {"cause", open ? linkVerdictText(service_.breakerCause(company)) : ""}}}});
    }
    answer(res, 200, {{"instance", service_.settings().instance}, {"now", utcText(systemNowMs())},
                      {"canAct", !settings_.tokens.empty()}, {"companies", list}});
  });
  svr.Get("/api/documents", [this](const httplib::Request&, httplib::Response& res) {
    auto db = openDatabase(service_.session().target, Access::ReadOnly);
    answer(res, 200, failedDocumentsView(*db, service_.settings()));
  });
  svr.Get(R"(/api/documents/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto company = decimal(req.matches[1], 999999);
    const auto numreg = decimal(req.matches[2], 999'999'999'999'999'999);
    if (!company || !numreg) return refuse(req, res, 400, "the company and the registration number are whole numbers");
    auto db = openDatabase(service_.session().target, Access::ReadOnly);
    const auto timeline = documentTimeline(*db, static_cast<int32_t>(*company), *numreg);
    if (!timeline) return answer(res, 404, {{"message", "no such document"}});
    answer(res, 200, *timeline);
  });
  svr.Get("/api/chart", [this](const httplib::Request&, httplib::Response& res) {
    auto db = openDatabase(service_.session().target, Access::ReadOnly);
    answer(res, 200, hourlyChart(*db, service_.settings().companies, systemNowMs()));
  });

  // Actions: the operator's token, the page's token, and our own origin.
  svr.Post(R"(/api/documents/([^/]*)/([^/]*)/([a-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    if (settings_.tokens.empty())
      return refuse(req, res, 403, "the page is read-only: serve was started without a token file");
    const std::string authorization = req.get_header_value("Authorization");
    if (authorization.rfind("Bearer ", 0) != 0) {
      res.set_header("WWW-Authenticate", "Bearer");
      return refuse(req, res, 401, "an action needs the operator's token");
    }
    const auto name = matchToken(settings_.tokens, std::string_view(authorization).substr(7));
    if (!name) {
      res.set_header("WWW-Authenticate", "Bearer");
      return refuse(req, res, 401, "the token is not one of the token file's");
    }
    const std::string origin = req.get_header_value("Origin");
    const std::string ours = std::string(settings_.tlsCertFile.empty() ? "http" : "https") + "://" +
                             req.get_header_value("Host");
    if (!origin.empty() && origin != ours) return refuse(req, res, 403, "a request from another site");
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin") return refuse(req, res, 403, "a request from another site");
    if (!pageTokens_.valid(req.get_header_value("X-Kora-Page-Token"), systemNowMs()))
      return refuse(req, res, 403, "the page's token is missing or out of date: reload the page");
    const auto company = decimal(req.matches[1], 999999);
    const auto numreg = decimal(req.matches[2], 999'999'999'999'999'999);
    if (!company || !numreg) return refuse(req, res, 400, "the company and the registration number are whole numbers");
    const std::string action = req.matches[3];
    const auto c = static_cast<int32_t>(*company);
    ActionResult result;
    if (action == "resend") {
      result = actions_->resendNow(c, *numreg, *name);
    } else if (action == "reconcile") {
      result = actions_->reconcile(c, *numreg, *name);
    } else if (action == "retry") {
      result = actions_->markForRetry(c, *numreg, *name);
    } else {
      return refuse(req, res, 404, "no such action");
    }
    service_.say("page: " + action + " by '" + *name + "': " + result.body.value("message", std::string()));
    answer(res, result.status, result.body);
  });
}

std::string OperatorServer::unready() {
  std::string failed;
  try {
    auto db = openDatabase(service_.session().target, Access::ReadOnly);
    db->execute("SELECT COUNT(*) FROM WM99_SCHEMA", ado::adCmdText);
  } catch (const automation::Error& e) {
    failed += "database: unreachable: " + databaseFailureText(e) + "\n";
  } catch (const CliError& e) {
    failed += "database: unreachable: " + e.message() + "\n";
  }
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
  if (wmsLookedAtMs_ && now - wmsLookedAtMs_ < settings_.wmsLookMs) return wmsFailures_;
  std::string failed;
  try {
    auto erp = openDatabase(service_.session().target, Access::ReadOnly);
    for (int32_t company : service_.settings().companies) {
      if (!wmsActive(erp, company)) continue;
      std::string why;
      const LinkVerdict verdict = probeWms(erp, company, why);
      if (verdict != LinkVerdict::Answered)
        failed += "wms: company " + std::to_string(company) + ": " + linkVerdictText(verdict) + " (" +
                  maskSecrets(why) + ")\n";
    }
  } catch (const automation::Error& e) {
    failed += "wms: not asked: " + e.description() + "\n";
  } catch (const CliError& e) {
    failed += "wms: not asked: " + e.message() + "\n";
  }
  wmsLookedAtMs_ = systemNowMs();
  wmsFailures_ = failed;
  return failed;
}

}  // namespace kora::cli
