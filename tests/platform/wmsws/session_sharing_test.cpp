// Sessions shared by the clients of one address, user, password, company and
// environment; never across any of them; re-opened once when the WMS no
// longer knows them; Synchronize not repeated on the same session.

#include <gtest/gtest.h>

#include <thread>

#include "wmsws/client_fixture.h"
#include "wmsws/error_codes.h"

namespace kora::test {
namespace {

using nlohmann::json;
namespace errc = wmsws::errc;

class SharedSessions : public ClientTest {
 protected:
  std::shared_ptr<wmsws::HttpWmsClient> client(std::string url = {}, std::string user = kSimUser,
                                               std::string password = kSimPassword, int32_t company = 7,
                                               std::string environment = "TEST") {
    auto c = std::make_shared<wmsws::HttpWmsClient>(batchedAndShared());
    if (url.empty()) url = sim.baseUrl();
    c->Initialize(company, environment, url, user, password);
    return c;
  }

  void registerSerial(wmsws::HttpWmsClient& c, const std::string& serial) {
    external::SerialNumberRecord record;
    record.SerialNumber = serial;
    record.ItemCode = "ITEM";
    c.RegisterSerialNumber(record);
  }

  json counters() { return sim.adminGet("/admin/counters"); }
};

TEST_F(SharedSessions, ClientsOneAfterAnotherUseOneSessionThatCloseSessionLeavesOpen) {
  for (int i = 0; i < 3; ++i) {
    auto c = client();
    ASSERT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
    registerSerial(*c, "SN-" + std::to_string(i));
    EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
    c->CloseSession();
    EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
    // CloseSession ends this client's use only.
    registerSerial(*c, "SN-X");
    EXPECT_EQ(c->ErrorCode(), errc::kNotInitialized);
  }
  json n = counters();
  EXPECT_EQ(n["SessionsOpened"], 1);
  EXPECT_EQ(n["SessionsOpen"], 1);
  EXPECT_EQ(n["Requests"], (json{{"Initialize", 1}, {"RegisterSerialNumber", 3}}));

  // Closed on the WMS when the cache lets it go (as at unload).
  wmsws::SessionCache::shared().clear();
  EXPECT_EQ(counters()["SessionsOpen"], 0);
}

TEST_F(SharedSessions, SynchronizeIsNotRepeatedForTheSameSuiteAndOptions) {
  struct Call {
    const char* suite;
    const char* options;
    int64_t requestsAfter;
  };
  const Call calls[] = {{"XLE", "", 1},        {"XLE", "", 1},        {"OTHER", "", 2},
                        {"XLE", "full", 3},    {"XLE", "full", 3},    {"OTHER", "", 4}};
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.suite) + "/" + call.options);
    auto c = client();  // a new client each time, as the plug-in makes
    std::string suite = call.suite;
    c->Synchronize(suite, call.options);
    EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
    EXPECT_EQ(sim.requests("Synchronize"), call.requestsAfter);
  }
  // The client cannot know that the WMS dropped the session before a call
  // is refused; the session that replaces it gets the lost one's
  // synchronization before the refused call is repeated.
  sim.adminSend("DELETE", "/admin/sessions");
  auto c = client();
  std::string suite = "OTHER";
  c->Synchronize(suite, "");
  EXPECT_EQ(sim.requests("Synchronize"), 4);
  registerSerial(*c, "SN-1");
  EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
  EXPECT_EQ(sim.requests("Synchronize"), 5);
  EXPECT_EQ(sim.requests("RegisterSerialNumber"), 2);
  c->Synchronize(suite, "");
  EXPECT_EQ(sim.requests("Synchronize"), 5);
}

TEST_F(SharedSessions, AreNeverSharedAcrossAddressUserPasswordCompanyOrEnvironment) {
  auto first = client();
  ASSERT_EQ(first->ErrorCode(), 0);
  struct Variant {
    const char* what;
    std::string url, user, password;
    int32_t company;
    std::string environment;
    int32_t code;  // the simulator knows one account: other credentials are refused, not served a session
  };
  const Variant variants[] = {
      {"company", "", kSimUser, kSimPassword, 8, "TEST", 0},
      {"environment", "", kSimUser, kSimPassword, 7, "PROD", 0},
      {"address", sim.baseUrl("localhost"), kSimUser, kSimPassword, 7, "TEST", 0},
      {"password", "", kSimUser, std::string(kSimPassword) + "x", 7, "TEST", errc::kAuthenticationRefused},
      {"user", "", "someone-else", kSimPassword, 7, "TEST", errc::kAuthenticationRefused},
  };
  int64_t opened = 1;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.what);
    auto c = client(v.url, v.user, v.password, v.company, v.environment);
    EXPECT_EQ(c->ErrorCode(), v.code) << c->ErrorDescription();
    if (v.code == 0) ++opened;
    EXPECT_EQ(counters()["SessionsOpened"], opened);
    registerSerial(*c, std::string("SN-") + v.what);
    EXPECT_EQ(c->ErrorCode(), v.code == 0 ? 0 : errc::kNotInitialized);
  }
  // The first session is still the one of its own settings.
  auto again = client();
  EXPECT_EQ(again->ErrorCode(), 0);
  EXPECT_EQ(counters()["SessionsOpened"], opened);
}

TEST_F(SharedSessions, ASessionTheWmsNoLongerKnowsIsReopenedOnceAndTheCallRepeated) {
  auto c = client();
  const std::string key = "E|7|1";
  auto header = makeHeader(key);
  c->InsertProcessIni(*header);
  ASSERT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();

  // Expired between two calls: the rows go on a new session of the same company.
  sim.adminSend("DELETE", "/admin/sessions");
  external::ProcessBodyList rows;
  rows.Add(makeRow(key, 1, 1));
  c->InsertProcessBody(rows);
  c->InsertProcessConfirm(*header);
  EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
  EXPECT_EQ(sim.adminGet("/admin/processes/" + *header->ProcessId)["State"], "confirmed");
  EXPECT_EQ(counters()["SessionsOpened"], 2);
  EXPECT_EQ(sim.requests("InsertProcessBody"), 2);

  // A question about a process, the first call after a restart of the WMS
  // (a sender's probe, a reconciliation), goes the same way.
  sim.adminSend("DELETE", "/admin/sessions");
  std::string asked = key;
  external::WmsProcessState state{};
  c->ProcessState(asked, state);
  EXPECT_EQ(c->ErrorCode(), 0) << c->ErrorDescription();
  EXPECT_EQ(state, external::WmsProcessState::Confirmed);
  EXPECT_EQ(counters()["SessionsOpened"], 3);

  // Refused again on the new session: reported, not retried in a loop.
  sim.fault("RegisterSerialNumber", "refuse-auth", 0, 2);
  registerSerial(*c, "SN-1");
  EXPECT_EQ(c->ErrorCode(), errc::kAuthenticationRefused);
  EXPECT_EQ(c->ErrorDescription().rfind("RegisterSerialNumber: ", 0), 0u) << c->ErrorDescription();
  EXPECT_EQ(sim.requests("RegisterSerialNumber"), 2);
  EXPECT_EQ(counters()["SessionsOpened"], 4);

  // A re-opening the WMS refuses fails the call under its own name.
  sim.adminSend("DELETE", "/admin/sessions");
  sim.fault("Initialize", "refuse-auth");
  std::string voidKey = key;
  c->ProcessVoid(voidKey);
  EXPECT_EQ(c->ErrorCode(), errc::kAuthenticationRefused);
  EXPECT_EQ(c->ErrorDescription().rfind("ProcessVoid: ", 0), 0u) << c->ErrorDescription();
  for (const char* secret : {kSimPassword}) EXPECT_EQ(c->ErrorDescription().find(secret), std::string::npos);
}

TEST_F(SharedSessions, ClientsOnManyThreadsOpenOneSession) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Eight clients connect at once on a busy machine: the test is about
        // the session they share, not about how fast a connection is made.
        auto settings = batchedAndShared();
        settings.connectTimeout = std::chrono::seconds(10);
        auto c = std::make_shared<wmsws::HttpWmsClient>(settings);
        int32_t company = 7;
        std::string environment = "TEST", url = sim.baseUrl(), user = kSimUser, password = kSimPassword;
        c->Initialize(company, environment, url, user, password);
        registerSerial(*c, "SN-" + std::to_string(t) + "-" + std::to_string(i));
        if (c->ErrorCode() != 0) {
          ++failures;
          ADD_FAILURE() << c->ErrorDescription();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(counters()["SessionsOpened"], 1);
  EXPECT_EQ(sim.requests("RegisterSerialNumber"), 40);
}

}  // namespace
}  // namespace kora::test
