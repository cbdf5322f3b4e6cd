#include "plugin/transmission/lots_by_row.h"

#include <array>
#include <optional>

#include "automation/conversions.h"
#include "automation/value_helpers.h"

namespace kora::plugin {

using automation::CDecN;
using automation::RTrimN;
using automation::Variant;

std::string rowKey(const Variant& rowNumber) {
  // A whole number's text is its digits, whatever the regional setting.
  switch (rowNumber.type()) {
    case automation::VarType::Long: return std::to_string(rowNumber.lng());
    case automation::VarType::Integer: return std::to_string(rowNumber.integer());
    default: return automation::CStr(CDecN(rowNumber));
  }
}

namespace {

enum Column : size_t { Progressive, LotCode, SerialNumber, Quantity1, Quantity2, kColumns };
constexpr std::array<std::string_view, kColumns> kColumnNames = {"DO52_PROG", "DO52_CODLOTTO_MG4G", "DO52_SERNUM",
                                                                 "DO52_QTA1", "DO52_QTA2"};

/// The key of the row a lot belongs to, or none: a row-number filter shows
/// a record only when its cell is a number, or text that reads as one.
std::optional<std::string> ownerKey(const Variant& cell) {
  if (!cell.isNumeric() && !(cell.type() == automation::VarType::String && !RTrimN(cell).empty())) return std::nullopt;
  try {
    return rowKey(cell);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

LotsByRow::LotsByRow(ado::Recordset& lots) {
  lots.setFilter(ado::adFilterNone);
  const size_t rowColumn = lots.field("DO52_PROGRIGA").index();
  // A missing column fails the first record that needs it, not the send's start.
  std::array<std::optional<size_t>, kColumns> columns;
  std::exception_ptr missing;
  for (size_t c = 0; c < kColumns; ++c) {
    try {
      columns[c] = lots.field(kColumnNames[c]).index();
    } catch (const std::exception&) {
      if (!missing) missing = std::current_exception();
    }
  }
  if (lots.bof() && lots.eof()) return;
  if (const long count = lots.recordCount(); count > 0) {
    records_.reserve(static_cast<size_t>(count));
    next_.reserve(static_cast<size_t>(count));
    rows_.reserve(static_cast<size_t>(count));
  }
  for (lots.moveFirst(); !lots.eof(); lots.moveNext()) {
    auto key = ownerKey(lots.value(rowColumn));
    if (!key) continue;
    const auto at = static_cast<uint32_t>(records_.size());
    LotRecord& record = records_.emplace_back();
    next_.push_back(kEnd);
    auto [chain, added] = rows_.try_emplace(std::move(*key), Chain{at, at, 0});
    if (!added) next_[chain->second.last] = at;
    chain->second.last = at;
    ++chain->second.size;
    if (missing) {
      record.error = missing;
      continue;
    }
    try {
      record.progressive = CDecN(lots.value(*columns[Progressive]));
      record.lotCode = RTrimN(lots.value(*columns[LotCode]));
      record.serialNumber = RTrimN(lots.value(*columns[SerialNumber]));
      record.quantity1 = CDecN(lots.value(*columns[Quantity1]));
      record.quantity2 = CDecN(lots.value(*columns[Quantity2]));
    } catch (const std::exception&) {
      record.error = std::current_exception();
    }
  }
}

LotsByRow::Row LotsByRow::of(const Variant& rowNumber) const {
  auto found = rows_.find(rowKey(rowNumber));
  if (found == rows_.end()) return {this, kEnd, 0};
  return {this, found->second.first, found->second.size};
}

}  // namespace kora::plugin
