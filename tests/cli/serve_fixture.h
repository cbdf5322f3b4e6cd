#pragma once

// The unattended sender on a demo database whose companies talk to a
// reference WMS in this process, on each engine: in this process with a
// clock the test moves, or as kora-wms processes.

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"
#include "service/service.h"
#include "support/engines.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kora::test {

class ServeTest : public EngineTest {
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
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("KORA_QRVCRYPT_KEY", key_));
    env_.push_back(std::make_unique<ScopedEnv>("KORA_SETTLE_MIN_AGE_S", "0"));
    if (engine() == Engine::Postgres)
      env_.push_back(std::make_unique<ScopedEnv>("KORA_DB_PASSWORD", std::getenv("KORA_TEST_POSTGRES_PASSWORD")));
    globals_.db = dbArgument();
    return std::make_unique<cli::Service>(globals_, std::move(settings), clock, out_, metrics);
  }

  /// kora-wms on the test database, started.
  RunningCli start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--db", dbArgument()});
    for (auto& e : environment()) env.push_back(e);
    return startKoraWms(folder_->path(), args, env);
  }
  CliRun run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return finishKoraWms(start(std::move(args), std::move(env)));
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

  std::unique_ptr<TempDatabase> db_;
  std::unique_ptr<cli::DemoWms> wms_;
  std::string key_ = cli::randomHex(16);
  std::optional<TempFolder> folder_;  // made once the engine is there
  cli::GlobalOptions globals_;
  std::ostringstream out_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace kora::test
