#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kora::cli {

/// Write failures of the command's own files (--log, --trace-sql), kept for
/// the end of the command: it then reports the first and exits non-zero.
class OutputErrors {
 public:
  void note(std::string message);
  std::optional<std::string> first() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> first_;
};

/// A file the command line appends to (the log, the SQL trace): created new,
/// or an existing regular file, never opened through a symbolic link and
/// never one of `protectedFiles` (the database and its -wal, -shm and
/// -journal files, whatever the name that reaches them). A refusal is exit
/// 2 with one line naming `what`; a later write failure goes to `errors`.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::string what, const std::vector<std::string>& protectedFiles,
             std::shared_ptr<OutputErrors> errors);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Appends `text` whole, or notes the failure (once) and drops it.
  void write(std::string_view text);

 private:
  int fd_ = -1;
  std::string path_;
  std::string what_;
  std::shared_ptr<OutputErrors> errors_;
  bool failed_ = false;
};

/// The files of the SQLite database at `path` that no output may write:
/// the file itself and its -wal, -shm and -journal files. None for a server.
std::vector<std::string> databaseFiles(const std::string& path);

}  // namespace kora::cli
