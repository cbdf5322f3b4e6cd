/*
 * Document queries for the send commands, over the headers (DO11_DOCTESTATA), the rows
 * (DO30_DOCCORPO), the orders and the WMS setting tables. readDocuments turns any result whose
 * first column is the registration number and whose second is the document code into DocumentRef
 * values, so each listing query selects those two columns in that order.
 */
#include "store/documents.h"

#include "automation/conversions.h"
#include "automation/value_helpers.h"
#include "store/order_states.h"

namespace kora::cli {

using automation::Variant;

namespace {

std::vector<DocumentRef> readDocuments(const ado::RecordsetPtr& rs) {
  std::vector<DocumentRef> docs;
  for (; !rs->eof(); rs->moveNext()) {
    DocumentRef d;
    // The number passes through a decimal and its text to std::stoll, so it is read as 64 bits.
    d.numreg = std::stoll(automation::CStr(automation::CDecN(rs->value(size_t{0}))));
    d.documentCode = automation::RTrimN(rs->value(size_t{1}));
    docs.push_back(std::move(d));
  }
  return docs;
}

}  // namespace

std::optional<DocumentRef> findDocument(ado::Connection& connection, int32_t company, int64_t numreg) {
  auto rs = connection.execute(
      "SELECT DO11_NUMREG_CO99, DO11_DOCUM_MG36 FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = ? AND DO11_NUMREG_CO99 = ?",
      {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  auto docs = readDocuments(rs);
  if (docs.empty()) return std::nullopt;
  // Only the first row is returned.
  return docs.front();
}

std::vector<DocumentRef> pendingDocuments(ado::Connection& connection, int32_t company) {
  // A document with any picking order, whatever its state, is left out, so a failed or voided one
  // never shows here again; the list is ordered by registration number.
  auto rs = connection.execute(
      "SELECT D.DO11_NUMREG_CO99, D.DO11_DOCUM_MG36 FROM DO11_DOCTESTATA D "
      "WHERE D.DO11_DITTA_CG18 = ? "
      "AND EXISTS (SELECT 1 FROM WM02_LISTEWMS L WHERE L.WM02_DITTA_CG18 = D.DO11_DITTA_CG18 "
      "AND L.WM02_CODDOCUM_MG36 = D.DO11_DOCUM_MG36 AND L.WM02_INDINVIO = 0) "
      "AND NOT EXISTS (SELECT 1 FROM WM10_ORDPREL O WHERE O.WM10_DITTA_CG18 = D.DO11_DITTA_CG18 "
      "AND O.WM10_NUMREG_CO99 = D.DO11_NUMREG_CO99) "
      "ORDER BY D.DO11_NUMREG_CO99",
      {Variant(company)}, ado::adCmdText);
  return readDocuments(rs);
}

std::vector<DocumentRef> failedDocuments(ado::Connection& connection, int32_t company,
                                         const std::optional<std::string>& since) {
  // The join covers all of a document's orders, but the MAX(WM10_ID) condition keeps only the
  // latest, so each document appears at most once.
  std::string text =
      "SELECT D.DO11_NUMREG_CO99, D.DO11_DOCUM_MG36 FROM DO11_DOCTESTATA D "
      "JOIN WM10_ORDPREL O ON O.WM10_DITTA_CG18 = D.DO11_DITTA_CG18 AND O.WM10_NUMREG_CO99 = D.DO11_NUMREG_CO99 "
      "WHERE D.DO11_DITTA_CG18 = ? AND O.WM10_INDSTATO = " + sqlState(dal::PickingOrderState::Failed) + " "
      "AND O.WM10_ID = (SELECT MAX(L.WM10_ID) FROM WM10_ORDPREL L WHERE L.WM10_DITTA_CG18 = O.WM10_DITTA_CG18 "
      "AND L.WM10_NUMREG_CO99 = O.WM10_NUMREG_CO99)";
  std::vector<Variant> values{Variant(company)};
  if (since) {
    // The date is bound as given and compared with DO11_DATADOC inclusively.
    text += " AND D.DO11_DATADOC >= ?";
    values.emplace_back(*since);
  }
  text += " ORDER BY D.DO11_NUMREG_CO99";
  return readDocuments(connection.execute(text, values, ado::adCmdText));
}

std::vector<std::string> warehousesOutsideWms(ado::Connection& connection, int32_t company, int64_t numreg) {
  // A row's warehouse is the header's when the row's own is NULL or empty, and the same CASE
  // decides the WMS lookup. With a header in A, rows in '' and B, and only A in the WMS, the
  // result is ["B"], each warehouse once thanks to DISTINCT.
  auto rs = connection.execute(
      "SELECT DISTINCT CASE WHEN R.DO30_CODDEP_MG58 IS NULL OR R.DO30_CODDEP_MG58 = '' THEN H.DO11_CODDEP "
      "ELSE R.DO30_CODDEP_MG58 END AS WAREHOUSE "
      "FROM DO30_DOCCORPO R JOIN DO11_DOCTESTATA H ON H.DO11_DITTA_CG18 = R.DO30_DITTA_CG18 "
      "AND H.DO11_NUMREG_CO99 = R.DO30_NUMREG_CO99 "
      "WHERE R.DO30_DITTA_CG18 = ? AND R.DO30_NUMREG_CO99 = ? "
      "AND NOT EXISTS (SELECT 1 FROM WM01_DEPOSITIWMS W WHERE W.WM01_DITTA_CG18 = R.DO30_DITTA_CG18 "
      "AND W.WM01_CODDEP_MG58 = CASE WHEN R.DO30_CODDEP_MG58 IS NULL OR R.DO30_CODDEP_MG58 = '' "
      "THEN H.DO11_CODDEP ELSE R.DO30_CODDEP_MG58 END) "
      "ORDER BY 1",
      {Variant(company), Variant(std::to_string(numreg))}, ado::adCmdText);
  std::vector<std::string> out;
  for (; !rs->eof(); rs->moveNext()) out.push_back(automation::RTrimN(rs->value(size_t{0})));
  return out;
}

bool hasWmsSettings(ado::Connection& connection, int32_t company) {
  auto rs = connection.execute("SELECT COUNT(*) FROM WM00_CONFIG WHERE WM00_DITTA_CG18 = ?", {Variant(company)},
                               ado::adCmdText);
  // Any number of settings rows above zero counts as configured.
  return automation::CLng(rs->value(size_t{0})) > 0;
}

std::vector<int32_t> configuredCompanies(ado::Connection& connection) {
  auto rs = connection.execute("SELECT WM00_DITTA_CG18 FROM WM00_CONFIG ORDER BY WM00_DITTA_CG18", ado::adCmdText);
  std::vector<int32_t> out;
  for (; !rs->eof(); rs->moveNext()) out.push_back(automation::CLng(rs->value(size_t{0})));
  return out;
}

}  // namespace kora::cli
