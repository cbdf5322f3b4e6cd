// kora-wms against a database server: init-db creates the ERP tables in an
// empty PostgreSQL database named by --db, and the commands work on it; the
// password comes from the environment and never shows in what kora-wms
// prints.
#include "cli/cli_fixture.h"
#include "support/engines.h"

namespace kora::test {
namespace {

// Each test gets its own empty PostgreSQL database and its own temporary folder, and both are
// removed after the test; the whole suite is skipped when no PostgreSQL server is available.
class ServerDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before anything is created, so name_ stays empty and TearDown does nothing.
    KORA_SKIP_UNLESS_AVAILABLE(Engine::Postgres);
    static std::atomic<int> counter{0};
    // The process id plus a counter shared by all tests in the process keeps names apart between
    // parallel test processes and between tests of one process: pid 4242 on its third test gives
    // kora_cli_4242_2.
    name_ = "kora_cli_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // TEMPLATE template0 gives a truly empty database, so init-db starts with no tables at all.
    admin("CREATE DATABASE " + name_ + " TEMPLATE template0");
    // The password comes only from the environment; db() never carries it, so the tests can check
    // it never shows in kora-wms output.
    password_ = std::getenv("KORA_TEST_POSTGRES_PASSWORD");
  }
  void TearDown() override {
    if (name_.empty()) return;
    // WITH (FORCE) ends any session still connected, so the drop does not fail when a connection
    // is left open.
    admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    std::filesystem::remove_all(dir_.path);
  }

  // Runs through the server's postgres database, because a database cannot be created or dropped
  // over a connection to itself.
  static void admin(const std::string& sql) {
    ado::openConnection(postgresServer("postgres"))->execute(sql, ado::adCmdText | ado::adExecuteNoRecords);
  }

  /// The server's connection string for --db: no password in it.
  std::string db() const { return std::string(std::getenv("KORA_TEST_POSTGRES")) + ";Database=" + name_; }

  // The password reaches kora-wms only through KORA_DB_PASSWORD, and the fixture's cipher key
  // through KORA_QRVCRYPT_KEY; tests pass a wrong password here to see it refused.
  CliRun kwms(std::vector<std::string> args, const std::string& password) {
    args.insert(args.begin(), {"--db", db()});
    return runKoraWms(dir_.path, args, {"KORA_DB_PASSWORD=" + password, "KORA_QRVCRYPT_KEY=" + key_});
  }

  // Opens a fresh connection on each call and returns the first column of the first row as text,
  // or an empty string when there is no row.
  std::string scalar(const std::string& sql) {
    auto rs = ado::openConnection(postgresServer(name_))->execute(sql, ado::adCmdText);
    return rs->eof() ? std::string() : automation::CStr(rs->value(size_t{0}));
  }

  // mkdtemp fills in the XXXXXX and creates the folder; when it fails, path stays empty.
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "kora-cli-XXXXXX").string();
      if (::mkdtemp(pattern.data())) path = pattern;
    }
  } dir_;
  std::string name_;
  std::string password_;
  // A random key per fixture: the WMS password the test stores encrypted can be read back by
  // kora-wms only because kwms passes this same key.
  std::string key_ = cli::randomHex(16);
};

// A full round on the server: init-db, one send, a reconcile of a stranded order, then a second
// init-db that must fail.
TEST_F(ServerDatabase, InitDbCreatesTheTablesAndASendRunsOnThem) {
  CliRun init = kwms({"init-db", "--demo"}, password_);
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_EQ(init.out, "Created the ERP tables and the demo data on the PostgreSQL server.\n");
  // The demo data holds five document headers for company 1.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1"), "5");

  cli::DemoWms wms;
  // Points the configuration at a local demo WMS and stores its password encrypted under key_, the
  // way kora-wms expects to read it.
  ado::openConnection(postgresServer(name_))
      ->execute("UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAPASSWORD = ?",
                {automation::Variant(wms.baseUrl()), automation::Variant(qrvcrypt::encrypt(wms.password(), key_))},
                ado::adCmdText | ado::adExecuteNoRecords);
  CliRun send = kwms({"send", "--company", "1", "--numreg", "1000001"}, password_);
  EXPECT_EQ(send.exitCode, 0) << send.err;
  EXPECT_EQ(send.out,
            "1000001 (DDT) sent: picking order 1, send 1, master key 1000001|1|1, state 2 (transmitted)\n");
  // The first picking order written, WM10_ID 1, is the one for 1000001, now in state 2.
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_ID = 1"), "2");

  // An order a crash left in 1, of a process the WMS never received:
  // reconcile finds it by its insertion time and settles it to 99.
  ado::openConnection(postgresServer(name_))
      ->execute("INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, WM10_PROCESSOWMS, "
                "WM10_INDSTATO, WM10_PROGINVIO, WM10_DATAINS) VALUES (1, 1000003, '1000003|1|1', 'OUT', 1, 1, ?)",
                {automation::Variant(automation::Date::fromParts(2000, 1, 1, 0, 0, 0))},
                ado::adCmdText | ado::adExecuteNoRecords);
  // The stranded row's insertion time is years old, so reconcile treats it as abandoned and
  // settles it.
  CliRun reconcile = kwms({"reconcile", "--company", "1"}, password_);
  EXPECT_EQ(reconcile.exitCode, 0) << reconcile.out << reconcile.err;
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL WHERE WM10_MASTERKEY = '1000003|1|1'"), "99");

  // The tables are there now: the server's own refusal, in one line.
  CliRun again = kwms({"init-db"}, password_);
  // init-db refuses with exit 2 and a single error line containing the server's "already exists".
  EXPECT_ONE_ERROR_LINE(again, 2, "already exists");
  // None of the four runs, in standard output or error, contains the database password.
  for (const CliRun* r : {&init, &send, &reconcile, &again}) EXPECT_EQ((r->out + r->err).find(password_), std::string::npos);
}

// A random wrong password, so a match in the output can only be kora-wms repeating it.
TEST_F(ServerDatabase, AWrongPasswordIsRefusedWithTheServersTextAndNeverShown) {
  const std::string wrong = "Wr0ng-" + cli::randomHex(8);
  // The server's own "password authentication failed" text is passed on, but the password itself
  // is not.
  CliRun r = kwms({"orders", "--company", "1"}, wrong);
  EXPECT_ONE_ERROR_LINE(r, 2, "cannot open the server database");
  EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find(wrong), std::string::npos) << r.err;
}

// A password inside --db is refused with usage exit 64, and no environment password is given at
// all.
TEST_F(ServerDatabase, APasswordOnTheCommandLineIsRefusedBeforeConnecting) {
  std::vector<std::string> args = {"--db", db() + ";PWD=" + password_, "orders", "--company", "1"};
  // With an empty environment, no database password reaches kora-wms at all.
  CliRun r = runKoraWms(dir_.path, args, {});
  EXPECT_ONE_ERROR_LINE(r, 64, "holds a password");
  EXPECT_EQ((r.out + r.err).find(password_), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kora::test
