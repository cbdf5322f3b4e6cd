#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "com/object.h"

namespace kora::ado {

using automation::Variant;
using automation::VarType;

/// Option values of Connection::execute, as the contract passes them.
inline constexpr long adCmdUnspecified = -1;
inline constexpr long adCmdText = 1;
inline constexpr long adExecuteNoRecords = 128;
/// Lock type argument of Recordset::clone.
inline constexpr long adLockUnspecified = -1;
/// Filter value meaning "no filter".
inline constexpr long adFilterNone = 0;

enum class ObjectState : long { Closed = 0, Open = 1 };

/// Column description of a recordset.
struct FieldInfo {
  std::string name;
  VarType type = VarType::Empty;  ///< declared subtype; Empty when not known
};

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

/// One column of a recordset, read at the recordset's current row.
class Field {
 public:
  const std::string& name() const;
  /// The value at the current row; 3021 at BOF or EOF.
  Variant value() const;
  VarType type() const;
  /// Ordinal of the field in its recordset.
  size_t index() const { return index_; }

 private:
  friend class Recordset;
  Field(const Recordset* owner, size_t index) : owner_(owner), index_(index) {}
  const Recordset* owner_;
  size_t index_;
};

/// A client-side recordset, as ADO's client cursor gives: all rows are in
/// memory, RecordCount is real, movement is free in both directions, and
/// Filter / Sort build a view over the rows without copying them. Clones
/// share the rows (constant time) and have their own position, filter and
/// sort. A recordset opened forward-only (server-side cursor) reports -1 as
/// RecordCount and only moves forward.
class Recordset : public com::Object {
 public:
  /// A fabricated, closed recordset: append fields, then open() and addRow().
  Recordset();
  ~Recordset() override;

  // --- fabrication (hosts and tests) ---
  void appendField(std::string name, VarType type = VarType::Empty);
  void open();
  /// Appends a row (one value per field, in field order) and moves to it.
  void addRow(std::vector<Variant> values);

  // --- state ---
  ObjectState state() const;
  void close();
  bool forwardOnly() const;

  // --- navigation ---
  long recordCount() const;  ///< rows in the current view; -1 when forward-only
  bool bof() const;
  bool eof() const;
  /// MoveFirst / MoveLast on an empty view, MoveNext at EOF and
  /// MovePrevious at BOF raise 3021; MoveLast and MovePrevious raise 3251
  /// when forward-only. Operations on a closed recordset raise 3704.
  void moveFirst();
  void moveNext();
  void moveLast();
  void movePrevious();

  // --- fields ---
  size_t fieldCount() const;
  const FieldInfo& fieldInfo(size_t index) const;
  /// 3265 when there is no such field (names are case-insensitive).
  Field field(std::string_view name) const;
  Field field(size_t index) const;
  /// Shorthands for field(...).value().
  Variant value(std::string_view name) const { return field(name).value(); }
  Variant value(size_t index) const { return field(index).value(); }
  /// The current row's value of field `index` read in place, for a loop over
  /// many rows: valid until the recordset moves, changes or goes. Fails as
  /// value(index) does.
  const Variant& cell(size_t index) const;

  // --- copies and views ---
  /// A recordset over the same rows with its own position (on the first row
  /// of its view), filter and sort. As the platform's clones do, it starts
  /// without the original's filter but with its sort. Constant time unless
  /// the original is both filtered and sorted (then its sort is applied to
  /// all rows). `lockType` is -1 (unspecified) or 1 (read-only).
  RecordsetPtr clone(long lockType = adLockUnspecified) const;
  /// ADO criteria text: comparisons (=, <>, <, >, <=, >=, LIKE with * or %)
  /// of a field with a number, 'text' or #date#, joined with AND / OR and
  /// parentheses. An empty text removes the filter. Malformed text raises
  /// 3001 with a description naming the problem, an unknown field 3265.
  /// Moves to the first row. On a closed recordset the criteria are kept
  /// and applied (and checked) when it opens.
  void setFilter(std::string_view criteria);
  /// adFilterNone (0) removes the filter; other numbers raise 3001. Filter,
  /// Sort and Clone raise 3251 on a forward-only recordset.
  void setFilter(long constant);
  const std::string& filter() const;
  /// "col [ASC|DESC], ..."; empty text removes the sort. Moves to the first row.
  void setSort(std::string_view spec);
  const std::string& sort() const;

  /// The next result of a batch; nullptr when there is none.
  RecordsetPtr nextRecordset();

  // --- late-bound surface (RecordCount, BOF, EOF, Fields, MoveNext...) ---
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

  struct Impl;
  /// Backend-side construction: an open recordset over rows already read.
  static RecordsetPtr fromImpl(std::unique_ptr<Impl> impl);

 private:
  // Lets fromImpl use make_shared (one allocation for the object and its
  // count) while nobody else reaches the constructor.
  struct PassKey {
    explicit PassKey() = default;
  };

 public:
  Recordset(PassKey, std::unique_ptr<Impl> impl);

 private:
  friend class Field;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kora::ado
