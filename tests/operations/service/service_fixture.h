#pragma once

// The unattended sender on a demo database whose companies talk to a
// reference WMS in this process, on each engine, in this process with a
// clock the test moves.

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "automation/conversions.h"
#include "gateway/demo_wms.h"
#include "qrvcrypt/xor_cipher.h"
#include "support/temp_database.h"
#include "service/service.h"
#include "support/engines.h"
#include "support/read_file.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kora::test {

/// Any fixed instant, for the services on a manual clock.
constexpr int64_t kServiceStart = 1'800'000'000'000;

/// The new documents of company 1 in the demo: 1000001, 1000003, 1000004,
/// 1000005 (1000002's type is sent on demand).
constexpr int kNewDemoDocuments = 4;

/// Company 1 served with short, fixed retries: 60 s doubling up to an hour,
/// no jitter, three attempts, the breaker at two link failures.
inline cli::ServeSettings serviceSettings(int workers = 1) {
  cli::ServeSettings s;
  s.companies = {1};
  s.workers = workers;
  s.retryFirstSeconds = 60;
  s.retryMaxSeconds = 3600;
  s.retryJitter = 0;
  s.maxAttempts = 3;
  s.breakerFailures = 2;
  s.settleAfterSeconds = 0;
  return s;
}

class ServiceTest : public EngineTest {
 protected:
  void prepare() override {
    db_ = std::make_unique<TempDatabase>(true, engine());
    wms_ = std::make_unique<cli::DemoWms>();
    pointAt(wms_->baseUrl());
    folder_.emplace("kora-serve");
  }

  void pointAt(const std::string& baseUrl) {
    exec("UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAPASSWORD = ?",
         {automation::Variant(baseUrl), automation::Variant(qrvcrypt::encrypt(wms_->password(), key_))});
  }

  void exec(const std::string& sql, const std::vector<automation::Variant>& values = {}) {
    db_->connect()->execute(sql, values, ado::adCmdText | ado::adExecuteNoRecords);
  }
  std::string scalar(const std::string& sql) {
    auto rs = db_->connect()->execute(sql, ado::adCmdText);
    if (rs->eof()) return {};
    return automation::CStr(rs->value(size_t{0}));
  }
  int count(const std::string& sql) { return std::stoi(scalar(sql)); }

  /// --db as the command line takes it (a server's password comes from the environment).
  std::string dbArgument() const {
    if (engine() == Engine::Postgres) {
      const std::string s = db_->connectionString();
      return s.substr(0, s.find(";PWD="));
    }
    return db_->path().string();
  }
  std::vector<std::string> environment() const {
    std::vector<std::string> env{"KORA_QRVCRYPT_KEY=" + key_, "KORA_SETTLE_MIN_AGE_S=0"};
    if (engine() == Engine::Postgres)
      env.push_back(std::string("KORA_DB_PASSWORD=") + std::getenv("KORA_TEST_POSTGRES_PASSWORD"));
    return env;
  }

  /// A service in this process on the test database, with `clock` (and
  /// `metrics`, counted when given).
  std::unique_ptr<cli::Service> service(cli::ServeSettings settings, cli::ServiceClock& clock,
                                        cli::ServiceMetrics* metrics = nullptr) {
    enterEnvironment();
    return std::make_unique<cli::Service>(globals_, std::move(settings), clock, out_, metrics);
  }

  /// This process set up as the service's would be (the cipher key, the
  /// database's password) and `globals_` pointed at the test database.
  void enterEnvironment() {
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("KORA_QRVCRYPT_KEY", key_));
    env_.push_back(std::make_unique<ScopedEnv>("KORA_SETTLE_MIN_AGE_S", "0"));
    if (engine() == Engine::Postgres)
      env_.push_back(std::make_unique<ScopedEnv>("KORA_DB_PASSWORD", std::getenv("KORA_TEST_POSTGRES_PASSWORD")));
    globals_.db = dbArgument();
  }

  /// Confirmed processes per registration number at the WMS.
  std::map<std::string, int> confirmedAtWms() {
    std::map<std::string, int> confirmed;
    const nlohmann::json state = wms_->state();  // kept: a loop over a temporary's member would dangle
    for (const auto& p : state["Processes"]) {
      const std::string key = p["MasterKey"];
      if (p["State"] == "confirmed") ++confirmed[key.substr(0, key.find('|'))];
    }
    return confirmed;
  }

  /// Registration numbers `first`, `first` + 1 ... as text.
  static std::vector<std::string> registrationNumbers(int64_t first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(first + i));
    return out;
  }

  /// Each of the documents of company 1 went once: one confirmed process
  /// at the WMS and one picking order in 2 (the first ten that did not are
  /// reported); and no order of company 1 is left in 0 or 1.
  void expectEachSentOnce(const std::vector<std::string>& documents) {
    const auto confirmed = confirmedAtWms();
    std::map<std::string, int> transmitted;
    auto rs = db_->connect()->execute(
        "SELECT WM10_NUMREG_CO99, COUNT(*) FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = 1 AND WM10_INDSTATO = 2 "
        "GROUP BY WM10_NUMREG_CO99",
        ado::adCmdText);
    for (; !rs->eof(); rs->moveNext())
      transmitted[automation::CStr(rs->value(size_t{0}))] = automation::CLng(rs->value(size_t{1}));
    int wrong = 0;
    for (const auto& n : documents) {
      const int c = confirmed.count(n) ? confirmed.at(n) : 0, t = transmitted.count(n) ? transmitted.at(n) : 0;
      if ((c != 1 || t != 1) && ++wrong <= 10) ADD_FAILURE() << n << ": " << c << " confirmed, " << t << " orders in 2";
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = 1 AND WM10_INDSTATO IN (0, 1)"), 0);
  }

  std::unique_ptr<TempDatabase> db_;
  std::unique_ptr<cli::DemoWms> wms_;
  std::string key_ = cli::randomHex(16);
  std::optional<TempFolder> folder_;  // made once the engine is there
  cli::GlobalOptions globals_;
  std::ostringstream out_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace kora::test
