#pragma once

#include <string>
#include <string_view>

namespace kora::cli {

/// A value from the command line or the database as the command line echoes
/// it: cut to a readable length, saying how long it was.
inline std::string shown(std::string_view value, size_t limit = 64) {
  if (value.size() <= limit) return std::string(value);
  return std::string(value.substr(0, limit)) + "... (" + std::to_string(value.size()) + " characters)";
}

/// A message line as printed: a long one keeps its start and its end (where
/// the advice is) and loses its middle.
inline std::string readableLine(std::string_view message, size_t limit = 400) {
  if (message.size() <= limit) return std::string(message);
  const size_t tail = limit / 3;
  return std::string(message.substr(0, limit - tail)) + " ... (" + std::to_string(message.size() - limit) +
         " characters left out) ... " + std::string(message.substr(message.size() - tail));
}

}  // namespace kora::cli
