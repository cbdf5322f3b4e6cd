/*
 * Hashes the rows of four queries with 64-bit FNV-1a into one string of 16 hex digits: the
 * document header, its rows by row number, its company's WMS document types, and its WMS
 * warehouses. The last three are ordered, and the header is one document's row, so the same data
 * always gives the same digest.
 */
#include "store/document_fingerprint.h"

#include <cstdio>

#include "automation/conversions.h"

namespace kora::cli {

using automation::Variant;

namespace {

// FNV-1a, 64 bits: a change detector, not a secret.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
    // The separator after each value makes "ab","c" and "a","bc" hash differently.
    h ^= 0x1F;  // a separator no value can fake by its own bytes' order
    h *= 0x100000001b3ull;
  }
};

void addRows(Digest& d, ado::Connection& connection, const std::string& query, const std::vector<Variant>& values) {
  auto rs = connection.execute(query, values, ado::adCmdText);
  for (; !rs->eof(); rs->moveNext()) {
    for (size_t i = 0; i < rs->fieldCount(); ++i) {
      const Variant v = rs->value(i);
      // A NULL is hashed as its own marker, so it differs from an empty string.
      d.add(v.isNull() ? std::string("\x01null") : automation::CStr(v));
    }
    // A marker ends each row, so moving a value from one row to the next changes the digest.
    d.add("\x02row");
  }
}

}  // namespace

std::string documentFingerprint(ado::Connection& connection, int32_t company, int64_t numreg) {
  Digest d;
  const std::vector<Variant> doc{Variant(company), Variant(std::to_string(numreg))};
  addRows(d, connection, "SELECT * FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = ? AND DO11_NUMREG_CO99 = ?", doc);
  addRows(d, connection,
          "SELECT * FROM DO30_DOCCORPO WHERE DO30_DITTA_CG18 = ? AND DO30_NUMREG_CO99 = ? ORDER BY DO30_PROGRIGA", doc);
  addRows(d, connection,
          "SELECT WM02_CODDOCUM_MG36, WM02_INDINVIO, WM02_INDTIPODOC FROM WM02_LISTEWMS WHERE WM02_DITTA_CG18 = ? "
          "ORDER BY 1, 2, 3",
          {Variant(company)});
  addRows(d, connection, "SELECT WM01_CODDEP_MG58 FROM WM01_DEPOSITIWMS WHERE WM01_DITTA_CG18 = ? ORDER BY 1",
          {Variant(company)});
  char text[17];
  // Seventeen bytes hold 16 zero-padded hex digits and the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(d.h));
  return text;
}

}  // namespace kora::cli
