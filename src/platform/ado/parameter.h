#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "com/object.h"

namespace kora::ado {

using automation::Variant;

/// The platform's data types of a Parameter (DataTypeEnum), those a bound
/// value takes.
enum DataType : int32_t {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adDecimal = 14,
  adNumeric = 131,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adVarWChar = 202,
};
/// The one direction a bound value has (ParameterDirectionEnum).
inline constexpr int32_t adParamInput = 1;

/// How a statement's value is described to a Command: the type the value's
/// own type maps to, the Size a text needs (its length in UTF-16 units, at
/// least 1), the precision and scale of a Decimal, and the value itself
/// (Null for Empty, Null and a left-out value). 3001 for an object.
struct ParameterShape {
  int32_t type = adVarWChar;
  int32_t size = 0;
  uint8_t precision = 0;
  uint8_t numericScale = 0;
  Variant value;
};
ParameterShape shapeOf(const Variant& value);

/// Length of UTF-8 text in UTF-16 units, the platform's characters.
size_t utf16Length(std::string_view text);

/// One input value of a Command: its name, type, direction, size, precision,
/// scale and value, as CreateParameter made it or later set.
class Parameter final : public com::Object {
 public:
  std::string name;
  int32_t type = adEmpty;
  int32_t direction = adParamInput;
  int32_t size = 0;
  uint8_t precision = 0;
  uint8_t numericScale = 0;
  Variant value;

  /// The value converted to the parameter's type, as the statement gets it:
  /// Null (or Empty) stays Null; a text longer than Size, a direction other
  /// than input or a type not listed in DataType raise 3001 rather than
  /// bind something else.
  Variant boundValue() const;

  // Late-bound surface: Name, Type, Direction, Size, Precision,
  // NumericScale, Value.
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;
  std::optional<Variant> defaultValue() override { return value; }
};

using ParameterPtr = std::shared_ptr<Parameter>;

/// A Command's Parameters collection: Append, Count, Item.
class Parameters final : public com::Object {
 public:
  /// Adds a parameter; 3708 for a text type without a Size, as the
  /// platform refuses it.
  void append(ParameterPtr parameter);
  const std::vector<ParameterPtr>& items() const { return items_; }
  /// By position (from 0) or by name; 3265 when there is none.
  ParameterPtr item(const Variant& key) const;

  Variant get(std::string_view member) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 private:
  std::vector<ParameterPtr> items_;
};

}  // namespace kora::ado
