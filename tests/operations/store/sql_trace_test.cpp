#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "console/exit_codes.h"
#include "store/sql_trace.h"

namespace kora::cli {
namespace {

using automation::Variant;
using Columns = std::vector<std::optional<std::string>>;

TEST(BoundColumns, NameTheColumnOfEachMark) {
  struct Case {
    const char* text;
    Columns columns;
  };
  const Case cases[] = {
      {"UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, wm00_wapassword=? WHERE WM00_DITTA_CG18 = ?",
       {"WM00_WABASEURL", "WM00_WAPASSWORD", "WM00_DITTA_CG18"}},
      {"INSERT INTO WM00_CONFIG (WM00_DITTA_CG18, WM00_WAPASSWORD) VALUES (?, ?)",
       {"WM00_DITTA_CG18", "WM00_WAPASSWORD"}},
      {"INSERT INTO T (A, B, C) VALUES (1, COALESCE(?, 'x'), ?)", {"B", "C"}},
      {"SELECT * FROM T C WHERE C.WM00_WAPASSWORD = ? AND K IN (?, ?)", {"WM00_WAPASSWORD", {}, {}}},
      // Marks inside quoted text, bracketed names and comments are not marks.
      {"SELECT '?', [a?] FROM T -- ?\r\nWHERE N = ? /* = ? */", {"N"}},
      {"SELECT 'it''s = ?' FROM T WHERE A = ?", {"A"}},
      {"SELECT 1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(boundColumns(c.text), c.columns);
  }
}

TEST(TraceLine, HasTextParamsAndOptionsInThatOrderAndNothingElse) {
  const std::string text = "SELECT X\r\nFROM T WITH (NOLOCK) WHERE A = ? AND B = ?";
  const Variant params[] = {Variant("a\"b"), Variant(int32_t{7})};
  const std::string line = traceLine(text, params, 1);
  EXPECT_EQ(line, R"({"text":"SELECT X\r\nFROM T WITH (NOLOCK) WHERE A = ? AND B = ?","params":["a\"b",7],"options":1})");
}

TEST(TraceLine, WritesEachKindOfValue) {
  const Variant params[] = {Variant::null(), Variant(true), Variant(int16_t{3}), Variant(2.5),
                            Variant(automation::Date::fromParts(2026, 12, 1))};
  auto json = nlohmann::json::parse(traceLine("SELECT ?, ?, ?, ?, ?", params, -1));
  EXPECT_EQ(json["params"], nlohmann::json::parse(R"([null,true,3,2.5,"2026-12-01"])"));
  EXPECT_EQ(json["options"], -1);
  EXPECT_EQ(nlohmann::json::parse(traceLine("SELECT 1", {}, 129))["params"], nlohmann::json::array());
}

TEST(TraceLine, NeverWritesAValueBoundToTheStoredPassword) {
  const Variant update[] = {Variant("http://wms"), Variant("0A1B2C"), Variant(int32_t{1})};
  const std::string a = traceLine("UPDATE WM00_CONFIG SET WM00_WABASEURL = ?, WM00_WAPASSWORD = ? WHERE WM00_DITTA_CG18 = ?",
                                  update, 129);
  EXPECT_EQ(nlohmann::json::parse(a)["params"], nlohmann::json::parse(R"(["http://wms","***",1])"));
  EXPECT_EQ(a.find("0A1B2C"), std::string::npos);
  const Variant insert[] = {Variant(int32_t{1}), Variant("secret")};
  const std::string b = traceLine("INSERT INTO WM00_CONFIG (WM00_DITTA_CG18, WM00_WAPASSWORD) VALUES (?, ?)", insert, 1);
  EXPECT_EQ(b.find("secret"), std::string::npos);
  EXPECT_NE(b.find("\"***\""), std::string::npos);
}

TEST(ExitCodes, TheWorstDocumentDecides) {
  struct Case {
    ExitCode a, b, worst;
  };
  const Case cases[] = {
      {ExitCode::Ok, ExitCode::Ok, ExitCode::Ok},
      {ExitCode::Ok, ExitCode::WmsFailed, ExitCode::WmsFailed},
      {ExitCode::WmsFailed, ExitCode::Ok, ExitCode::WmsFailed},
      {ExitCode::WmsFailed, ExitCode::Failed, ExitCode::Failed},
      {ExitCode::Failed, ExitCode::WmsFailed, ExitCode::Failed},
      {ExitCode::Failed, ExitCode::Ok, ExitCode::Failed},
  };
  for (const auto& c : cases) EXPECT_EQ(worst(c.a, c.b), c.worst) << static_cast<int>(c.a) << " " << static_cast<int>(c.b);
}

}  // namespace
}  // namespace kora::cli
