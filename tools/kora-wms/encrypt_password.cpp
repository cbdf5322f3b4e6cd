#include "command.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "qrvcrypt/xor_cipher.h"

namespace kora::cli {
namespace {

// Turns terminal echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

std::string readLine() {
  std::string line;
  if (!std::getline(std::cin, line))
    throw failure("encrypt-password: no password on standard input: type it at the terminal or pipe it in");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string askTwice() {
  EchoOff quiet;
  std::cerr << "WMS password: " << std::flush;
  std::string first = readLine();
  std::cerr << "\nRepeat it: " << std::flush;
  std::string second = readLine();
  std::cerr << "\n";
  if (first != second) throw failure("encrypt-password: the two passwords differ: run it again");
  return first;
}

ExitCode encryptPassword() {
  const std::string key = qrvcrypt::requireKey();  // before asking: no key, no typing
  const std::string password = ::isatty(STDIN_FILENO) ? askTwice() : readLine();
  if (password.empty())
    throw failure("encrypt-password: the password is empty (leave WM00_WAPASSWORD empty instead)");
  std::cout << qrvcrypt::encrypt(password, key) << "\n";
  return ExitCode::Ok;
}

}  // namespace

void addEncryptPasswordCommand(CLI::App& app, Run& selected) {
  auto* cmd = app.add_subcommand(
      "encrypt-password",
      "Encipher a WMS password for WM00_WAPASSWORD (read from the terminal or a pipe; key from KORA_QRVCRYPT_KEY or "
      "KORA_QRVCRYPT_KEY_FILE)");
  cmd->footer(std::string(kExitCodesHelp));
  cmd->callback([&selected] { selected = encryptPassword; });
}

}  // namespace kora::cli
