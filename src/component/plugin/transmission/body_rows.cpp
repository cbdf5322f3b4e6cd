// The process body: each body row becomes one record, or one record per lot
// plus a remainder record, sent with one InsertProcessBody call per row.
#include <array>
#include <optional>
#include <unordered_map>

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "external/host.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "plugin/transmission/body_fields.h"
#include "plugin/transmission/lots_by_row.h"
#include "plugin/transmission/process_texts.h"

namespace kora::plugin {

using automation::CDecN;
using automation::CLng;
using automation::CSng;
using automation::CStr;
using automation::RTrimN;
using automation::truth;
using external::ProcessBodyRow;

namespace {

constexpr std::array<std::string_view, 5> kProjectColumns = {"DO41_CODPROGETTO", "DO41_CODSPROGETTO",
                                                             "DO41_NODORIF_PD0C", "DO41_CODCOMMESSA",
                                                             "DO41_CODSCOMMESSA"};
constexpr std::array<external::Prop<std::string> ProcessBodyRow::*, 5> kProjectProperties = {
    &ProcessBodyRow::ProjectCode, &ProcessBodyRow::SubProjectCode, &ProcessBodyRow::ReferenceNode,
    &ProcessBodyRow::JobOrderCode, &ProcessBodyRow::SubJobOrderCode};

bool hasField(const ado::Recordset& rs, std::string_view name) {
  for (size_t i = 0; i < rs.fieldCount(); ++i)
    if (com::sameName(rs.fieldInfo(i).name, name)) return true;
  return false;
}

void filterToRow(ado::Recordset& rs, std::string_view column, const Variant& rowNumber) {
  rs.setFilter(ado::adFilterNone);
  rs.setFilter(std::string(column) + " = " + rowKey(rowNumber));
}

}  // namespace

struct CLSWM_PLUGINREGDOC::RowProjectIndex {
  ado::RecordsetPtr projects;  ///< Nothing: no project data for this document
  bool byRow = false;          ///< false: the recordset has no row number, read where it stands
  std::unordered_map<std::string, std::array<std::string, 5>> rows;
};

void CLSWM_PLUGINREGDOC::setProjectFields(ProcessBodyRow& row, const ado::RecordsetPtr& f_rstDocCorpo) {
  // Whether the document has project data, and each row's record by its row
  // number (from a copy), are read once per transmission; without a row
  // number column the record where the host's recordset stands applies to
  // every row.
  if (!m_rowProjects) {
    auto index = std::make_shared<RowProjectIndex>();
    auto regDoc = com::query<external::RegDoc>(m_RegDoc, "RegDoc");
    if (com::deref(regDoc->Settings()).ProjectData()) {
      if (auto projects = regDoc->RowProjects(); projects && projects->recordCount() >= 1) {
        index->byRow = hasField(*projects, "DO41_PROGRIGA");
        if (index->byRow) {
          auto copy = projects->clone(ado::adLockUnspecified);
          for (copy->moveFirst(); !copy->eof(); copy->moveNext()) {
            std::array<std::string, 5> values;
            for (size_t i = 0; i < kProjectColumns.size(); ++i) values[i] = RTrimN(copy->value(kProjectColumns[i]));
            index->rows.try_emplace(rowKey(copy->value("DO41_PROGRIGA")), std::move(values));
          }
        }
        index->projects = std::move(projects);
      }
    }
    m_rowProjects = std::move(index);
  }
  if (!m_rowProjects->projects) return;

  std::array<std::string, 5> values;
  if (m_rowProjects->byRow) {
    auto found = m_rowProjects->rows.find(rowKey(m_bodyFields.read(*f_rstDocCorpo, BodyField::RowNumber)));
    if (found == m_rowProjects->rows.end()) return;
    values = found->second;
  } else {
    for (size_t i = 0; i < kProjectColumns.size(); ++i)
      values[i] = RTrimN(m_rowProjects->projects->value(kProjectColumns[i]));
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].empty()) row.*kProjectProperties[i] = values[i];
}

bool CLSWM_PLUGINREGDOC::AddRowMasterBody(std::shared_ptr<ProcessBodyRow>& f_Row, ado::RecordsetPtr& f_rstDocCorpo) {
  try {
    auto& row = com::deref(f_Row);
    auto& body = com::deref(f_rstDocCorpo);
    using enum BodyField;
    auto field = [&](BodyField f) -> const Variant& { return m_bodyFields.read(body, f); };
    row.CompanyCode = m_CompanyCode;
    row.ItemCode = RTrimN(field(ItemCode));
    row.RowNumber = CLng(field(RowNumber));
    const std::string option = RTrimN(field(Option));
    row.ItemOption = option.empty() ? " " : option;
    if (m_processMasterKey) {
      row.MasterKey = *m_processMasterKey;
    } else {
      auto regDoc = com::query<external::RegDoc>(m_RegDoc, "RegDoc");
      row.MasterKey = masterKeyOf(com::deref(regDoc->Header()), m_CompanyCode, m_ProgSend);
    }
    row.UnitOfMeasure1 = RTrimN(field(Unit1));
    row.UnitOfMeasure2 = RTrimN(field(Unit2));
    if ((m_IndTipodoc == dal::enDocLPInterna || m_IndTipodoc == dal::enDocLPCLPassivo) &&
        !automation::Trim(RTrimN(field(LinkedWarehouse))).empty()) {
      row.LinkedWarehouseCode = CStr(field(LinkedWarehouse));
      std::string location =
          com::deref(m_DAL).GetLocationWMS(CLng(field(Company)), CStr(field(Numreg)), field(RowNumber));
      if (!automation::Trim(location).empty()) row.WmsLocation = std::move(location);
    }
    row.WarehouseCode = RTrimN(field(Warehouse));
    setProjectFields(row, f_rstDocCorpo);
    return true;
  } catch (...) {
    logRunTimeError("AddRowMasterBody");
    return false;
  }
}

int32_t CLSWM_PLUGINREGDOC::phaseCodeOf(const ado::RecordsetPtr& f_rstDocCorpo, ado::RecordsetPtr& f_rstDetails) {
  if (m_IndTipodoc != dal::endDocForCLav) return -1;
  return PhaseCodeGet(CLng(m_bodyFields.read(*f_rstDocCorpo, BodyField::RowNumber)), f_rstDetails);
}

bool CLSWM_PLUGINREGDOC::addLotRecords(external::ProcessBodyList& list, ado::RecordsetPtr& f_rstDocCorpo,
                                       const LotsByRow::Row& lots, ado::RecordsetPtr& f_rstDetails) {
  auto& body = *f_rstDocCorpo;
  // The remaining quantities are Variants: a Null first quantity stays Null.
  Variant remaining1 = m_bodyFields.read(body, BodyField::Quantity1);
  Variant remaining2 = CDecN(m_bodyFields.read(body, BodyField::Quantity2));
  Variant lastLot(int32_t{1});
  // The body row's own fields are the same in each of its records: read
  // once (a lookup that fails fails the first), copied for the others.
  std::optional<external::ProcessBodyValues> master;
  auto newRecord = [&]() -> std::shared_ptr<ProcessBodyRow> {
    if (master) return std::make_shared<ProcessBodyRow>(*master);
    auto row = std::make_shared<ProcessBodyRow>();
    if (!AddRowMasterBody(row, f_rstDocCorpo)) return nullptr;
    master = *row;
    return row;
  };
  for (const LotRecord& lot : lots) {
    auto row = newRecord();
    if (!row) return false;
    if (lot.error) std::rethrow_exception(lot.error);
    row->LotProgressive = CLng(lot.progressive);
    lastLot = lot.progressive;
    if (!lot.lotCode.empty()) row->LotCode = lot.lotCode;
    if (!lot.serialNumber.empty()) {
      if (CreaAnagraficaSerialNumberWMS(lot.serialNumber, RTrimN(m_bodyFields.read(body, BodyField::ItemCode)),
                                        RTrimN(m_bodyFields.read(body, BodyField::Option)), lot.lotCode))
        row->SerialNumber = lot.serialNumber;
    }
    row->Quantity1 = CSng(lot.quantity1);
    row->Quantity2 = CSng(lot.quantity2);
    remaining1 = automation::sub(remaining1, lot.quantity1);
    remaining2 = automation::sub(remaining2, lot.quantity2);
    row->PhaseCode = phaseCodeOf(f_rstDocCorpo, f_rstDetails);
    list.Add(std::move(row));
  }

  const auto zero = automation::typed(Variant(int32_t{0}));
  if (truth(automation::ne(remaining1, zero)) || truth(automation::ne(remaining2, zero))) {
    // A remainder that cannot be filled ends the transmission, as any other
    // record does, rather than dropping its quantity.
    auto row = newRecord();
    if (!row) return false;
    row->LotProgressive = CLng(automation::add(lastLot, Variant(int32_t{1})));
    row->Quantity1 = CSng(remaining1);
    row->Quantity2 = CSng(remaining2);
    row->PhaseCode = phaseCodeOf(f_rstDocCorpo, f_rstDetails);
    list.Add(std::move(row));
  }
  return true;
}

bool CLSWM_PLUGINREGDOC::sendBodyRows(external::WmsClient& client, ado::RecordsetPtr& f_rstDocCorpo, bool f_UseLots,
                                      ado::RecordsetPtr& f_rstLots, ado::RecordsetPtr& f_rstDetails) {
  auto& body = com::deref(f_rstDocCorpo);
  if (body.bof() && body.eof()) return true;  // nothing to send; straight to the confirm
  std::optional<LotsByRow> lotsByRow;
  if (f_UseLots) lotsByRow.emplace(com::deref(f_rstLots));
  // Only a subcontracting row's phase code reads the details.
  const bool phaseCodes = f_rstDetails && m_IndTipodoc == dal::endDocForCLav;
  for (body.moveFirst(); !body.eof(); body.moveNext()) {
    const Variant rowNumber = m_bodyFields.read(body, BodyField::RowNumber);
    if (phaseCodes) filterToRow(*f_rstDetails, "DO46_PROGRIGA", rowNumber);
    const std::optional<LotsByRow::Row> lots = lotsByRow ? std::optional(lotsByRow->of(rowNumber)) : std::nullopt;

    auto list = std::make_shared<external::ProcessBodyList>();
    if (lots && !lots->empty()) {
      list->rows.reserve(lots->size() + 1);  // its lots and a remainder
      if (!addLotRecords(*list, f_rstDocCorpo, *lots, f_rstDetails)) return false;
    } else {
      auto row = std::make_shared<ProcessBodyRow>();
      if (!AddRowMasterBody(row, f_rstDocCorpo)) return false;
      row->Quantity1 = CSng(m_bodyFields.read(body, BodyField::Quantity1));
      row->Quantity2 = CSng(CDecN(m_bodyFields.read(body, BodyField::Quantity2)));
      row->PhaseCode = phaseCodeOf(f_rstDocCorpo, f_rstDetails);
      list->Add(std::move(row));
    }

    client.InsertProcessBody(*list);
    // Every row's answer is checked: a refused row must not let the process
    // be confirmed with rows missing.
    if (client.ErrorCode() != 0) {
      logWmsFailure("TrasmissioneProcesso", "InsertProcessBody", "KORA_WMSWS InsertProcessBody failed (", client);
      return false;
    }
  }
  return true;
}

}  // namespace kora::plugin
