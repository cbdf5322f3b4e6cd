#include "console/argument_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include <CLI/CLI.hpp>

#include "console/shown.h"

namespace kora::cli {

namespace {

// "--company" of "--company=1".
std::string optionName(const std::string& token) { return token.substr(0, token.find('=')); }

bool isOption(const std::string& token) { return token.size() > 1 && token[0] == '-'; }

bool takesValue(const CLI::Option& option) { return option.get_expected_max() != 0; }

bool isWholeNumber(std::string_view text) {
  int64_t value = 0;
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Every name an option answers to, long and short.
std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    for (const auto& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

// "kora-wms send" for the send command.
std::string pathOf(const CLI::App& app, std::string_view program) {
  std::string path;
  for (const CLI::App* a = &app; a && a->get_parent(); a = a->get_parent())
    path = " " + a->get_name() + path;
  return std::string(program) + path;
}

std::string seeHelp(const CLI::App& app, std::string_view program) {
  return " (see '" + pathOf(app, program) + " --help')";
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  auto near = closestName(word, candidates);
  return near ? ": did you mean '" + *near + "'?" : "";
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Optimal string alignment: Levenshtein plus the swap of two neighbours.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::optional<std::string> closestName(std::string_view word, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  std::size_t bestDistance = 0;
  for (const auto& candidate : candidates) {
    const std::size_t distance = editDistance(word, candidate);
    if (!best || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  const std::size_t letters = word.size() - std::min<std::size_t>(word.find_first_not_of('-'), word.size());
  if (!best || bestDistance == 0 || bestDistance > std::max<std::size_t>(1, letters / 3)) return std::nullopt;
  return best;
}

CheckedArguments checkArguments(const CLI::App& app, std::string_view program, std::vector<std::string> args) {
  CheckedArguments checked;
  std::vector<std::string> moved;  // global options given after the command
  const CLI::App* current = &app;
  auto fail = [&](std::string message) {
    checked.mistake = std::move(message);
    return checked;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& token = args[i];
    if (token == "--") {
      checked.args.insert(checked.args.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (!isOption(token)) {
      if (current->get_subcommands({}).empty()) {
        return fail("'" + shown(token) + "' is not an option of '" + pathOf(*current, program) +
                    "': options start with '--'" + seeHelp(*current, program));
      }
      const CLI::App* sub = nullptr;
      for (const CLI::App* candidate : current->get_subcommands({}))
        if (candidate->check_name(token)) sub = candidate;
      if (!sub) {
        const std::string where = current == &app ? "" : " of '" + pathOf(*current, program) + "'";
        return fail("unknown command '" + shown(token) + "'" + where + didYouMean(token, commandNames(*current)) +
                    seeHelp(*current, program));
      }
      current = sub;
      checked.args.push_back(token);
      continue;
    }
    const std::string name = optionName(token);
    const bool inlineValue = name.size() != token.size();
    const CLI::Option* option = current->get_option_no_throw(name);
    bool global = false;
    if (!option && current != &app) {
      option = app.get_option_no_throw(name);
      global = option != nullptr;
    }
    if (!option) {
      std::vector<std::string> known = optionNames(*current);
      if (current != &app) {
        auto globals = optionNames(app);
        known.insert(known.end(), globals.begin(), globals.end());
      }
      const std::string where = current == &app ? "" : " for '" + pathOf(*current, program) + "'";
      return fail("unknown option '" + shown(name) + "'" + where + didYouMean(name, known) + seeHelp(*current, program));
    }
    std::vector<std::string>& into = global ? moved : checked.args;
    into.push_back(token);
    if (!takesValue(*option)) continue;
    std::string value;
    if (inlineValue) {
      value = token.substr(name.size() + 1);
    } else {
      if (i + 1 >= args.size()) return fail(name + " needs a value" + seeHelp(*current, program));
      value = args[++i];
      into.push_back(value);
    }
    const std::string type = option->get_type_name();
    if ((type == "INT" || type == "UINT") && !isWholeNumber(value))
      return fail(name + " takes a whole number, e.g. " + name + " 1; '" + shown(value) + "' is not one" +
                  seeHelp(*current, program));
  }
  // Global options go in front of everything, as the parser expects them.
  checked.args.insert(checked.args.begin(), moved.begin(), moved.end());
  return checked;
}

}  // namespace kora::cli
