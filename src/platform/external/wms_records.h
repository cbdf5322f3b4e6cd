#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/date.h"
#include "com/object.h"

namespace kora::external {

/// A record property: empty until assigned, so that a property that was never
/// set is told apart from one set to 0 or "" (unset ones are not sent).
template <class T>
using Prop = std::optional<T>;

/// Header of a WMS process. The client stores the identifier that the WMS
/// assigns in `ProcessId` during InsertProcessIni, so that confirming with
/// the same object finds the process.
struct ProcessHeader : com::Object {
  Prop<int32_t> CompanyCode;
  Prop<int32_t> CustSuppType;
  Prop<int32_t> CustSuppCode;
  Prop<std::string> MasterKey;
  Prop<std::string> ProcessCode;
  Prop<automation::Date> DocumentDate;
  Prop<automation::Date> DeliveryDate;
  Prop<std::string> DocumentReference;
  Prop<std::string> Notes;
  Prop<int32_t> HeaderFlag;
  Prop<std::string> ProcessId;  ///< set by the client, not by the caller
};

/// The values of one record of a process body; plain data, so that the
/// records of one document row can start from one copy of its fields.
struct ProcessBodyValues {
  Prop<int32_t> CompanyCode;
  Prop<std::string> ItemCode;
  Prop<std::string> ItemOption;
  Prop<std::string> MasterKey;
  Prop<float> Quantity1;
  Prop<float> Quantity2;
  Prop<int32_t> RowNumber;
  Prop<std::string> UnitOfMeasure1;
  Prop<std::string> UnitOfMeasure2;
  Prop<std::string> WarehouseCode;
  Prop<std::string> LotCode;
  Prop<int32_t> LotProgressive;
  Prop<std::string> SerialNumber;
  Prop<std::string> ProjectCode;
  Prop<std::string> SubProjectCode;
  Prop<std::string> ReferenceNode;
  Prop<std::string> JobOrderCode;
  Prop<std::string> SubJobOrderCode;
  Prop<std::string> LinkedWarehouseCode;
  Prop<std::string> WmsLocation;
  Prop<int32_t> PhaseCode;
};

/// One record of a process body (a document row, a lot of it, or the remainder).
struct ProcessBodyRow : com::Object, ProcessBodyValues {
  ProcessBodyRow() = default;
  /// A record starting from the values another record of its row has.
  explicit ProcessBodyRow(const ProcessBodyValues& values) : ProcessBodyValues(values) {}
};

/// The records of one InsertProcessBody call, in order.
struct ProcessBodyList : com::Object {
  void Add(std::shared_ptr<ProcessBodyRow> row) { rows.push_back(std::move(row)); }
  std::vector<std::shared_ptr<ProcessBodyRow>> rows;
};

/// An entry of the WMS serial-number registry.
struct SerialNumberRecord : com::Object {
  Prop<int32_t> CompanyCode;
  Prop<std::string> RecordKind;
  Prop<std::string> SerialNumber;
  Prop<std::string> ItemCode;
  Prop<std::string> ItemOption;
  Prop<std::string> LotCode;
};

}  // namespace kora::external
