// The lots grouped once per transmission give each body row the records a
// filter on its row number gives, in the same order, whatever the lots'
// order, sort and row-number values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ado/recordset.h"
#include "automation/conversions.h"
#include "automation/decimal.h"
#include "plugin/transmission/lots_by_row.h"
#include "support/error_of.h"

namespace kora::test {
namespace {

using automation::Date;
using automation::Decimal;
using automation::VarType;
using automation::Variant;
using plugin::LotsByRow;

// Parses with '.' as the decimal separator and dereferences the result, so the text must parse.
Variant dec(const char* text) { return Variant(*Decimal::parse(text, '.')); }

/// Lots with the given row numbers, each with a distinct progressive (its
/// position, counted from 1) so that the records can be told apart.
ado::RecordsetPtr lotsOf(const std::vector<Variant>& rowNumbers, const char* sort = "") {
  // DO52_PROGRIGA is declared Empty so that it can hold row numbers of any kind: integers,
  // doubles, text, dates. Each lot code carries two trailing blanks to test trimming, with QTA1
  // set to 1.5 and QTA2 Null.
  auto rs = std::make_shared<ado::Recordset>();
  rs->appendField("DO52_PROGRIGA", VarType::Empty);
  rs->appendField("DO52_PROG", VarType::Long);
  rs->appendField("DO52_CODLOTTO_MG4G", VarType::String);
  rs->appendField("DO52_SERNUM", VarType::String);
  rs->appendField("DO52_QTA1", VarType::Decimal);
  rs->appendField("DO52_QTA2", VarType::Decimal);
  rs->open();
  int32_t prog = 0;
  for (const auto& row : rowNumbers) {
    ++prog;
    rs->addRow({row, prog, "L" + std::to_string(prog) + "  ", Variant::null(), dec("1.5"), Variant::null()});
  }
  // A sort is applied only when given, and the grouping must follow the order it produces.
  if (*sort) rs->setSort(sort);
  return rs;
}

/// The progressives a filter on the row number shows, in its order.
std::vector<int32_t> filtered(ado::Recordset& lots, const Variant& rowNumber) {
  // The filter is set on a clone, so the recordset handed to LotsByRow carries no filter.
  auto copy = lots.clone();
  copy->setFilter("DO52_PROGRIGA = " + plugin::rowKey(rowNumber));
  std::vector<int32_t> progs;
  for (; !copy->eof(); copy->moveNext()) progs.push_back(copy->value("DO52_PROG").lng());
  return progs;
}

std::vector<int32_t> grouped(const LotsByRow& byRow, const Variant& rowNumber) {
  std::vector<int32_t> progs;
  // Progressives come back as Variants and are converted with CLng for comparison.
  for (const auto& lot : byRow.of(rowNumber)) progs.push_back(automation::CLng(lot.progressive));
  return progs;
}

// For every case and every body row number, the grouped lots must match the filter result record
// for record and in order. For rows {2,1,3,1,2} the progressives are 1 to 5, so row 1 gets 2 and
// 4.
TEST(LotsByRow, EachRowGetsWhatAFilterOnItsNumberShows) {
  struct Case {
    const char* name;
    std::vector<Variant> lotRows;
    const char* sort;
  };
  const Case cases[] = {
      {"rows interleaved", {int32_t{2}, int32_t{1}, int32_t{3}, int32_t{1}, int32_t{2}}, ""},
      {"sorted by progressive, descending", {int32_t{1}, int32_t{2}, int32_t{1}, int32_t{1}}, "DO52_PROG DESC"},
      {"numbers of every kind",
       {dec("2.00"), 2.0, int16_t{2}, std::string("2"), std::string(" 3 "), float{3}, dec("-1")},
       ""},
      {"records of no row",
       {Variant::null(), Variant(), std::string(""), std::string("  "), std::string("two"), true,
        Date::fromParts(2026, 1, 1), dec("2.5"), int32_t{2}},
       ""},
  };
  // The body rows also cover -1, 0 and 2.5, and 2 appears as Integer and as Double, so lookups are
  // compared for numbers that match several lots, one lot or none.
  const std::vector<Variant> bodyRows = {int32_t{1}, int32_t{2}, int32_t{3}, int32_t{-1}, int32_t{0}, dec("2.5"),
                                         int16_t{2}, 2.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lots = lotsOf(c.lotRows, c.sort);
    const LotsByRow byRow(*lots);
    for (const auto& rowNumber : bodyRows) {
      SCOPED_TRACE(automation::CStr(rowNumber));
      EXPECT_EQ(grouped(byRow, rowNumber), filtered(*lots, rowNumber));
    }
  }
}

TEST(LotsByRow, ValuesAreConvertedAsTheSendConvertsThem) {
  auto lots = lotsOf({int32_t{7}});
  const LotsByRow byRow(*lots);
  ASSERT_EQ(byRow.of(int32_t{7}).size(), 1u);
  // A single lot on row 7 is read through the same conversions the send uses.
  const auto& lot = *byRow.of(int32_t{7}).begin();
  EXPECT_EQ(lot.lotCode, "L1");  // trailing blanks gone
  EXPECT_EQ(lot.serialNumber, "");
  EXPECT_EQ(lot.quantity1.type(), VarType::Decimal);
  // A Null second quantity reads as a zero Decimal.
  EXPECT_EQ(lot.quantity2.decimal(), Decimal());  // Null reads as 0
  EXPECT_FALSE(lot.error);
}

TEST(LotsByRow, AValueThatCannotBeReadFailsOnlyItsOwnRecord) {
  auto bad = std::make_shared<ado::Recordset>();
  for (const char* name : {"DO52_PROGRIGA", "DO52_PROG", "DO52_CODLOTTO_MG4G", "DO52_SERNUM", "DO52_QTA1", "DO52_QTA2"})
    bad->appendField(name, VarType::Empty);
  bad->open();
  bad->addRow({int32_t{1}, int32_t{1}, "A", Variant::null(), dec("1"), dec("0")});
  bad->addRow({int32_t{2}, int32_t{2}, "B", Variant::null(), std::string("abc"), dec("0")});
  // Construction does not throw. The unreadable value is stored as the exception of its own
  // record, and the first record reads without error.
  const LotsByRow byRow(*bad);
  EXPECT_FALSE((*byRow.of(int32_t{1}).begin()).error);
  ASSERT_TRUE((*byRow.of(int32_t{2}).begin()).error);
  EXPECT_EQ(errorOf([&] { std::rethrow_exception((*byRow.of(int32_t{2}).begin()).error); }), automation::err::kTypeMismatch);
}

TEST(LotsByRow, AMissingColumnFailsTheRecordsNotTheReading) {
  auto lots = std::make_shared<ado::Recordset>();
  lots->appendField("DO52_PROGRIGA", VarType::Long);
  lots->appendField("DO52_PROG", VarType::Long);
  lots->open();
  lots->addRow({int32_t{1}, int32_t{1}});
  const LotsByRow byRow(*lots);
  ASSERT_EQ(byRow.of(int32_t{1}).size(), 1u);
  // Without the lot columns, the record still exists and carries kAdoItemNotFound as its error.
  EXPECT_EQ(errorOf([&] { std::rethrow_exception((*byRow.of(int32_t{1}).begin()).error); }), automation::err::kAdoItemNotFound);

  auto noRowNumber = std::make_shared<ado::Recordset>();
  noRowNumber->appendField("DO52_PROG", VarType::Long);
  noRowNumber->open();
  // A missing DO52_PROGRIGA column fails the construction itself, since records cannot be grouped
  // without it.
  EXPECT_EQ(errorOf([&] { LotsByRow{*noRowNumber}; }), automation::err::kAdoItemNotFound);
}

}  // namespace
}  // namespace kora::test
