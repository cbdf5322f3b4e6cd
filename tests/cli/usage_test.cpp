// Every mistake an operator can make at the terminal: one line on stderr
// that says what is wrong, and the documented exit code.
#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

// One operator mistake: the command line, the exit code expected, a phrase the single error line
// must hold, and an optional text it must not hold.
struct BadCase {
  std::vector<std::string> args;  ///< after --db <demo database>, unless it starts with "--db"
  int exitCode;
  const char* phrase;
  // Left null, no absence is checked.
  const char* absent = nullptr;  ///< a text the line must not hold
};

class BadArguments : public CliTest {};

// Usage mistakes exit 64; mistakes found only against the database, the company setup or the files
// exit 2.
TEST_F(BadArguments, GiveOneClearLineAndTheirExitCode) {
  // The demo database has no picking order yet, so the void of 1000001 finds nothing to void.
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
      // Nothing to void is said without asking, terminal or not.
      {{"void", "--company", "1", "--numreg", "1000001"}, 2, "there is nothing to void", "--yes"},
      // Typos: named, with the nearest known word.
      {{"sned", "--company", "1", "--pending"}, 64, "unknown command 'sned': did you mean 'send'? (see 'kora-wms --help')"},
      {{"send", "--compnay", "1", "--numreg", "1000001"}, 64,
       "unknown option '--compnay' for 'kora-wms send': did you mean '--company'? (see 'kora-wms send --help')"},
      {{"send", "--company", "1", "--pnding"}, 64, "did you mean '--pending'?"},
      {{"send", "--company", "1", "--numreg", "1000001", "--verbose"}, 64, "unknown option '--verbose' for 'kora-wms send' (see"},
      {{"--lgo", "x.log", "orders"}, 64, "unknown option '--lgo': did you mean '--log'?"},
      {{"config", "shwo", "--company", "1"}, 64, "unknown command 'shwo' of 'kora-wms config': did you mean 'show'?"},
      {{"frobnicate"}, 64, "unknown command 'frobnicate' (see 'kora-wms --help')", "did you mean"},
      // A word where an option was expected.
      {{"orders", "erp.sqlite"}, 64, "'erp.sqlite' is not an option of 'kora-wms orders': options start with '--'"},
      // A value that is not a number, named with its option, in our words.
      {{"send", "--company", "one", "--numreg", "1000001"}, 64, "--company takes a whole number, e.g. --company 1; 'one' is not one",
       "Could not convert"},
      {{"orders", "--company=1x"}, 64, "--company takes a whole number", "Could not convert"},
      {{"send", "--company"}, 64, "--company needs a value"},
      {{"config"}, 64, "kora-wms config needs one of its commands: show or set (see 'kora-wms config --help')"},
      {{"config", "show"}, 64, "--company is required (see 'kora-wms config show --help')"},
      {{"config", "set", "--company", "1"}, 64, "give at least one of --base-url"},
      {{"config", "set", "--company", "1", "--active", "maybe"}, 64, "--active"},
      {{"config", "set", "--company", "1", "--base-url", "ftp://x"}, 64, "--base-url 'ftp://x' cannot be used"},
      {{"check"}, 64, "--company is required"},
      {{"demo", "--dir", "."}, 2, "already holds a database (erp.sqlite): pass --force"},
      // Database problems in words.
      {{"--db", ".", "orders"}, 2, "'.' is a folder, not a database file: name the file, e.g. --db ./erp.sqlite",
       "init-db --db ."},
      {{"--db", "missing/erp.sqlite", "orders"}, 2, "the folder 'missing' does not exist; check the path given with --db"},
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
  // Every case is checked the same way: exit code, one error line, no password echo, empty
  // standard output.
  for (const auto& c : cases) {
    std::string joined;
    // The arguments joined with spaces label the failing case in the trace.
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> args = c.args;
    // Cases that name their own --db skip run(), which would put the fixture's database first;
    // they still get the cipher key.
    CliRun r = !args.empty() && args[0].starts_with("--db") ? runKoraWms(dir(), args, {"KORA_QRVCRYPT_KEY=" + key})
                                                           : run(args);
    // The exit code must match and the error output must be one line holding the phrase.
    EXPECT_ONE_ERROR_LINE(r, c.exitCode, c.phrase);
    if (c.absent) {
      EXPECT_EQ(r.err.find(c.absent), std::string::npos) << r.err;
    }
    // A password given in a connection string is never repeated.
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
    // A mistake never prints anything on standard output.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Nothing was written by any of them.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM WM10_ORDPREL"), "0");
}

// Global options given after the command are honoured; a command option of the same name belongs
// to the command.
TEST_F(BadArguments, GlobalOptionsAfterTheCommandAreTakenAsBefore) {
  const std::string log = (dir() / "after.log").string();
  // No --db in front: the one after the command is the one used.
  CliRun r = runKoraWms(dir(), {"orders", "--company", "1", "--db", db.path().string(), "--log", log, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // JSON output is an array, so its first character shows that --json was taken.
  EXPECT_EQ(r.out.substr(0, 1), "[") << r.out;
  // A command's own option of the same name stays the command's.
  CliRun init = runKoraWms(dir(), {"--db", "unused.sqlite", "init-db", "--db", "fresh.sqlite"});
  EXPECT_EQ(init.exitCode, 0) << init.err;
  EXPECT_TRUE(std::filesystem::exists(dir() / "fresh.sqlite"));
  // Only the command's file is created; the global one is never opened.
  EXPECT_FALSE(std::filesystem::exists(dir() / "unused.sqlite"));
}

TEST_F(BadArguments, ADatabaseWithoutTheTablesIsNamedNotInitialised) {
  const auto empty = dir() / "other.sqlite";
  // A database file with one unrelated table: it opens, but has none of the ERP tables.
  ado::openConnection("Provider=SQLite;Data Source=" + empty.string())
      ->execute("CREATE TABLE NOTES (TEXT_ TEXT)", ado::adCmdText | ado::adExecuteNoRecords);
  for (std::vector<std::string> args : {std::vector<std::string>{"wms-enabled", "--company", "1"},
                                        {"orders"}, {"send", "--company", "1", "--pending"}, {"check", "--company", "1"}}) {
    SCOPED_TRACE(args.front());
    args.insert(args.begin(), {"--db", empty.string()});
    CliRun r = runKoraWms(dir(), args, {"KORA_QRVCRYPT_KEY=" + key});
    // The index is 2 because --db and its path were put in front; check reports on standard output
    // with exit 2 instead of a single error line.
    if (args[2] == "check") {
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_NE(r.out.find("is not initialised"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_ONE_ERROR_LINE(r, 2, "is not initialised (it has no ERP tables): make it one with 'kora-wms init-db --db ");
    // The missing tables must not be mistaken for an inactive integration, and the engine's name
    // must not leak into the message.
    EXPECT_EQ(r.err.find("not active"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SQLite"), std::string::npos) << r.err;
  }
}

// Each binary prints its name and the build's KORA_VERSION, and nothing else.
TEST_F(BadArguments, BothProgramsTellTheirVersion) {
  CliRun kwms = runKoraWms(dir(), {"--version"});
  EXPECT_EQ(kwms.exitCode, 0);
  EXPECT_EQ(kwms.out, std::string("kora-wms ") + KORA_VERSION + "\n");
  CliRun sim = finishKoraWms(startProgram(wmsSimBinary(), dir(), {"--version"}));
  EXPECT_EQ(sim.exitCode, 0);
  EXPECT_EQ(sim.out, std::string("wms-sim ") + KORA_VERSION + "\n");
}

// wms-sim argument mistakes: exit 64, one line starting with "wms-sim: ", and a password given as
// an argument is refused without being echoed.
TEST_F(BadArguments, WmsSimMistakesExit64InOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* phrase;
  } cases[] = {
      {{"--user", "u"}, "--port is required"},
      {{"--port", "x", "--user", "u"}, "--port"},
      {{"--port", "0", "--user", "u", "--bogus"}, "--bogus"},
      {{"--port", "0", "--user", "u", "--password", "hunter2"}, "--password is not accepted"},
      {{"--port", "0", "--user", "u", "--latency-ms", "-1"}, "--latency-ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The password comes through KORA_WMSSIM_PASSWORD, so only the argument in the case is wrong;
    // the trace names the last argument.
    CliRun r = finishKoraWms(startProgram(wmsSimBinary(), dir(), c.args, {"KORA_WMSSIM_PASSWORD=pw"}));
    EXPECT_EQ(r.exitCode, 64) << r.err;
    auto lines = r.errLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("wms-sim: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.phrase), std::string::npos) << lines[0];
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
  }
}

// A second wms-sim on the port of the fixture's running one fails at start-up with exit 1, not
// with usage exit 64.
TEST_F(BadArguments, AWmsSimOnAPortInUseIsRefusedInOneLine) {
  // The reference WMS of the fixture listens on its port: a second one
  // there must not share it.
  const std::string url = wms->baseUrl();
  const std::string port = url.substr(url.rfind(':') + 1);
  CliRun r = finishKoraWms(startProgram(wmsSimBinary(), dir(), {"--port", port, "--user", "u"}, {"KORA_WMSSIM_PASSWORD=pw"}));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  auto lines = r.errLines();
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("wms-sim: port " + port + " on 127.0.0.1 is already in use"), std::string::npos) << lines[0];
  // It must fail before announcing that it listens.
  EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
}

// Each command's help fits both widths, and each line is kept strictly shorter than the width.
TEST_F(BadArguments, HelpIsWrappedToTheWidthBetweenWordsWithExamplesAndItsOwnExitCodes) {
  const struct {
    const char* command;
    // present lists texts the help must contain, absent lists texts it must not; the numbers are
    // exit codes shown only by the commands that list them.
    std::vector<const char*> present, absent;
  } cases[] = {
      {"send", {"Examples:", "kora-wms send --company 1 --pending", "130", "143", "129"}, {}},
      {"resend", {"Examples:", "143"}, {}},
      {"orders", {"Example", "0 listed"}, {"130", "1 the WMS"}},
      {"init-db", {"Example"}, {"130", "1 the WMS"}},
      {"encrypt-password", {"Example"}, {"130", "1 the WMS"}},
      {"void", {"Example", "[y/N]"}, {"130"}},
      {"wms-enabled", {"Example"}, {"130"}},
      {"demo", {"Example", "--force"}, {"130", "1 the WMS"}},
      {"reconcile", {"Example"}, {"130"}},
      {"check", {"Example", "wrong key can still decipher to printable text"}, {"130"}},
      {"config", {"Example"}, {"130"}},
  };
  for (std::size_t width : {50u, 100u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(width));
      CliRun r = run({c.command, "--help"}, {"COLUMNS=" + std::to_string(width)});
      EXPECT_EQ(r.exitCode, 0);
      // Lines are rejoined word by word, so a phrase broken across wrapped lines still matches.
      std::string joined;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), width) << line;
        std::istringstream words(line);
        for (std::string word; words >> word;) joined += word + " ";
      }
      for (const char* text : c.present) EXPECT_NE(joined.find(text), std::string::npos) << text << "\n" << r.out;
      for (const char* text : c.absent) EXPECT_EQ(joined.find(text), std::string::npos) << text << "\n" << r.out;
    }
  }
}

// Every listed command's help has an exit-code section, and the top-level help names the global
// options and the password variable.
TEST_F(BadArguments, HelpAnswersWithTheExitCodes) {
  for (const char* command : {"send", "resend", "orders", "void", "wms-enabled", "demo", "init-db", "check", "status"}) {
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
  // Words as read, whatever the width wrapped.
  std::string words;
  // Words are joined with single spaces, so the phrase is found wherever the wrapping broke it.
  std::istringstream in(enabled.out);
  for (std::string word; in >> word;) words += word + " ";
  EXPECT_NE(words.find("also the answer when the query itself fails"), std::string::npos) << enabled.out;
}

// A folder given as the log file cannot be opened as a file, so the run stops with exit 2 and one
// error line.
TEST_F(BadArguments, ALogFileThatCannotBeOpenedIsOneLine) {
  std::filesystem::create_directories(dir() / "locked");
  CliRun r = run({"--log", (dir() / "locked").string(), "wms-enabled", "--company", "1"});
  EXPECT_ONE_ERROR_LINE(r, 2, "cannot open the log file");
}

}  // namespace
}  // namespace kora::test
