#pragma once

// The body copy's columns that the row loop reads, by position: each row
// reads the same ones, so each name is looked up once per transmission.
#include <array>
#include <optional>
#include <string_view>

#include "ado/recordset.h"

namespace kora::plugin {

enum class BodyField {
  Company,          ///< DO30_DITTA_CG18
  Numreg,           ///< DO30_NUMREG_CO99
  RowNumber,        ///< DO30_PROGRIGA
  ItemCode,         ///< DO30_CODART_MG66
  Option,           ///< DO30_OPZIONE_MG5E
  Unit1,            ///< DO30_UM1
  Unit2,            ///< DO30_UM2
  Quantity1,        ///< DO30_QTA1
  Quantity2,        ///< DO30_QTA2
  Warehouse,        ///< DO30_CODDEP_MG58
  LinkedWarehouse,  ///< DO30_CODDEPCOL_MG58
  kCount
};

class BodyFields {
 public:
  /// The value of `field` at `body`'s current row, read in place. A column
  /// the recordset lacks fails each read as a read by name does.
  const automation::Variant& read(const ado::Recordset& body, BodyField field);
  /// Forgets the positions: the next read finds them in whatever it reads.
  void reset() { source_ = nullptr; }

 private:
  const ado::Recordset* source_ = nullptr;
  std::array<std::optional<size_t>, static_cast<size_t>(BodyField::kCount)> at_;
};

}  // namespace kora::plugin
