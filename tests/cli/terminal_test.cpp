// kora-wms at a terminal (a pseudo-terminal of the test's width): the
// progress line on standard error fitted to the width with count, rate,
// time and ETA, and the void prompt with its default.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

/// kora-wms with a pseudo-terminal of `columns` as its standard input,
/// output and error.
class TerminalRun {
 public:
  TerminalRun(const std::filesystem::path& dir, std::vector<std::string> args, std::vector<std::string> env,
              unsigned short columns) {
    args.insert(args.begin(), kwmsBinary());
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      if (entry.starts_with("KORA_SRVLOG_") || entry.starts_with("KORA_QRVCRYPT_") || entry.starts_with("COLUMNS="))
        continue;
      env.emplace_back(entry);
    }
    // Everything the child needs is made before the fork: after it, in a
    // process with threads, only chdir and exec are safe.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = columns;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0) << std::strerror(errno);
  }
  ~TerminalRun() {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  /// Reads what the program writes until `text` shows (or, empty, until it
  /// closes the terminal); everything read so far.
  const std::string& readUntil(const std::string& text = {}) {
    char buffer[4096];
    while (text.empty() || seen_.find(text) == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 60'000) <= 0) {
        ADD_FAILURE() << "no output for a minute; so far:\n" << seen_;
        break;
      }
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO: the program closed the terminal
      seen_.append(buffer, static_cast<size_t>(n));
    }
    return seen_;
  }

  void type(const std::string& text) { ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

  int exitCode() {
    readUntil();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool waited_ = false;
  std::string seen_;
};

// The progress lines in what a terminal received: each is cleared with
// "\r\033[K" before the next line is written.
std::vector<std::string> progressLines(const std::string& screen) {
  std::vector<std::string> lines;
  const std::string clear = "\r\033[K";
  size_t from = 0;
  for (size_t at = screen.find(clear); at != std::string::npos; at = screen.find(clear, from)) {
    const size_t lineStart = screen.rfind('\n', at);
    const size_t begin = lineStart == std::string::npos || lineStart < from ? from : lineStart + 1;
    if (at > begin) lines.push_back(screen.substr(begin, at - begin));
    from = at + clear.size();
  }
  return lines;
}

class Terminal : public CliTest {
 protected:
  TerminalRun onTerminal(std::vector<std::string> args, unsigned short columns) {
    args.insert(args.begin(), {"--db", db.path().string()});
    return TerminalRun(dir(), std::move(args), {"KORA_QRVCRYPT_KEY=" + key}, columns);
  }
};

TEST_F(Terminal, TheProgressLineFitsTheWidthWithCountRateTimeAndEta) {
  for (unsigned short columns : {50, 160}) {
    SCOPED_TRACE(columns);
    // A fresh start: no orders here, no processes in a new WMS.
    db.connect()->execute("DELETE FROM WM10_ORDPREL", ado::adCmdText | ado::adExecuteNoRecords);
    wms = std::make_unique<cli::DemoWms>();
    pointCompaniesAt(wms->baseUrl());
    TerminalRun term = onTerminal({"send", "--company", "1", "--pending"}, columns);
    EXPECT_EQ(term.exitCode(), 0);
    const std::string screen = term.readUntil();
    EXPECT_NE(screen.find("Summary: 4 sent, 0 failed, 0 skipped"), std::string::npos) << screen;
    const auto lines = progressLines(screen);
    ASSERT_EQ(lines.size(), 4u) << screen;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      SCOPED_TRACE(line);
      EXPECT_LT(line.size(), columns);
      EXPECT_NE(line.find(std::to_string(i + 1) + "/4 "), std::string::npos);
      EXPECT_NE(line.find("/s "), std::string::npos);
      EXPECT_NE(line.find(" 0:0"), std::string::npos);  // elapsed, m:ss
      EXPECT_NE(line.find("ETA "), std::string::npos);
      EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // The wide terminal has room for the bar and the document.
    if (columns == 160) {
      EXPECT_NE(lines[2].find("[##"), std::string::npos) << lines[2];
      EXPECT_NE(lines[2].find(" 100000"), std::string::npos) << lines[2];  // the document at work
    }
  }
}

TEST_F(Terminal, NoProgressLineWithoutATerminalOnStandardError) {
  CliRun r = run({"send", "--company", "1", "--pending"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("\033[K"), std::string::npos);
  EXPECT_EQ(r.err.find("ETA"), std::string::npos) << r.err;
}

TEST_F(Terminal, TheVoidPromptShowsItsDefaultAndEnterMeansNo) {
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
  {
    TerminalRun term = onTerminal({"void", "--company", "1", "--numreg", "1000001"}, 80);
    EXPECT_NE(term.readUntil("[y/N] ").find("Void the WMS process of document 1000001 (master key 1000001|1|1)? [y/N] "),
              std::string::npos);
    term.type("\n");
    EXPECT_EQ(term.exitCode(), 2);
    EXPECT_NE(term.readUntil().find("void of document 1000001 declined: nothing changed"), std::string::npos)
        << term.readUntil();
    EXPECT_EQ(term.readUntil().find("Annullare"), std::string::npos);
  }
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "2");
  {
    TerminalRun term = onTerminal({"void", "--company", "1", "--numreg", "1000001"}, 80);
    term.readUntil("[y/N] ");
    term.type("y\n");
    EXPECT_EQ(term.exitCode(), 0) << term.readUntil();
  }
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "7");
  // Nothing left to void: said at once, nothing asked.
  TerminalRun again = onTerminal({"void", "--company", "1", "--numreg", "1000001"}, 80);
  EXPECT_EQ(again.exitCode(), 2);
  EXPECT_NE(again.readUntil().find("there is nothing to void"), std::string::npos) << again.readUntil();
  EXPECT_EQ(again.readUntil().find("[y/N]"), std::string::npos);
}

TEST_F(Terminal, WithoutATerminalAVoidNeedsYes) {
  ASSERT_EQ(run({"send", "--company", "1", "--numreg", "1000001"}).exitCode, 0);
  CliRun r = run({"void", "--company", "1", "--numreg", "1000001"});
  EXPECT_ONE_ERROR_LINE(r, 2, "confirmation needed: pass --yes");
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "2");
}

}  // namespace
}  // namespace kora::test
