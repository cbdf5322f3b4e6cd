// The simulator's state is kept one change at a time and only as saved; a
// crafted state file is refused or read safely; request bodies have a cap
// across connections; remote binding and password guessing are stopped.
#include <sqlite3.h>

#include <httplib.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "wmssim/login_throttle.h"
#include "wmssim/running_sim.h"
#include "wmssim/store.h"
#include "support/temp_folder.h"

namespace kora::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Bytes this process has written through write calls so far (sockets use
// send, which is not counted).
int64_t bytesWritten() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    int64_t value = 0;
    io >> value;
    if (key == "wchar:") return value;
  }
  return -1;
}

// Runs SQL on a state file from outside, as a crafted or failing file.
void onStateFile(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

class SimState : public ::testing::Test {
 protected:
  wmssim::ServerOptions withData() {
    auto o = simOptions();
    o.dataFile = file().string();
    return o;
  }
  fs::path file() const { return dir / "state.db"; }

  static httplib::Result post(const RunningSim& sim, const std::string& token, const std::string& path, const json& body) {
    auto c = sim.raw();
    return c.Post(path, httplib::Headers{{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
  }
  static json rowsOf(std::size_t bytes) {
    json rows = json::array();
    const json row{{"ItemCode", std::string(200, 'A')}, {"Quantity1", 2.5}};
    for (std::size_t size = 0; size < bytes; size += row.dump().size() + 1) rows.push_back(row);
    return json{{"Rows", rows}};
  }

  test::TempFolder folder{"wmssim-state"};
  const fs::path& dir = folder.path();
};

TEST_F(SimState, AChangeCostsWhatItHoldsNotWhatTheStateHolds) {
  RunningSim sim(withData());
  const std::string token = sim.openSession(1);
  auto created = post(sim, token, "/api/v1/processes", {{"MasterKey", "G|1|1"}});
  ASSERT_TRUE(created && created->status == 201);
  const std::string id = json::parse(created->body)["ProcessId"];
  const json body = rowsOf(256 * 1024);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(post(sim, token, "/api/v1/processes/" + id + "/body", body)->status, 200);
  // 6 MiB held: the next 256 KiB call writes about itself (log and
  // checkpoint), not the whole state again.
  const int64_t before = bytesWritten();
  ASSERT_EQ(post(sim, token, "/api/v1/processes/" + id + "/body", body)->status, 200);
  const int64_t written = bytesWritten() - before;
  EXPECT_LT(written, 4 * 256 * 1024 + 64 * 1024) << written << " bytes written for one body call";
  EXPECT_EQ(sim.adminGet("/admin/processes/" + id)["BodyCalls"].size(), 25u);
}

TEST_F(SimState, AChangeTheStateCannotHoldIsNotMade) {
  RunningSim sim(withData());
  const std::string token = sim.openSession(1);
  struct Case {
    const char* table;
    std::string path;
    json body;
  };
  auto created = post(sim, token, "/api/v1/processes", {{"MasterKey", "F|1|1"}});
  ASSERT_TRUE(created && created->status == 201);
  const std::string id = json::parse(created->body)["ProcessId"];
  const Case cases[] = {
      {"processes", "/api/v1/processes", {{"MasterKey", "F|1|2"}}},
      {"body_calls", "/api/v1/processes/" + id + "/body", rowsOf(100)},
      {"serial_numbers", "/api/v1/serial-numbers", {{"SerialNumber", "S9"}, {"ItemCode", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The disk refuses the write, as a full disk would.
    onStateFile(file(), std::string("CREATE TRIGGER full BEFORE INSERT ON ") + c.table +
                            " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto refused = post(sim, token, c.path, c.body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 500) << refused->body;
    onStateFile(file(), "DROP TRIGGER full");
    // Nothing was kept: the same call now succeeds as the first of its kind.
    auto again = post(sim, token, c.path, c.body);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->status == 201 || again->status == 200) << again->body;
  }
  auto process = sim.adminGet("/admin/processes/" + id);
  EXPECT_EQ(process["BodyCalls"].size(), 1u);
  EXPECT_EQ(sim.adminGet("/admin/state")["SerialNumbers"].size(), 1u);
}

TEST_F(SimState, CraftedStateFilesAreRefusedOrReadSafely) {
  std::string id;
  {
    RunningSim sim(withData());
    auto created = post(sim, sim.openSession(1), "/api/v1/processes", {{"MasterKey", "C|1|1"}});
    ASSERT_TRUE(created && created->status == 201);
    id = json::parse(created->body)["ProcessId"];
  }
  const std::string pristine = [&] {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto restore = [&] { std::ofstream(file(), std::ios::binary | std::ios::trunc) << pristine; };

  // Out of range: refused at start, in one message.
  for (const std::string& next : std::vector<std::string>{std::to_string(INT64_MAX), "0", "-5", "1"}) {
    SCOPED_TRACE(next);
    restore();
    onStateFile(file(), "UPDATE meta SET value = " + next + " WHERE name = 'NextProcessNumber'");
    EXPECT_THROW(wmssim::Server{withData()}, std::runtime_error);
  }
  // The last number there is: the next process is refused, not numbered below zero.
  restore();
  onStateFile(file(), "UPDATE meta SET value = " + std::to_string(wmssim::Store::kMaxProcessNumber) +
                          " WHERE name = 'NextProcessNumber'");
  {
    RunningSim sim(withData());
    const std::string token = sim.openSession(1);
    auto last = post(sim, token, "/api/v1/processes", {{"MasterKey", "C|1|2"}});
    ASSERT_TRUE(last && last->status == 201) << (last ? last->body : "");
    EXPECT_EQ(json::parse(last->body)["ProcessId"], "P999999999999");
    auto past = post(sim, token, "/api/v1/processes", {{"MasterKey", "C|1|3"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 507) << past->body;
  }
  // A value 300,000 levels deep: the server starts and serves; the views
  // that would show the value answer 500.
  restore();
  onStateFile(file(), "UPDATE processes SET header = '" + std::string(300000, '[') + std::string(300000, ']') + "'");
  {
    RunningSim sim(withData());
    EXPECT_FALSE(sim.openSession(1).empty());
    auto c = sim.raw();
    c.set_basic_auth(kSimUser, kSimPassword);
    for (const std::string& path : std::vector<std::string>{"/admin/state", "/admin/processes/" + id}) {
      auto res = c.Get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 500) << path;
    }
  }
  // Not a state at all: a JSON text as deep, or another program's database.
  std::ofstream(file(), std::ios::trunc) << std::string(300000, '[');
  EXPECT_THROW(wmssim::Server{withData()}, std::runtime_error);
  fs::remove(file());
  onStateFile(file(), "CREATE TABLE meta (name TEXT, value INTEGER)");
  EXPECT_THROW(wmssim::Server{withData()}, std::runtime_error);
  // A link at the name is never followed, whatever it points at.
  fs::remove(file());
  std::ofstream(dir / "victim.txt") << "keep me";
  fs::create_symlink(dir / "victim.txt", file());
  EXPECT_THROW(wmssim::Server{withData()}, std::runtime_error);
  std::ifstream victim(dir / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
}

TEST(SimLimits, BodiesPastTheSharedCapAreAnswered503) {
  auto o = simOptions();
  o.payloadLimit = 1 << 20;
  o.bodyMemoryLimit = 64 * 1024;
  RunningSim sim(o);
  const std::string token = sim.openSession(1);
  auto c = sim.raw();
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};
  auto big = c.Post("/api/v1/processes", auth, json{{"MasterKey", "B|1|1"}, {"Notes", std::string(100 * 1024, 'n')}}.dump(),
                    "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 503) << big->body;
  auto small = sim.raw().Post("/api/v1/processes", auth, json{{"MasterKey", "B|1|1"}}.dump(), "application/json");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 201) << "the budget was given back: " << small->body;
}

TEST(SimLimits, ANonLoopbackAddressNeedsTlsAndTheExplicitFlag) {
  struct Case {
    const char* address;
    bool tls;
    bool allowRemote;
    bool refused;
  };
  const Case cases[] = {
      {"0.0.0.0", false, false, true}, {"0.0.0.0", false, true, true}, {"0.0.0.0", true, false, true},
      {"::", true, false, true},       {"192.168.1.10", false, true, true},
      {"0.0.0.0", true, true, false},  {"127.0.0.1", false, false, false}, {"127.0.0.2", false, false, false},
      {"::1", false, false, false},    {"localhost", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.tls ? " tls" : "") + (c.allowRemote ? " --allow-remote" : ""));
    auto o = simOptions();
    o.bindAddress = c.address;
    o.allowRemote = c.allowRemote;
    if (c.tls) o.certFile = o.keyFile = "/nonexistent.pem";
    bool refused = false;
    try {
      wmssim::Server server(o);
    } catch (const std::invalid_argument&) {
      refused = true;
    } catch (const std::runtime_error&) {
      // the made-up certificate: past the address check
    }
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(SimLimits, PasswordGuessesAreThrottledPerPeer) {
  RunningSim sim;
  auto guess = [&](const std::string& password, const std::string& path) {
    auto c = sim.raw();
    c.set_basic_auth(kSimUser, password);
    auto res = path == "/api/v1/session"
                   ? c.Post(path, R"({"CompanyCode":1,"WmsEnvironment":"E"})", "application/json")
                   : c.Get(path);
    return res ? res->status : -1;
  };
  int refused = 0, throttled = 0;
  for (int i = 0; i < 40; ++i) {
    const int status = guess("guess-" + std::to_string(i), i % 2 ? "/admin/state" : "/api/v1/session");
    refused += status == 401;
    throttled += status == 429;
  }
  // Each guess checked past the free ones doubles the wait, so however slow
  // the machine, few more are checked.
  EXPECT_GE(refused, wmssim::LoginThrottle::kFreeFailures);
  EXPECT_LE(refused, wmssim::LoginThrottle::kFreeFailures + 4);
  EXPECT_EQ(refused + throttled, 40);
  // Straight after, the right password is not even checked.
  EXPECT_EQ(guess(kSimPassword, "/api/v1/session"), 429);
  EXPECT_EQ(guess(kSimPassword, "/admin/state"), 429);
}

}  // namespace
}  // namespace kora::test
