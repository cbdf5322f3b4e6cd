#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kora::cli {

/// A plain text table: a header line, then the rows, columns padded to
/// their widest cell and separated by two blanks.
class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void print(std::ostream& out) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace kora::cli
