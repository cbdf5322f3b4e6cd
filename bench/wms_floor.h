#pragma once

// The WMS side of a send done by hand: the records of a document of `rows`
// goods rows, two lots each (every `serialEvery`th row's second lot with a
// serial number), built before the clock starts, and the calls the plug-in
// makes with them. The floors of the send benchmarks.
#include <memory>
#include <string>
#include <vector>

#include "automation/date.h"
#include "external/wms_client.h"
#include "wmsws/factory.h"

namespace kora::bench {

inline std::shared_ptr<external::WmsClient> newWmsClient() {
  return std::static_pointer_cast<external::WmsClient>(wmsws::createWmsClient());
}

/// Warehouse of a row: "01" to "<warehouses>" in turn.
inline std::string warehouseOfRow(int row, int warehouses) {
  const int n = 1 + row % warehouses;
  return (n < 10 ? "0" : "") + std::to_string(n);
}

class WmsFloor {
 public:
  WmsFloor(int rows, int warehouses, int serialEvery, const std::string& key) : serials_(rows + 1) {
    header_.CompanyCode = 1;
    header_.CustSuppType = 0;
    header_.CustSuppCode = 1001;
    header_.MasterKey = key;
    header_.ProcessCode = "PICK_OUT";
    header_.DocumentDate = automation::Date::fromParts(2026, 12, 1);
    header_.DocumentReference = "DDT 0000077/1";
    header_.Notes = "bench";
    header_.HeaderFlag = -1;
    for (int r = 1; r <= rows; ++r) {
      auto list = std::make_shared<external::ProcessBodyList>();
      for (int lot = 1; lot <= 2; ++lot) {
        auto row = std::make_shared<external::ProcessBodyRow>();
        row->CompanyCode = 1;
        row->ItemCode = "ART-" + std::to_string(r);
        row->RowNumber = r;
        row->ItemOption = "OPT";
        row->MasterKey = key;
        row->UnitOfMeasure1 = "PZ";
        row->UnitOfMeasure2 = "KG";
        row->WarehouseCode = warehouseOfRow(r, warehouses);
        row->LotProgressive = lot;
        row->LotCode = lot == 1 ? "LOT-A" : "LOT-B";
        row->Quantity1 = lot == 1 ? 4.0f : 5.0f;
        row->Quantity2 = 0.5f;
        row->PhaseCode = -1;
        if (lot == 2 && r % serialEvery == 0) {
          row->SerialNumber = "SN-" + std::to_string(r);
          auto s = std::make_shared<external::SerialNumberRecord>();
          s->SerialNumber = row->SerialNumber;
          s->CompanyCode = 1;
          s->ItemOption = "OPT";
          s->ItemCode = row->ItemCode;
          s->RecordKind = "SERIAL NUMBER";
          s->LotCode = "LOT-B";
          serials_[r] = s;
        }
        list->Add(row);
      }
      lists_.push_back(std::move(list));
    }
  }

  /// The plug-in's WMS calls; the client's error description, or "".
  std::string send(const std::string& baseUrl, const std::string& user, const std::string& password) {
    int32_t company = 1;
    std::string env = "PROD", url = baseUrl, u = user, p = password, suite = "XLE01";
    auto wms = newWmsClient();
    wms->Initialize(company, env, url, u, p);
    wms->Synchronize(suite, "");
    wms->InsertProcessIni(header_);
    for (size_t r = 1; r < serials_.size(); ++r) {
      if (serials_[r]) {
        auto registry = newWmsClient();
        registry->Initialize(company, env, url, u, p);
        registry->RegisterSerialNumber(*serials_[r]);
      }
      wms->InsertProcessBody(*lists_[r - 1]);
    }
    wms->InsertProcessConfirm(header_);
    wms->CloseSession();
    return wms->ErrorCode() != 0 ? wms->ErrorDescription() : "";
  }

 private:
  external::ProcessHeader header_;
  std::vector<std::shared_ptr<external::ProcessBodyList>> lists_;
  std::vector<std::shared_ptr<external::SerialNumberRecord>> serials_;
};

}  // namespace kora::bench
