#include "console/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/exit_codes.h"

namespace kora::cli {

namespace {

namespace fs = std::filesystem;

bool sameFile(const struct stat& a, const std::string& other) {
  struct stat b {};
  return ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same name once links and dots are resolved (for files not made yet).
bool sameName(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const auto ca = fs::weakly_canonical(fs::absolute(a), ea);
  const auto cb = fs::weakly_canonical(fs::absolute(b), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

void OutputErrors::note(std::string message) {
  std::lock_guard lock(mutex_);
  if (!first_) first_ = std::move(message);
}

std::optional<std::string> OutputErrors::first() const {
  std::lock_guard lock(mutex_);
  return first_;
}

std::vector<std::string> databaseFiles(const std::string& path) {
  if (path.empty() || path == ":memory:") return {};
  return {path, path + "-wal", path + "-shm", path + "-journal"};
}

OutputFile::OutputFile(const std::string& path, std::string what, const std::vector<std::string>& protectedFiles,
                       std::shared_ptr<OutputErrors> errors)
    : path_(path), what_(std::move(what)), errors_(std::move(errors)) {
  const std::string named = "the " + what_ + " '" + path + "'";
  for (const auto& file : protectedFiles)
    if (sameName(path, file)) throw failure(named + " is the database's own file: name another file");
  // A missing folder is made, as the logging service always did.
  if (const auto parent = fs::path(path).parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
  }
  // O_NOFOLLOW: a link planted at the name is refused, never written through.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0640);
  if (fd_ < 0) {
    const int e = errno;
    if (e == ELOOP) throw failure(named + " is a symbolic link: name the file itself");
    throw failure("cannot open " + named + " (" + std::strerror(e) + "): check the folder and its permissions");
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw failure(named + " is not a regular file: name a file to append to");
  }
  for (const auto& file : protectedFiles) {
    if (sameFile(st, file)) {
      ::close(fd_);
      throw failure(named + " is the database's own file: name another file");
    }
  }
  // Opened without blocking only so that a FIFO could not hold the open.
  ::fcntl(fd_, F_SETFL, O_APPEND);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::write(std::string_view text) {
  if (failed_) return;
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      const int e = n < 0 ? errno : ENOSPC;
      if (errors_) errors_->note("cannot write the " + what_ + " '" + path_ + "': " + std::strerror(e));
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace kora::cli
