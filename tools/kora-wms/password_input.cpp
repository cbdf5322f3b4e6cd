/*
 * Reads a WMS password from a file or from standard input. At a terminal, EchoOff hides the typing
 * while the password is asked for twice and the two are compared. From a pipe or a file only the
 * first line is taken, and a trailing carriage return is dropped. Every refusal is thrown through
 * failure().
 */
#include "password_input.h"

#include <fstream>
#include <iostream>

#include <termios.h>
#include <unistd.h>

#include "console/exit_codes.h"

namespace kora::cli {

namespace {

// Turns terminal echo off for its lifetime.
class EchoOff {
 public:
  // If the terminal settings cannot be read, nothing is changed and active_ stays false, so the
  // destructor restores nothing. TCSAFLUSH also discards input typed but not yet read.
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

std::string withoutCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Throws only when no line can be read at all; an empty line comes back as an empty password.
std::string readLine(std::string_view command) {
  std::string line;
  if (!std::getline(std::cin, line))
    throw failure(std::string(command) + ": no password on standard input: type it at the terminal or pipe it in");
  return withoutCarriageReturn(std::move(line));
}

}  // namespace

// Prompts go to stderr, leaving stdout for output. Echo is restored by the EchoOff destructor even
// when readLine or the comparison throws.
std::string passwordFromStdin(std::string_view command) {
  if (::isatty(STDIN_FILENO) != 1) return readLine(command);
  EchoOff quiet;
  std::cerr << "WMS password: " << std::flush;
  std::string first = readLine(command);
  std::cerr << "\nRepeat it: " << std::flush;
  std::string second = readLine(command);
  std::cerr << "\n";
  if (first != second) throw failure(std::string(command) + ": the two passwords differ: run it again");
  return first;
}

// The result of getline is not checked, so an empty file yields an empty string.
std::string passwordFromFile(const std::string& file, std::string_view command) {
  std::ifstream in(file);
  if (!in)
    throw failure(std::string(command) + ": cannot read the password file '" + file + "': check the path and its permissions");
  std::string line;
  std::getline(in, line);
  return withoutCarriageReturn(std::move(line));
}

}  // namespace kora::cli
