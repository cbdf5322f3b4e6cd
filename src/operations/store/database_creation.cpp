/*
 * Builds a new SQLite database in a private temporary folder beside the target, flushes it, then
 * renames it into place, either replacing an existing file or refusing to. BuildFolder is a guard:
 * it creates the folder on construction and removes it, with anything still inside, when
 * createDatabaseFile returns or throws. syncPath runs twice, on the built file before the rename
 * and on the parent folder after it, so that both the data and the new directory entry reach the
 * disk.
 */
#include "store/database_creation.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/exit_codes.h"

namespace kora::cli {

namespace {

namespace fs = std::filesystem;

// The folder the database is built in, removed with whatever it still holds.
class BuildFolder {
 public:
  explicit BuildFolder(const fs::path& target) {
    // A bare file name has no parent path, so the folder is made in the current directory, where
    // the rename will also land.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (parent / ("." + target.filename().string() + ".init-XXXXXX")).string();
    // mkdtemp rewrites the six X characters in place, hence the mutable buffer: "/data/erp.db"
    // gives a folder like "/data/.erp.db.init-" plus six random characters.
    if (!::mkdtemp(pattern.data()))
      throw failure("cannot create the database beside '" + target.string() + "' (" + std::strerror(errno) +
                    "): check the folder and its permissions");
    path_ = pattern;
  }
  ~BuildFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even while an exception unwinds.
    fs::remove_all(path_, ec);
  }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Flushes a file or folder to disk, so that the rename publishes whole data.
void syncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw failure("cannot sync '" + path.string() + "': " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // errno is saved before close, which may overwrite it.
  const int e = errno;
  ::close(fd);
  if (rc != 0) throw failure("cannot sync '" + path.string() + "': " + std::strerror(e));
}

}  // namespace

void createDatabaseFile(const std::string& path, const database::CreateOptions& options, bool replace) {
  const fs::path target(path);
  BuildFolder folder(target);
  const fs::path built = folder.path() / "erp.sqlite";
  database::createDatabase(built, {.demo = options.demo, .overwrite = false});
  syncPath(built, O_RDONLY);
  if (replace) {
    // Old journal files go first so that SQLite never applies a stale WAL or journal to the new
    // file; a failed removal, such as of a file that is not there, is ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      std::error_code ec;
      fs::remove(path + suffix, ec);
    }
    if (::rename(built.c_str(), path.c_str()) != 0)
      throw failure("cannot replace '" + path + "': " + std::strerror(errno));
  } else if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST)
      throw failure("'" + path + "' already exists: pass --force to replace it, or name another file with --db");
    throw failure("cannot create '" + path + "': " + std::strerror(errno));
  }
  // Syncing the parent folder makes the rename itself durable.
  syncPath(target.has_parent_path() ? target.parent_path() : fs::path("."), O_RDONLY | O_DIRECTORY);
}

}  // namespace kora::cli
