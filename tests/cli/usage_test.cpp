// Every mistake an operator can make at the terminal: one line on stderr
// that says what is wrong, and the documented exit code.
#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

struct BadCase {
  std::vector<std::string> args;  ///< after --db <demo database>, unless it starts with "--db"
  int exitCode;
  const char* phrase;
};

class BadArguments : public CliTest {};

TEST_F(BadArguments, GiveOneClearLineAndTheirExitCode) {
  const BadCase cases[] = {
      {{"frob"}, 64, "unknown command 'frob'"},
      {{}, 64, "command is required"},
      {{"send", "--numreg", "1000001"}, 64, "--company is required"},
      {{"send", "--company", "1"}, 64, "give --numreg R for one document, or --pending"},
      {{"send", "--company", "1", "--numreg", "12a"}, 64, "--numreg '12a' is not a registration number"},
      {{"send", "--company", "1", "--numreg", "-5"}, 64, "is not a registration number"},
      {{"send", "--company", "1", "--numreg", "1000001", "--pending"}, 64, "excludes"},
      {{"send", "--company", "1", "--pending", "--force"}, 64, "requires --numreg"},
      {{"send", "--company", "x", "--numreg", "1"}, 64, "--company"},
      {{"orders", "--state", "3"}, 64, "--state"},
      {{"resend", "--company", "1"}, 64, "--failed is required"},
      {{"resend", "--company", "1", "--failed", "--since", "2026-13-01"}, 64, "YYYY-MM-DD"},
      {{"resend", "--company", "1", "--failed", "--since", "yesterday"}, 64, "YYYY-MM-DD"},
      {{"--log-level", "Loud", "orders"}, 64, "--log-level"},
      {{"void", "--company", "1"}, 64, "--numreg is required"},
      {{"send", "--company", "1", "--numreg", "999"}, 2, "company 1 has no document with registration number 999"},
      {{"send", "--company", "2", "--numreg", "2000001"}, 2, "the WMS integration is not active for company 2"},
      {{"send", "--company", "3", "--numreg", "1"}, 2, "not active for company 3 (it has no WM00_CONFIG row)"},
      {{"send", "--company", "2", "--pending"}, 2, "not active for company 2"},
      {{"void", "--company", "1", "--numreg", "1000001"}, 2, "confirmation needed: pass --yes"},
      {{"void", "--company", "1", "--numreg", "1000001", "--yes"}, 2, "has no transmitted picking order"},
      {{"--db", "nothere.sqlite", "orders"}, 2, "no database at 'nothere.sqlite': create one with 'kora-wms init-db"},
      {{"--db", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=erp", "orders"}, 2,
       "provider 'Microsoft.Jet.OLEDB.4.0' is not available"},
      {{"--db", "Provider=SQLOLEDB;Initial Catalog=ERP", "orders"}, 64, "names no Data Source"},
      {{"--db", "Provider=SQLNCLI11;Data Source=erp;Integrated Security=SSPI", "orders"}, 64, "give User ID and Password"},
      {{"--db", "Provider=MSOLEDBSQL;Data Source=erp;User ID=kora;Password=hunter2", "orders"}, 64, "holds a password"},
      {{"--db", "Provider=SQLite;Data Source=erp.sqlite;Password=hunter2", "orders"}, 64, "holds a password"},
      {{"--db", "Data Source=erp.sqlite;PWD=hunter2", "orders"}, 64, "holds a password"},
      {{"--db", "Provider=SQLite;Mode=Read", "orders"}, 64, "names no Data Source"},
      {{"--db", "Data Source='unterminated", "orders"}, 64, "cannot be read"},
      {{"--db-password-file", "missing.txt", "orders"}, 2, "cannot read the database password file"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> args = c.args;
    CliRun r = !args.empty() && args[0].starts_with("--db") ? runKoraWms(dir(), args, {"KORA_QRVCRYPT_KEY=" + key})
                                                           : run(args);
    EXPECT_ONE_ERROR_LINE(r, c.exitCode, c.phrase);
    // A password given in a connection string is never repeated.
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Nothing was written by any of them.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL"), "0");
}

TEST_F(BadArguments, HelpAnswersWithTheExitCodes) {
  for (const char* command : {"send", "resend", "orders", "void", "wms-enabled", "demo", "init-db"}) {
    SCOPED_TRACE(command);
    CliRun r = run({command, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Exit codes"), std::string::npos) << r.out;
  }
  CliRun top = run({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  for (const char* text : {"--trace-sql", "--log-level", "KORA_DB_PASSWORD", "130"})
    EXPECT_NE(top.out.find(text), std::string::npos) << text;
  CliRun enabled = run({"wms-enabled", "--help"});
  EXPECT_NE(enabled.out.find("also the answer when the query itself fails"), std::string::npos) << enabled.out;
}

TEST_F(BadArguments, ALogFileThatCannotBeOpenedIsOneLine) {
  std::filesystem::create_directories(dir() / "locked");
  CliRun r = run({"--log", (dir() / "locked").string(), "wms-enabled", "--company", "1"});
  EXPECT_ONE_ERROR_LINE(r, 2, "cannot open the log file");
}

}  // namespace
}  // namespace kora::test
