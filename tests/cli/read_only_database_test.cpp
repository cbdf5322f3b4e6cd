// A database the user may only read serves every command that only reads,
// and is left exactly as it was. Run as another user than root (for whom
// mode 0444 stops nothing), through setpriv, when the suite runs as root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/cli_fixture.h"
#include "support/temp_folder.h"

namespace kora::test {
namespace {

namespace fs = std::filesystem;

class ReadOnlyDatabase : public CliTest {
 protected:
  // kora-wms as an unprivileged user, in the database's folder.
  CliRun runAsReader(const std::vector<std::string>& args) {
    std::string command = "cd '" + dir().string() + "' && KORA_QRVCRYPT_KEY=" + key + " ";
    if (::geteuid() == 0) command += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    command += "'" + kwmsBinary() + "' --db '" + db.path().string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    const fs::path out = outputs_ / "out.txt", err = outputs_ / "err.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }

  void SetUp() override {
    CliTest::SetUp();
    // The file readable by all and writable by none; its folder open to
    // the reader but not writable by it.
    fs::permissions(db.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(outputs_, fs::perms::all);
  }
  void TearDown() override {
    fs::permissions(db.path(), fs::perms::owner_read | fs::perms::owner_write);
  }

  TempFolder outputFolder_{"kora-out"};
  const fs::path& outputs_ = outputFolder_.path();
};

TEST_F(ReadOnlyDatabase, ServesEveryReadOnlyCommandAndStaysAsItWas) {
  const std::string before = readFile(db.path());
  struct Case {
    std::vector<std::string> args;
    const char* answer;
  };
  const Case cases[] = {
      {{"orders"}, "No picking orders."},
      {{"orders", "--company", "1", "--json"}, "[]"},
      {{"wms-enabled", "--company", "1"}, "is active for company 1"},
      {{"reconcile", "--dry-run"}, "No picking orders in state 0 or 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CliRun r = runAsReader(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.answer), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(readFile(db.path()), before);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(db.path().string() + suffix));
  // A command that writes is refused by the database, in one line.
  CliRun send = runAsReader({"send", "--company", "1", "--numreg", "1000001"});
  EXPECT_EQ(send.exitCode, 2) << send.out << send.err;
  EXPECT_EQ(readFile(db.path()), before);
}

}  // namespace
}  // namespace kora::test
