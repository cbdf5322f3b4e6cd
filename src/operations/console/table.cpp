#include "console/table.h"

#include <algorithm>

namespace kora::cli {

void Table::print(std::ostream& out) const {
  std::vector<size_t> widths(header_.size());
  auto measure = [&widths](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  auto write = [&](const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    out << line << "\n";
  };
  write(header_);
  for (const auto& row : rows_) write(row);
}

}  // namespace kora::cli
