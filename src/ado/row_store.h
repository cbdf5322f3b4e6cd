#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ado/recordset.h"

namespace kora::ado::detail {

/// The rows of a recordset, shared by the recordset and its clones. Cells are
/// stored row by row; once a recordset is open and shared nothing changes them.
class RowStore {
 public:
  void appendField(FieldInfo info);
  size_t fieldCount() const { return fields_.size(); }
  const FieldInfo& field(size_t index) const { return fields_[index]; }
  const std::vector<FieldInfo>& fields() const { return fields_; }
  /// Index of the field named `name`, ignoring ASCII case.
  std::optional<size_t> find(std::string_view name) const;

  size_t rowCount() const { return rows_; }
  /// The first cell of row `row`; the row's cells follow it in field order.
  const Variant* row(size_t row) const { return cells_.data() + row * fields_.size(); }
  void appendRow(std::vector<Variant>&& values);
  void reserveRows(size_t rows) { cells_.reserve(rows * fields_.size()); }

  /// Row numbers by the whole-number value of one field, in row order.
  using IntegerIndex = std::unordered_map<int64_t, std::vector<uint32_t>>;
  /// The index of field `field`, built on first use and kept while the rows
  /// stay as they are; nullptr when a cell of the field that is not Null or
  /// Empty is not a whole-number type (Boolean, Integer, Long), where an
  /// equality filter has to look at every row.
  std::shared_ptr<const IntegerIndex> integerIndex(size_t field) const;

 private:
  std::vector<FieldInfo> fields_;
  // Lower-case name -> index, built once there are enough fields for a
  // linear search to cost more than hashing.
  std::unordered_map<std::string, size_t> byName_;
  std::vector<Variant> cells_;
  size_t rows_ = 0;
  struct BuiltIndex {
    bool built = false;
    size_t rows = 0;  // the row count it was built for
    std::shared_ptr<const IntegerIndex> index;
  };
  // A copy of the store starts without indexes.
  struct IndexCache {
    IndexCache() = default;
    IndexCache(const IndexCache&) {}
    IndexCache& operator=(const IndexCache&) { return *this; }
    std::mutex mutex;
    std::map<size_t, BuiltIndex> byField;
  };
  mutable IndexCache indexes_;
};

/// Lower-case copy of an ASCII name.
std::string lowerName(std::string_view name);

}  // namespace kora::ado::detail
