// "Mode=Read" opens a SQLite file as found and for reading only: nothing is
// created or written, the journal mode stays the file's own, and a write
// is refused by the database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ado/connection.h"
#include "automation/conversions.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace kora::ado {
namespace {

namespace fs = std::filesystem;
using automation::Variant;

class SqliteReadOnly : public ::testing::Test {
 protected:
  std::string make(const std::string& journal) {
    const std::string path = (dir / ("db-" + journal + ".sqlite")).string();
    auto c = openConnection("Data Source=" + path);
    c->execute("PRAGMA journal_mode=" + journal, adCmdText);
    c->execute("CREATE TABLE T (X INTEGER); INSERT INTO T VALUES (7)", adCmdText | adExecuteNoRecords);
    return path;
  }
  static std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test::TempFolder folder{"kora-ro"};
  const fs::path& dir = folder.path();
};

TEST_F(SqliteReadOnly, ReadsWithoutChangingTheFile) {
  for (const char* journal : {"delete", "wal"}) {
    SCOPED_TRACE(journal);
    const std::string path = make(journal);
    const std::string before = bytes(path);
    {
      auto c = openConnection("Provider=SQLite;Data Source=" + path + ";Mode=Read");
      EXPECT_EQ(c->execute("SELECT X FROM T", adCmdText)->value(size_t{0}), Variant(int32_t{7}));
      EXPECT_EQ(automation::CStr(c->execute("PRAGMA journal_mode", adCmdText)->value(size_t{0})), journal);
      EXPECT_NE(test::errorOf([&] { c->execute("INSERT INTO T VALUES (8)", adCmdText | adExecuteNoRecords); }), 0);
    }
    EXPECT_EQ(bytes(path), before);
    // A rollback-journal file gets nothing beside it; a WAL one at most the
    // empty log and the shared memory every reader of it needs.
    if (std::string(journal) == "delete") {
      for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
    } else if (fs::exists(path + "-wal")) {
      EXPECT_EQ(fs::file_size(path + "-wal"), 0u);
    }
  }
  // Nothing is created for a missing file.
  EXPECT_NE(test::errorOf([&] { openConnection("Data Source=" + (dir / "none.sqlite").string() + ";Mode=Read"); }), 0);
  EXPECT_FALSE(fs::exists(dir / "none.sqlite"));
}

}  // namespace
}  // namespace kora::ado
