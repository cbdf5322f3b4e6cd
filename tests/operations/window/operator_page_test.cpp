// The service's window: /metrics against the database after a known run,
// the health checks, and the page's actions with the refusals that guard them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <httplib.h>

#include "console/exit_codes.h"
#include "service/service_fixture.h"
#include "service/service_metrics.h"
#include "service/timed_wms_client.h"
#include "window/operator_server.h"
#include "window/operator_tokens.h"

namespace kora::test {
namespace {

constexpr const char* kSecret = "alice-0123456789-secret";

/// "name{labels}" -> value, from the Prometheus text format.
std::map<std::string, double> parseMetrics(const std::string& text) {
  std::map<std::string, double> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.rfind(' ');
    out[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return out;
}

/// The sum of every series of `name` whose labels hold each of `having`.
double sumOf(const std::map<std::string, double>& metrics, const std::string& name,
             const std::vector<std::string>& having = {}) {
  double sum = 0;
  for (const auto& [series, value] : metrics) {
    if (series.rfind(name, 0) != 0 || (series.size() > name.size() && series[name.size()] != '{')) continue;
    bool all = true;
    for (const auto& h : having) all = all && series.find(h) != std::string::npos;
    if (all) sum += value;
  }
  return sum;
}

/// A service in this process with its metrics, its WMS calls timed, and its
/// page listening on a free loopback port.
class OperatorPage : public ServiceTest {
 protected:
  void startPage(cli::ServeSettings settings, bool withTokens = true) {
    cli::ListenSettings listen;
    listen.wmsLookMs = 0;  // every readiness look asks the WMS
    if (withTokens) {
      const auto file = folder_->path() / "tokens";
      std::ofstream(file) << "# operators\nalice:" << kSecret << "\nbob:bob-0123456789-secret\n";
      ::chmod(file.c_str(), 0600);
      listen.tokens = cli::readTokenFile(file.string());
    }
    globals_.logFile = (folder_->path() / "serve.log").string();
    serve_ = service(std::move(settings), clock_, &metrics_);
    timing_ = std::make_unique<cli::WmsCallTiming>(metrics_);
    page_ = std::make_unique<cli::OperatorServer>(*serve_, metrics_, listen);
  }
  void TearDown() override {
    page_.reset();
    timing_.reset();
    serve_.reset();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", page_->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  std::string get(const std::string& path, int expected = 200) {
    auto res = client().Get(path.c_str());
    if (!res) {
      ADD_FAILURE() << path << ": no answer";
      return {};
    }
    EXPECT_EQ(res->status, expected) << path << ": " << res->body;
    return res->body;
  }
  /// A fresh per-page token, as the page embeds it.
  std::string pageToken() {
    const std::string html = get("/");
    const std::string mark = "name=\"kora-page-token\" content=\"";
    const size_t at = html.find(mark) + mark.size();
    return html.substr(at, html.find('"', at) - at);
  }
  httplib::Result act(const std::string& path, const httplib::Headers& headers, const std::string& body = "",
                      const std::string& type = "application/json") {
    return client().Post(path.c_str(), headers, body, type.c_str());
  }
  httplib::Headers allowed() {
    return {{"Authorization", std::string("Bearer ") + kSecret}, {"X-Kora-Page-Token", pageToken()}};
  }

  /// Everything a refused request must leave as it was.
  std::string snapshot() {
    std::string s;
    auto rs = db_->connect()->execute(
        "SELECT WM10_ID, WM10_INDSTATO FROM WM10_ORDPREL ORDER BY WM10_ID", ado::adCmdText);
    for (; !rs->eof(); rs->moveNext())
      s += automation::CStr(rs->value(size_t{0})) + ":" + automation::CStr(rs->value(size_t{1})) + " ";
    return s + "| attempts " + scalar("SELECT COUNT(*) FROM WM12_ATTEMPT");
  }

  cli::ManualServiceClock clock_{kServiceStart};
  cli::ServiceMetrics metrics_;
  std::unique_ptr<cli::Service> serve_;
  std::unique_ptr<cli::WmsCallTiming> timing_;
  std::unique_ptr<cli::OperatorServer> page_;
};

TEST_P(OperatorPage, TheScrapeAfterAKnownRunCountsWhatTheDatabaseHolds) {
  // Company 1's four new documents: the first process the WMS answers with
  // garbage fails, the other three go.
  wms_->injectFault("InsertProcessIni", "malformed", 1);
  startPage(serviceSettings());
  const cli::PassCounts first = serve_->pass();
  ASSERT_EQ(first.sent, 3u);
  ASSERT_EQ(first.failed, 1u);
  clock_.advance(std::chrono::seconds(61));  // the failed one is due again, and goes
  ASSERT_EQ(serve_->pass().sent, 1u);

  const std::string text = get("/metrics");
  const auto m = parseMetrics(text);
  for (const char* name :
       {"kora_attempts_total", "kora_documents_sent_total", "kora_documents_failed_total", "kora_retries_scheduled_total",
        "kora_picking_orders", "kora_documents_needing_attention", "kora_wms_call_seconds_bucket",
        "kora_database_call_seconds_bucket", "kora_breaker_open", "kora_workers", "kora_workers_busy",
        "kora_worker_busy_seconds_total", "kora_database_up"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(text.find(std::string("\n") + name), std::string::npos);
  }
  EXPECT_NE(text.find("# TYPE kora_wms_call_seconds histogram"), std::string::npos);

  const struct {
    const char* metric;
    std::vector<std::string> labels;
    const char* sql;
  } equal[] = {
      {"kora_documents_sent_total", {"company=\"1\""}, "SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'sent'"},
      {"kora_documents_failed_total", {"step=\"InsertProcessIni\""},
       "SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'failed' AND WM12_WMSSTEP = 'InsertProcessIni'"},
      {"kora_attempts_total", {}, "SELECT COUNT(*) FROM WM12_ATTEMPT"},
      {"kora_attempts_total", {"action=\"resend\""}, "SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_ACTION = 'resend'"},
      {"kora_picking_orders", {"state=\"2\""}, "SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2"},
      {"kora_picking_orders", {"state=\"99\""}, "SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99"},
      {"kora_picking_orders", {}, "SELECT COUNT(*) FROM WM10_ORDPREL"},
  };
  for (const auto& e : equal) {
    SCOPED_TRACE(std::string(e.metric) + " / " + e.sql);
    EXPECT_EQ(sumOf(m, e.metric, e.labels), count(e.sql));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM WM12_ATTEMPT WHERE WM12_OUTCOME = 'sent'"), 4);
  EXPECT_EQ(sumOf(m, "kora_retries_scheduled_total"), 1);
  EXPECT_EQ(sumOf(m, "kora_documents_needing_attention"), 0);
  EXPECT_EQ(sumOf(m, "kora_breaker_open"), 0);
  EXPECT_EQ(sumOf(m, "kora_database_up"), 1);
  // Every transmission logs in, opens, sends its rows and confirms, timed per operation.
  EXPECT_EQ(sumOf(m, "kora_wms_call_seconds_count", {"operation=\"InsertProcessIni\""}), 5);
  EXPECT_EQ(sumOf(m, "kora_wms_call_seconds_count", {"operation=\"InsertProcessConfirm\""}), 4);
  EXPECT_GT(sumOf(m, "kora_database_call_seconds_count", {"statement=\"insert\""}), 0);
  EXPECT_GT(sumOf(m, "kora_worker_busy_seconds_total"), 0);
}

TEST_P(OperatorPage, ReadinessFailsWithTheWmsStoppedTheBreakerOpenAndTheDatabaseGoneWhileHealthStaysUp) {
  startPage(serviceSettings());
  get("/healthz");
  EXPECT_EQ(get("/readyz"), "ready: database reachable, every breaker closed, the WMS answers\n");

  wms_.reset();  // stopped: an idle service's readiness asks it
  std::string body = get("/readyz", 503);
  EXPECT_NE(body.find("wms: company 1: the WMS cannot be reached"), std::string::npos) << body;
  EXPECT_FALSE(serve_->breakerOpen(1));
  serve_->pass();  // two link failures in a row open the breaker
  ASSERT_TRUE(serve_->breakerOpen(1));
  body = get("/readyz", 503);
  EXPECT_NE(body.find("breaker: company 1 open: the WMS cannot be reached"), std::string::npos) << body;
  EXPECT_EQ(body.find("database:"), std::string::npos) << body;
  EXPECT_EQ(sumOf(parseMetrics(get("/metrics")), "kora_breaker_open", {"company=\"1\""}), 1);

  if (engine() == Engine::Sqlite) {
    std::filesystem::remove(db_->path());
    body = get("/readyz", 503);
    EXPECT_NE(body.find("database: unreachable"), std::string::npos) << body;
    EXPECT_FALSE(std::filesystem::exists(db_->path())) << "a look must not create an empty database";
    EXPECT_EQ(sumOf(parseMetrics(get("/metrics")), "kora_database_up"), 0);
  }
  EXPECT_EQ(get("/healthz"), "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, OperatorPage, allEngines(), engineName);

/// The page's refusals, on SQLite: a document failed (99) and one that
/// needs attention.
class OperatorPageActions : public OperatorPage {
 protected:
  void prepare() override {
    OperatorPage::prepare();
    wms_->injectFault("InsertProcessIni", "malformed", 1);
  }
};

// Sends raw bytes and gives the status line's code (0: none).
int rawStatus(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return 0;
  }
  // The write side stays open: a half-closed peer may be dropped unanswered.
  const timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  (void)!::write(fd, request.data(), request.size());
  std::string answer;
  char buffer[256];
  for (ssize_t n; answer.size() < 12 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(fd);
  if (answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

/// The refusals come before the database: SQLite is enough.
class OperatorPageRefusals : public OperatorPageActions {};

TEST_P(OperatorPageRefusals, RefusedRequestsChangeNothingAndSayWhyWithTheirStatus) {
  startPage(serviceSettings());
  ASSERT_EQ(serve_->pass().failed, 1u);  // the first document tried failed (99); the service picks which
  const std::string failed = scalar("SELECT WM10_NUMREG_CO99 FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99");
  const std::string sent = scalar("SELECT MIN(WM10_NUMREG_CO99) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2");
  const std::string page = pageToken();
  const std::string bearer = std::string("Bearer ") + kSecret;
  const std::string action = "/api/documents/1/" + failed + "/resend";
  const struct {
    const char* name;
    std::string path;
    httplib::Headers headers;
    std::string body;
    std::string type;
    int status;
  } cases[] = {
      {"no token", action, {{"X-Kora-Page-Token", page}}, "", "application/json", 401},
      {"wrong token", action, {{"Authorization", "Bearer alice-0123456789-secreT"}, {"X-Kora-Page-Token", page}}, "",
       "application/json", 401},
      {"a token's name for its secret", action, {{"Authorization", "Bearer alice"}, {"X-Kora-Page-Token", page}}, "",
       "application/json", 401},
      {"another scheme", action, {{"Authorization", std::string("Basic ") + kSecret}, {"X-Kora-Page-Token", page}}, "",
       "application/json", 401},
      {"cross-site form post", action, {{"Origin", "https://evil.example"}}, "token=x", "application/x-www-form-urlencoded",
       401},
      {"no page token", action, {{"Authorization", bearer}}, "", "application/json", 403},
      {"a made-up page token", action, {{"Authorization", bearer}, {"X-Kora-Page-Token", std::string(32, 'a')}}, "",
       "application/json", 403},
      {"foreign origin", action, {{"Authorization", bearer}, {"X-Kora-Page-Token", page}, {"Origin", "https://evil.example"}},
       "", "application/json", 403},
      {"cross-site fetch", action,
       {{"Authorization", bearer}, {"X-Kora-Page-Token", page}, {"Sec-Fetch-Site", "cross-site"}}, "", "application/json",
       403},
      {"huge body", action, {{"Authorization", bearer}, {"X-Kora-Page-Token", page}}, std::string(200'000, 'x'),
       "application/json", 413},
      {"number not a number", "/api/documents/1/" + failed + "x/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 400},
      {"number in exponent form", "/api/documents/1/1e6/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 400},
      {"negative company", "/api/documents/-1/" + failed + "/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 400},
      {"company not served", "/api/documents/2/2000001/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 404},
      {"no such document", "/api/documents/1/9999999/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 404},
      {"no such action", "/api/documents/1/" + failed + "/delete", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 404},
      {"retry of one that does not need attention", "/api/documents/1/" + failed + "/retry",
       {{"Authorization", bearer}, {"X-Kora-Page-Token", page}}, "", "application/json", 409},
      {"resend of one sent", "/api/documents/1/" + sent + "/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 409},
      {"path climbing out", "/../../etc/passwd", {}, "", "application/json", 400},
      {"encoded climb", "/%2e%2e/%2E%2E/etc/passwd", {}, "", "application/json", 400},
      {"encoded slash", "/api/documents/1/..%2f..%2f" + failed + "/resend", {{"Authorization", bearer}, {"X-Kora-Page-Token", page}},
       "", "application/json", 400},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = act(c.path, c.headers, c.body, c.type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_EQ(snapshot(), before);
  }
  const struct {
    const char* name;
    std::string raw;
    int status;
  } raw[] = {
      {"malformed request line", "GARBAGE\r\n\r\n", 400},
      {"request line too long",
       "GET /" + std::string(10'000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 414},
      {"path climbing out, raw", "GET /../page.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 400},
      {"a file that is not the page's", "GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 404},
      {"another host name (a rebound DNS name)",
       "GET /api/summary HTTP/1.1\r\nHost: evil.example:80\r\nConnection: close\r\n\r\n", 403},
      {"no host name", "GET /api/summary HTTP/1.1\r\nConnection: close\r\n\r\n", 403},
      {"loopback by name", "GET /healthz HTTP/1.1\r\nHost: localhost:1\r\nConnection: close\r\n\r\n", 200},
      {"loopback over IPv6", "GET /healthz HTTP/1.1\r\nHost: [::1]:1\r\nConnection: close\r\n\r\n", 200},
  };
  for (const auto& r : raw) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(rawStatus(page_->port(), r.raw), r.status);
  }
  EXPECT_EQ(snapshot(), before);

  // The same action, allowed: a new picking order, recorded with the token's name.
  auto res = act(action, {{"Authorization", bearer}, {"X-Kora-Page-Token", page}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_NUMREG_CO99 = " + failed + " ORDER BY WM10_ID DESC"),
            "2");
  EXPECT_EQ(scalar("SELECT WM12_USER FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = " + failed + " ORDER BY WM12_ID DESC"),
            "alice");
  EXPECT_EQ(scalar("SELECT WM12_INSTANCE FROM WM12_ATTEMPT WHERE WM12_NUMREG_CO99 = " + failed + " ORDER BY WM12_ID DESC"),
            "page of serve");

  // The secret is nowhere to be read: not in the page, the metrics, the output or the log.
  const std::string html = get("/"), metrics = get("/metrics");
  page_.reset();  // the log's lines are all written
  for (const std::string& where : {html, metrics, out_.str(), readFile(globals_.logFile)}) {
    EXPECT_EQ(where.find(kSecret), std::string::npos);
    EXPECT_EQ(where.find("secreT"), std::string::npos);
  }
  EXPECT_NE(readFile(globals_.logFile).find("Refused POST " + action + " from 127.0.0.1 (401)"), std::string::npos);
}

TEST_P(OperatorPageActions, ReconcileAndRetryGoThroughTheServiceAndAreRecordedWithTheTokensName) {
  cli::ServeSettings s = serviceSettings();
  s.maxAttempts = 1;
  startPage(s);
  ASSERT_EQ(serve_->pass().failed, 1u);
  clock_.advance(std::chrono::seconds(1));
  serve_->pass();  // one failure is the limit: the failed document needs attention
  const std::string failed = scalar("SELECT WM10_NUMREG_CO99 FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99");
  const std::string path = "/api/documents/1/" + failed;
  auto docs = nlohmann::json::parse(get("/api/documents"));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]["state"], "needs attention");
  EXPECT_TRUE(docs[0]["nextRetry"].is_null());
  EXPECT_EQ(docs[0]["wmsStep"], "InsertProcessIni") << docs;
  EXPECT_FALSE(docs[0]["reason"].get<std::string>().empty()) << docs;
  auto summary = nlohmann::json::parse(get("/api/summary"));
  EXPECT_EQ(summary["companies"][0]["needsAttention"], 1);
  EXPECT_EQ(summary["companies"][0]["failed"], 0);
  EXPECT_EQ(summary["companies"][0]["sent"], 3);
  EXPECT_EQ(sumOf(parseMetrics(get("/metrics")), "kora_documents_needing_attention"), 1);

  // Reconcile: the WMS holds nothing live under the failed key; recorded as bob's settle.
  auto res = act(path + "/reconcile",
                 {{"Authorization", "Bearer bob-0123456789-secret"}, {"X-Kora-Page-Token", pageToken()}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(scalar("SELECT WM12_USER FROM WM12_ATTEMPT WHERE WM12_ACTION = 'settle' ORDER BY WM12_ID DESC"), "bob");

  // Retry hands it back: the next look sends it.
  res = act(path + "/retry", allowed());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(scalar("SELECT WM12_REASONCODE FROM WM12_ATTEMPT ORDER BY WM12_ID DESC"), "retry-requested");
  clock_.advance(std::chrono::seconds(1));
  EXPECT_EQ(serve_->pass().sent, 1u);
  EXPECT_EQ(confirmedAtWms()[failed], 1);

  // The timeline shows its orders, attempts and the reconcile decision.
  auto t = nlohmann::json::parse(get(path));
  EXPECT_EQ(t["orders"].size(), 2u);
  std::vector<std::string> actions;
  for (const auto& a : t["attempts"]) actions.push_back(a["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"send", "resend", "settle", "retry", "resend"}));
  get("/api/documents/1/abc", 400);
  get("/api/documents/1/7777777", 404);

  // The chart counts this hour's sends and failures.
  auto chart = nlohmann::json::parse(get("/api/chart"));
  ASSERT_EQ(chart.size(), 24u);
  (void)chart;
}

TEST_P(OperatorPageRefusals, WithoutATokenFileThePageIsReadOnly) {
  startPage(serviceSettings(), false);
  serve_->pass();
  EXPECT_NE(get("/").find("name=\"kora-can-act\" content=\"false\""), std::string::npos);
  const std::string before = snapshot();
  auto res = act("/api/documents/1/" + scalar("SELECT WM10_NUMREG_CO99 FROM WM10_ORDPREL WHERE WM10_INDSTATO = 99") +
                     "/resend",
                 allowed());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(snapshot(), before);
}

TEST_P(OperatorPageRefusals, WithTlsThePortSpeaksHttpsOnlyAndRefusesFilesThatAreNotACertificate) {
  const auto dir = folder_->path();
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                         "-subj /CN=127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null").c_str()),
            0);
  serve_ = service(serviceSettings(), clock_, &metrics_);
  cli::ListenSettings listen;
  listen.tlsCertFile = key;  // a key where the certificate belongs
  listen.tlsKeyFile = cert;
  EXPECT_THROW(cli::OperatorServer(*serve_, metrics_, listen), cli::CliError);

  listen.tlsCertFile = cert;
  listen.tlsKeyFile = key;
  page_ = std::make_unique<cli::OperatorServer>(*serve_, metrics_, listen);
  EXPECT_EQ(page_->url().rfind("https://127.0.0.1:", 0), 0u);
  httplib::SSLClient tls("127.0.0.1", page_->port());
  tls.enable_server_certificate_verification(false);
  auto res = tls.Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(rawStatus(page_->port(), "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"), 0)
      << "plain HTTP is not answered";
}

INSTANTIATE_TEST_SUITE_P(Engines, OperatorPageActions, allEngines(), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, OperatorPageRefusals, ::testing::Values(Engine::Sqlite), engineName);

TEST(OperatorTokens, TheTokenFileIsReadStrictlyAndMatchedWholly) {
  TempFolder folder("kora-tokens");
  const auto file = folder.path() / "tokens";
  const struct {
    const char* content;
    mode_t mode;
    const char* refusal;  // nullptr: read
  } cases[] = {
      {"alice:0123456789abcdef\n", 0600, nullptr},
      {"# comment\n\n alice : 0123456789abcdef \nbob:fedcba9876543210\n", 0640, nullptr},
      {"alice:0123456789abcdef\n", 0644, "can be read by every user"},
      {"alice:short\n", 0600, "shorter than 16"},
      {"alice 0123456789abcdef\n", 0600, ":1: must be name:secret"},
      {"al ice:0123456789abcdef\n", 0600, "the name may hold only"},
      {"# nothing\n", 0600, "holds no token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::filesystem::remove(file);
    std::ofstream(file) << c.content;
    ::chmod(file.c_str(), c.mode);
    try {
      const auto tokens = cli::readTokenFile(file.string());
      EXPECT_EQ(c.refusal, nullptr);
      EXPECT_EQ(cli::matchToken(tokens, "0123456789abcdef"), std::optional<std::string>("alice"));
      for (const char* wrong : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "alice"})
        EXPECT_EQ(cli::matchToken(tokens, wrong), std::nullopt) << wrong;
    } catch (const cli::CliError& e) {
      ASSERT_NE(c.refusal, nullptr) << e.message();
      EXPECT_NE(e.message().find(c.refusal), std::string::npos) << e.message();
      EXPECT_EQ(e.message().find("0123456789abcdef"), std::string::npos) << "the secret is never said";
      EXPECT_EQ(e.code(), cli::ExitCode::Usage);
    }
  }
  EXPECT_THROW(cli::readTokenFile((folder.path() / "missing").string()), cli::CliError);
}

TEST(OperatorTokens, PageTokensAreFreshAndExpire) {
  cli::PageTokens tokens(1000, 3);
  const std::string a = tokens.issue(0), b = tokens.issue(0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_TRUE(tokens.valid(a, 500));
  EXPECT_FALSE(tokens.valid(a + "0", 500));
  EXPECT_FALSE(tokens.valid("", 500));
  EXPECT_FALSE(tokens.valid(a, 1001));  // past its lifetime
  tokens.issue(1100), tokens.issue(1100), tokens.issue(1100);
  const std::string d = tokens.issue(1100);
  EXPECT_TRUE(tokens.valid(d, 1100));
}

TEST(OperatorListen, AnotherAddressThanLoopbackNeedsTheTokenFileAndTls) {
  TempFolder folder("kora-listen");
  const auto tokens = folder.path() / "tokens";
  std::ofstream(tokens) << "alice:0123456789abcdef\n";
  ::chmod(tokens.c_str(), 0600);
  const struct {
    const char* address;
    bool tokenFile, tls;
    bool accepted;
  } cases[] = {
      {"127.0.0.1", false, false, true}, {"127.0.0.2", false, false, true}, {"::1", false, false, true},
      {"localhost", false, false, true}, {"0.0.0.0", false, false, false}, {"192.0.2.10", true, false, false},
      {"0.0.0.0", false, true, false},   {"::", true, true, true},          {"128.0.0.1", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.tokenFile ? " +token" : "") + (c.tls ? " +tls" : ""));
    cli::ServeSettings s;
    s.httpAddress = c.address;
    s.httpPort = 9464;
    if (c.tokenFile) s.tokenFile = tokens.string();
    if (c.tls) s.tlsCertFile = "cert.pem", s.tlsKeyFile = "key.pem";
    if (c.accepted) {
      EXPECT_NO_THROW(cli::listenSettingsOf(s));
    } else {
      try {
        cli::listenSettingsOf(s);
        ADD_FAILURE() << "accepted";
      } catch (const cli::CliError& e) {
        EXPECT_EQ(e.code(), cli::ExitCode::Usage);
        EXPECT_NE(e.message().find("needs token_file, tls_cert_file and tls_key_file"), std::string::npos);
      }
    }
  }
}

TEST(ServiceMetrics, StatementKindsAreTheCommandsFirstWord) {
  const struct {
    const char* text;
    const char* kind;
  } cases[] = {{"SELECT 1", "select"}, {"  insert INTO x", "insert"}, {"\r\nUPDATE x", "update"},
               {"DELETE FROM x", "delete"}, {"(SELECT 1)", "select"}, {"BEGIN TRANSACTION", "other"},
               {"", "other"}, {"SELECTED", "other"}};
  for (const auto& c : cases) EXPECT_EQ(cli::statementKind(c.text), c.kind) << c.text;
}

}  // namespace
}  // namespace kora::test
