// A database another process holds locked: after a second of waiting the
// command says so on stderr, and goes on once the lock is free.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "cli/cli_fixture.h"

namespace kora::test {
namespace {

class LockedDatabase : public CliTest {};

TEST_F(LockedDatabase, AWaitIsSaidAfterASecondAndTheCommandGoesOnOnceFree) {
  // Another program's write transaction, held open.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(other, &sqlite3_close);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  RunningCli running = start({"send", "--company", "1", "--numreg", "1000001"});
  ASSERT_NE(running.pid, 0);
  // The note is the event waited for; nothing is written meanwhile.
  const std::string note = "is locked by another process: waiting for it (up to 30 s)";
  for (int i = 0; i < 2000 && readFile(running.errFile).find(note) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(readFile(running.errFile).find(note), std::string::npos) << readFile(running.errFile);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

  CliRun r = finishKoraWms(running);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  auto lines = r.errLines();
  ASSERT_EQ(lines.size(), 1u) << r.err;  // said once, however many statements waited
  EXPECT_EQ(lines[0], "kora-wms: the database '" + db.path().string() + "' " + note);
  EXPECT_NE(r.out.find("1000001 (DDT) sent: picking order 1,"), std::string::npos) << r.out;
  EXPECT_EQ(scalar("SELECT WM10_INDSTATO FROM WM10_ORDPREL"), "2");
}

}  // namespace
}  // namespace kora::test
