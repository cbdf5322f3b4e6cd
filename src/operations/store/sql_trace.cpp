/*
 * Writes one JSON line for each executed SQL command to a trace file, with its text, its
 * parameters and its options. The parameter bound to the WMS password column is masked. To find
 * the column each '?' binds, the text is cut into rough tokens and two shapes are recognised: an
 * INSERT column list matched by position against VALUES, and a name followed by = and ?.
 */
#include "store/sql_trace.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "automation/date.h"

namespace kora::cli {

namespace {

// Masked whatever its letter case: the stored WMS password, enciphered or not.
constexpr std::string_view kSecretColumn = "WM00_WAPASSWORD";

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The text's tokens that matter here: names, '?', '=', '(', ')', ','; quoted
// text and comments are skipped.
std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Quoted text and bracketed names collapse into one ' token. A doubled quote inside '' or ""
    // is an escaped quote and does not end the text, while ] always ends a bracket.
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      for (++i; i < text.size(); ++i) {
        if (text[i] != close) continue;
        if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
          ++i;
          continue;
        }
        break;
      }
      // This steps past the closing character; if the text ended with none, i passes the end and
      // the loop stops.
      ++i;
      out.emplace_back("'");
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (isNameChar(c)) {
      size_t start = i;
      while (i < text.size() && (isNameChar(text[i]) || text[i] == '.')) ++i;
      out.push_back(upper(text.substr(start, i - start)));
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      // Any other character, such as ?, =, ( or ), becomes a one-character token.
      out.emplace_back(1, c);
      ++i;
    }
  }
  return out;
}

// The bare column of a possibly qualified name ("T.COL" gives "COL").
std::string bareName(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

nlohmann::ordered_json jsonOf(const automation::Variant& v) {
  using automation::VarType;
  switch (v.type()) {
    case VarType::Boolean: return v.boolean();
    case VarType::Integer: return v.integer();
    case VarType::Long: return v.lng();
    case VarType::Single: return v.single();
    case VarType::Double: return v.dbl();
    // Exact, as text: a JSON number would go through a double.
    case VarType::Decimal: return v.decimal().toString('.');
    case VarType::Date: return v.date().toIso();
    case VarType::String: return v.string();
    // Any other variant type is written as JSON null.
    default: return nullptr;
  }
}

}  // namespace

// Gives, for each ? in order, the column it binds, or nothing when neither shape fits. For
// example, INSERT INTO T (A, B) VALUES (?, ?) gives A and then B, and WHERE X.C = ? gives C.
std::vector<std::optional<std::string>> boundColumns(std::string_view text) {
  const auto t = tokens(text);
  std::vector<std::optional<std::string>> out;
  // INSERT INTO name (c1, c2, ...) VALUES (...): the columns by position.
  std::vector<std::string> insertColumns;
  bool inValues = false;
  size_t valuePosition = 0;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "INSERT") {
      insertColumns.clear();
      inValues = false;
      size_t j = i + 1;
      if (j < t.size() && t[j] == "INTO") ++j;
      // The column list is read only when ( directly follows the table name. Otherwise
      // insertColumns stays empty and VALUES is not tracked.
      if (j + 1 < t.size() && t[j + 1] == "(") {
        for (j += 2; j < t.size() && t[j] != ")"; ++j)
          if (t[j] != ",") insertColumns.push_back(bareName(t[j]));
      }
    } else if (t[i] == "VALUES" && !insertColumns.empty()) {
      inValues = true;
      valuePosition = 0;
      depth = 0;
    } else if (inValues && t[i] == "(") {
      ++depth;
    } else if (inValues && t[i] == ")") {
      // depth counts parentheses inside VALUES, so commas in a nested call such as f(?, ?) at
      // depth 2 do not advance the position. Closing the outer list ends VALUES.
      if (--depth <= 0) inValues = false;
    } else if (inValues && depth == 1 && t[i] == ",") {
      ++valuePosition;
    }
    if (t[i] != "?") continue;
    if (inValues && depth >= 1 && valuePosition < insertColumns.size()) {
      out.emplace_back(insertColumns[valuePosition]);
    } else if (i >= 2 && t[i - 1] == "=" && isNameChar(t[i - 2].front())) {
      out.emplace_back(bareName(t[i - 2]));
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

std::string traceLine(std::string_view text, std::span<const automation::Variant> parameters, long options) {
  const auto columns = boundColumns(text);
  nlohmann::ordered_json line;
  line["text"] = std::string(text);
  line["params"] = nlohmann::ordered_json::array();
  for (size_t i = 0; i < parameters.size(); ++i) {
    // Names are compared upper-cased and bare, so the password column is masked in any letter case
    // or with any table prefix. Parameters beyond the placeholders found are shown unmasked.
    const bool secret = i < columns.size() && columns[i] && *columns[i] == kSecretColumn;
    line["params"].push_back(secret ? nlohmann::ordered_json("***") : jsonOf(parameters[i]));
  }
  line["options"] = options;
  // Replacement rather than an exception for text that is not UTF-8.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

SqlTrace::SqlTrace(const std::filesystem::path& file, const std::vector<std::string>& protectedFiles,
                   std::shared_ptr<OutputErrors> errors)
    : out_(file.string(), "SQL trace file", protectedFiles, std::move(errors)) {}

// Each call appends exactly one line, ending in a newline, through the output opened by the
// constructor.
void SqlTrace::commandExecuted(std::string_view text, std::span<const automation::Variant> parameters, long options) {
  out_.write(traceLine(text, parameters, options) + '\n');
}

}  // namespace kora::cli
