#pragma once

#include <array>
#include <atomic>
#include <bit>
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

/// The columns of a recordset and a by-name lookup over them. A kept
/// statement describes its columns once and every result it gives shares the
/// list; a list is changed only while one store alone holds it.
class FieldList {
 public:
  FieldList() = default;
  FieldList(const FieldList& other) : fields_(other.fields_), first_(other.first_), byName_(other.byName_) {}
  FieldList& operator=(const FieldList&) = delete;

  void append(FieldInfo info);
  size_t size() const { return fields_.size(); }
  const FieldInfo& operator[](size_t index) const { return fields_[index]; }
  /// Index of the field named `name`, ignoring ASCII case.
  std::optional<size_t> find(std::string_view name) const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::optional<size_t> findHashed(std::string_view name) const;

  std::vector<FieldInfo> fields_;
  // Whether each field is the first of its name (ignoring case): only those
  // can be found.
  std::vector<bool> first_;
  // Lower-case name -> index, built once there are enough fields for a
  // linear search to cost more than hashing.
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> byName_;
  // Recent answers by where the asked name lies in memory: a row loop asks
  // for the same literals row after row. A slot is only a hint, taken when
  // the field it names has exactly the bytes asked for; clones share the
  // list across threads, hence the relaxed atomics.
  // Each slot holds an index plus one (0: empty).
  static constexpr unsigned kMemoBits = 6;
  static constexpr size_t kMemoSlots = size_t{1} << kMemoBits;
  mutable std::array<std::atomic<uint32_t>, kMemoSlots> memo_{};
};

/// The rows of a recordset, shared by the recordset and its clones. Cells are
/// stored row by row; once a recordset is open and shared nothing changes them.
class RowStore {
 public:
  RowStore() = default;
  /// An empty store over columns described elsewhere.
  explicit RowStore(std::shared_ptr<FieldList> fields) : fields_(std::move(fields)) {}

  void appendField(FieldInfo info);
  size_t fieldCount() const { return fields_ ? fields_->size() : 0; }
  const FieldInfo& field(size_t index) const { return (*fields_)[index]; }
  /// The shared column list; nullptr while there are no columns.
  const std::shared_ptr<FieldList>& fieldList() const { return fields_; }
  /// Index of the field named `name`, ignoring ASCII case.
  std::optional<size_t> find(std::string_view name) const {
    return fields_ ? fields_->find(name) : std::nullopt;
  }

  size_t rowCount() const { return rows_; }
  /// The first cell of row `row`; the row's cells follow it in field order.
  const Variant* row(size_t row) const { return cells_.data() + row * fieldCount(); }
  void appendRow(std::vector<Variant>&& values);
  /// Appends a row whose cells `cell(i)` gives, in field order, without a
  /// row of its own in between; a throwing `cell` leaves the rows as they were.
  template <class CellOf>
  void appendRowOf(CellOf&& cell) {
    // Converts to the cell where the vector constructs it, so the value is
    // made in place rather than made, moved and destroyed.
    struct InPlace {
      CellOf& cell;
      size_t index;
      operator Variant() const { return cell(index); }
    };
    const size_t before = cells_.size(), columns = fieldCount();
    // Room for the whole row at once, in the powers of two the vector
    // would grow by anyway (a large result keeps the same footprint).
    if (before + columns > cells_.capacity()) cells_.reserve(std::bit_ceil(before + columns));
    try {
      for (size_t i = 0; i < columns; ++i) cells_.emplace_back(InPlace{cell, i});
    } catch (...) {
      cells_.resize(before);
      throw;
    }
    ++rows_;
  }
  void reserveRows(size_t rows) { cells_.reserve(rows * fieldCount()); }
  /// Drops every row and its memory, keeping the columns (Close of a
  /// recordset that no clone shares).
  void clearRows();

  /// Row numbers by the whole-number value of one field, in row order.
  using IntegerIndex = std::unordered_map<int64_t, std::vector<uint32_t>>;
  /// The index of field `field`, built on first use and kept while the rows
  /// stay as they are; nullptr when a cell of the field that is not Null or
  /// Empty is not a whole-number type (Boolean, Integer, Long), where an
  /// equality filter has to look at every row.
  std::shared_ptr<const IntegerIndex> integerIndex(size_t field) const;

 private:
  // Shared and never changed while shared (see appendField).
  std::shared_ptr<FieldList> fields_;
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
