#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace kora::cli {

/// CLI11's help, wrapped to the width of the terminal it is shown on.
class WrappedHelp : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

/// `text` with every line longer than `width` broken between words (never
/// inside one): an option's or a command's description goes on under
/// itself, any other line under its own indentation.
std::string wrapHelp(std::string_view text, std::size_t width);

}  // namespace kora::cli
