#include "help_format.h"

#include <sstream>

#include <unistd.h>

#include "console/progress.h"

namespace kora::cli {

namespace {

// Where the text to wrap starts in a help line: after the name column of an
// option or command row ("  --company INT   Company code"), else after the
// line's indentation.
std::size_t textStart(std::string_view line) {
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return line.size();
  if (indent == 2) {
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string_view::npos) {
      const std::size_t text = line.find_first_not_of(' ', gap);
      if (text != std::string_view::npos) return text;
    }
  }
  return indent;
}

void wrapLine(std::string_view line, std::size_t width, std::ostream& out) {
  if (line.size() <= width) {
    out << line << '\n';
    return;
  }
  const std::size_t start = textStart(line);
  const std::size_t leading = line.find_first_not_of(' ');
  // A row's text goes on under itself; an indented line (an example, an
  // option's name) under itself and four more, so that its continuation
  // does not read as a line of its own; a name column that leaves no room
  // sends its text to the next lines.
  std::size_t indent = start > leading ? start : leading > 0 ? leading + 4 : 0;
  if (indent + 20 > width) indent = std::min<std::size_t>(leading + 4, width / 2);
  std::string current(line.substr(0, start));
  bool empty = true;
  if (start > indent) {
    out << std::string_view(current).substr(0, current.find_last_not_of(' ') + 1) << '\n';
    current.assign(indent, ' ');
  }
  std::istringstream words{std::string(line.substr(start))};
  for (std::string word; words >> word;) {
    if (!empty && current.size() + 1 + word.size() > width) {
      out << current << '\n';
      current.assign(indent, ' ');
      empty = true;
    }
    current += (empty ? "" : " ") + word;
    empty = false;
  }
  out << current << '\n';
}

}  // namespace

std::string wrapHelp(std::string_view text, std::size_t width) {
  std::ostringstream out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    wrapLine(text.substr(begin, end - begin), width, out);
    begin = end + 1;
  }
  return out.str();
}

std::string WrappedHelp::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
  const std::size_t columns = terminalColumns(STDOUT_FILENO);
  return wrapHelp(CLI::Formatter::make_help(app, std::move(name), mode), columns > 1 ? columns - 1 : columns);
}

}  // namespace kora::cli
