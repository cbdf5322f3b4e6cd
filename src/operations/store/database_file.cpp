/*
 * Refuses a database path that is not an existing SQLite file, and builds the connection string
 * for such a path. The checks run in order (a folder, a missing file or missing parent folder, not
 * a regular file, empty, wrong header), and each refusal throws through failure with a hint on
 * what to do.
 */
#include "store/database_file.h"

#include <filesystem>
#include <fstream>

#include "console/exit_codes.h"

namespace kora::cli {

namespace {

// The first 16 bytes of every SQLite database file.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

}  // namespace

void checkDatabaseFile(const std::string& path) {
  const std::string create = ": create one with 'kora-wms init-db --db FILE --demo', or name another with --db";
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec))
    throw failure("'" + path + "' is a folder, not a database file: name the file, e.g. --db " +
                  (fs::path(path) / "erp.sqlite").string());
  // symlink_status counts a dangling link as present, so it skips the parent-folder message and
  // fails the regular-file check below.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
      throw failure("no database at '" + path + "': the folder '" + folder.string() +
                    "' does not exist; check the path given with --db");
  }
  if (!fs::is_regular_file(path, ec)) throw failure("no database at '" + path + "'" + create);
  // An empty file gets its own message because SQLite would open a zero-length file as a new,
  // empty database.
  if (std::filesystem::file_size(path, ec) == 0)
    throw failure("'" + path + "' is an empty file, not a database" + create);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure("cannot read the database '" + path + "': check its permissions");
  std::string header(kSqliteHeader.size(), '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  // A file shorter than 16 bytes fails on gcount before the header is compared.
  if (in.gcount() != static_cast<std::streamsize>(header.size()) || header != kSqliteHeader)
    throw failure("'" + path + "' is not a SQLite database" + create);
}

std::string sqliteConnectionString(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    quoted.push_back(c);
    // Doubling an embedded quote keeps it inside the quoted value: a"b becomes "a""b".
    if (c == '"') quoted.push_back('"');
  }
  return "Provider=SQLite;Data Source=" + quoted + "\"";
}

}  // namespace kora::cli
