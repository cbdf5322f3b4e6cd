#pragma once

// The lots and serial numbers of a document, read once per transmission and
// grouped by body row number. Filtering the recordset on the row number for
// each body row rescans every lot of the document each time (quadratic on a
// client cursor); one pass over the send's own copy gives each row the same
// records in the same order.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ado/recordset.h"
#include "automation/variant.h"

namespace kora::plugin {

/// One lot record as the body row's records need it, converted as the send
/// converts it. A value that could not be read or converted leaves `error`,
/// thrown when the record's turn comes, as reading it there would have.
struct LotRecord {
  automation::Variant progressive;           ///< CDecN(DO52_PROG)
  std::string lotCode;                       ///< RTrimN(DO52_CODLOTTO_MG4G)
  std::string serialNumber;                  ///< RTrimN(DO52_SERNUM)
  automation::Variant quantity1, quantity2;  ///< CDecN(DO52_QTA1), CDecN(DO52_QTA2)
  std::exception_ptr error;
};

class LotsByRow {
  static constexpr uint32_t kEnd = UINT32_MAX;

 public:
  /// The records of one body row, in the recordset's order.
  class Row {
   public:
    class iterator {
     public:
      const LotRecord& operator*() const { return owner_->records_[at_]; }
      iterator& operator++() {
        at_ = owner_->next_[at_];
        return *this;
      }
      bool operator==(const iterator&) const = default;

     private:
      friend class Row;
      iterator(const LotsByRow* owner, uint32_t at) : owner_(owner), at_(at) {}
      const LotsByRow* owner_;
      uint32_t at_;
    };
    iterator begin() const { return {owner_, first_}; }
    iterator end() const { return {owner_, kEnd}; }
    bool empty() const { return first_ == kEnd; }
    size_t size() const { return size_; }

   private:
    friend class LotsByRow;
    Row(const LotsByRow* owner, uint32_t first, size_t size) : owner_(owner), first_(first), size_(size) {}
    const LotsByRow* owner_;
    uint32_t first_;
    size_t size_;
  };

  /// Reads every record of `lots` (its filter dropped, in its sort order).
  /// Throws as a filter on the row number column would when it is missing.
  explicit LotsByRow(ado::Recordset& lots);

  /// The records of the body row `rowNumber`; empty when it has none. A
  /// record whose row number is Null, or not a number, belongs to no row, as
  /// no row-number filter shows it.
  Row of(const automation::Variant& rowNumber) const;

 private:
  struct Chain {
    uint32_t first, last;
    size_t size;
  };
  /// A row number: a whole number by its value, any other by its text.
  using Key = std::variant<int64_t, std::string>;
  static Key keyOf(const automation::Variant& rowNumber);
  static std::optional<Key> ownerKey(const automation::Variant& cell);

  std::vector<LotRecord> records_;  ///< in the recordset's order
  std::vector<uint32_t> next_;      ///< the next record of the same row, or kEnd
  std::unordered_map<Key, Chain> rows_;
};

/// A row number as a row-number filter's text writes it.
std::string rowKey(const automation::Variant& rowNumber);

}  // namespace kora::plugin
