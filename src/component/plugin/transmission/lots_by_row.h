#pragma once

// The lots and serial numbers of a document, read once per transmission and
// grouped by body row number. Filtering the recordset on the row number for
// each body row rescans every lot of the document each time (quadratic on a
// client cursor); one pass over the send's own copy gives each row the same
// records in the same order.
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "ado/recordset.h"
#include "automation/variant.h"

namespace kora::plugin {

/// One lot record as the body row's records need it, converted as the send
/// converts it. A value that could not be read or converted leaves `error`,
/// thrown when the record's turn comes, as reading it there would have.
struct LotRecord {
  automation::Variant progressive;          ///< CDecN(DO52_PROG)
  std::string lotCode;                      ///< RTrimN(DO52_CODLOTTO_MG4G)
  std::string serialNumber;                 ///< RTrimN(DO52_SERNUM)
  automation::Variant quantity1, quantity2; ///< CDecN(DO52_QTA1), CDecN(DO52_QTA2)
  std::exception_ptr error;
};

class LotsByRow {
 public:
  /// Reads every record of `lots` (its filter dropped, in its sort order).
  /// Throws as a filter on the row number column would when it is missing.
  explicit LotsByRow(ado::Recordset& lots);

  /// The records of the body row `rowNumber`, in the recordset's order;
  /// empty when it has none. A record whose row number is Null, or not a
  /// number, belongs to no row, as no row-number filter shows it.
  const std::vector<LotRecord>& of(const automation::Variant& rowNumber) const;

 private:
  std::unordered_map<std::string, std::vector<LotRecord>> rows_;
};

/// A row number as a row-number filter's text writes it.
std::string rowKey(const automation::Variant& rowNumber);

}  // namespace kora::plugin
