#pragma once

#include <string>
#include <string_view>

namespace kora::cli {

/// A WMS password typed by the operator: at a terminal it is asked twice
/// with echo off (on standard error), otherwise it is the first line of
/// standard input. Refused (exit 2, one line starting with `command`) when
/// there is none or the two differ.
std::string passwordFromStdin(std::string_view command);

/// The first line of `file` (a trailing carriage return dropped). Refused
/// (exit 2) when the file cannot be read.
std::string passwordFromFile(const std::string& file, std::string_view command);

}  // namespace kora::cli
