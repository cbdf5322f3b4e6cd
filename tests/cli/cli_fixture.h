#pragma once

// Runs the built kora-wms as a separate process against a fresh demo
// database whose WMS settings point at a reference WMS in this process.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include "ado/connection.h"
#include "automation/conversions.h"
#include "gateway/demo_wms.h"
#include "qrvcrypt/xor_cipher.h"
#include "support/one_row_documents.h"
#include "support/read_file.h"
#include "support/temp_database.h"

extern char** environ;

namespace kora::test {

/// What a run of kora-wms gave.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;

  /// The lines of stderr.
  std::vector<std::string> errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

/// kora-wms as built next to this suite.
inline std::string kwmsBinary() { return std::string(KORA_BINARY_DIR) + "/kora-wms"; }

/// A kora-wms process started and not yet waited for.
struct RunningCli {
  pid_t pid = 0;
  std::filesystem::path outFile, errFile;
};

/// kora-wms's companion, the reference WMS server, as built next to this suite.
inline std::string wmsSimBinary() { return std::string(KORA_BINARY_DIR) + "/wms-sim"; }

/// Starts `binary` with `args` in `dir`, stdin from `stdinFile` (default
/// /dev/null: no terminal), with the environment of this process less the
/// logging and key settings and the terminal's width, plus `extraEnv`
/// ("NAME=value").
inline RunningCli startProgram(const std::string& binary, const std::filesystem::path& dir,
                               const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                               const std::filesystem::path& stdinFile = "/dev/null") {
  static std::atomic<int> counter{0};
  const int n = counter++;
  RunningCli running{0, dir / ("out-" + std::to_string(n) + ".txt"), dir / ("err-" + std::to_string(n) + ".txt")};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("KORA_SRVLOG_") || entry.starts_with("KORA_QRVCRYPT_") || entry.starts_with("KORA_DB_") ||
        entry.starts_with("COLUMNS="))
      continue;
    env.emplace_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  auto argvP = pointers(argv);
  auto envP = pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, running.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, running.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const int rc = posix_spawn(&running.pid, argv[0].c_str(), &actions, nullptr, argvP.data(), envP.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    running.pid = 0;
  }
  return running;
}

/// Starts kora-wms (see startProgram).
inline RunningCli startKoraWms(const std::filesystem::path& dir, const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnv = {},
                               const std::filesystem::path& stdinFile = "/dev/null") {
  return startProgram(kwmsBinary(), dir, args, extraEnv, stdinFile);
}

/// Waits for a started kora-wms and collects what it wrote.
inline CliRun finishKoraWms(const RunningCli& running) {
  CliRun run;
  if (running.pid == 0) return run;
  int status = 0;
  waitpid(running.pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(running.outFile);
  run.err = readFile(running.errFile);
  return run;
}

/// Runs kora-wms to its end (see startKoraWms).
inline CliRun runKoraWms(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv = {}) {
  return finishKoraWms(startKoraWms(dir, args, extraEnv));
}

/// A fresh demo database whose companies 1 and 2 talk to a reference WMS in
/// this process, with a password and cipher key made for the test.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wms = std::make_unique<cli::DemoWms>();
    pointCompaniesAt(wms->baseUrl());
  }

  void pointCompaniesAt(const std::string& baseUrl) {
    auto conn = db.connect();
    conn->execute("UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAPASSWORD = ?",
                  {automation::Variant(baseUrl), automation::Variant(qrvcrypt::encrypt(wms->password(), key))},
                  ado::adCmdText | ado::adExecuteNoRecords);
  }

  std::filesystem::path dir() const { return db.path().parent_path(); }

  /// kora-wms --db <the database> args..., started, with `env` ("NAME=value") added.
  RunningCli start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--db", db.path().string()});
    env.push_back("KORA_QRVCRYPT_KEY=" + key);
    return startKoraWms(dir(), args, env);
  }
  /// kora-wms --db <the database> args..., to its end.
  CliRun run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return finishKoraWms(start(std::move(args), std::move(env)));
  }

  /// The value of the first column of the first row of `sql`.
  std::string scalar(const std::string& sql) {
    auto rs = db.connect()->execute(sql, ado::adCmdText);
    if (rs->eof()) return {};
    return automation::CStr(rs->value(size_t{0}));
  }

  /// The same, in another database file.
  static std::string scalarIn(const std::filesystem::path& file, const std::string& sql) {
    auto rs = ado::openConnection("Provider=SQLite;Data Source=" + file.string())->execute(sql, ado::adCmdText);
    if (rs->eof()) return {};
    return automation::CStr(rs->value(size_t{0}));
  }

  TempDatabase db{true};
  std::string key = cli::randomHex(16);
  std::unique_ptr<cli::DemoWms> wms;
};

/// Checks that a failed run said so in exactly one line on stderr.
#define EXPECT_ONE_ERROR_LINE(run, code, phrase)                                   \
  do {                                                                             \
    EXPECT_EQ((run).exitCode, (code)) << (run).out << (run).err;                   \
    auto lines_ = (run).errLines();                                                \
    ASSERT_EQ(lines_.size(), 1u) << (run).err;                                     \
    EXPECT_TRUE(lines_[0].starts_with("kora-wms: ")) << lines_[0];                 \
    EXPECT_NE(lines_[0].find(phrase), std::string::npos) << lines_[0];             \
  } while (0)

}  // namespace kora::test
