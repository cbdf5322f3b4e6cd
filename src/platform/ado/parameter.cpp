/*
 * Turns caller values into input parameters for a command and keeps them in a late-bound
 * collection. shapeOf derives a type, Size, precision and scale from a value's own type, while
 * Parameter holds the properties a caller sets by name, and boundValue converts its value to the
 * declared type at execution. Parameters keeps Parameter objects in append order and finds them by
 * 0-based position or by name. Text lengths are counted in UTF-16 units throughout, so a Size is
 * compared with the same count shapeOf reports.
 */
#include "ado/parameter.h"

#include <algorithm>

#include "ado/errors.h"
#include "automation/conversions.h"

namespace kora::ado {

using automation::VarType;
using com::sameName;

namespace {

constexpr int32_t kImproperlyDefined = 3708;

// Builds the error that append raises for an incomplete definition, with the given detail in
// parentheses after the fixed text.
automation::Error improperlyDefined(std::string_view detail) {
  return {kImproperlyDefined,
          "Parameter object is improperly defined. Inconsistent or incomplete information was provided. (" +
              std::string(detail) + ")"};
}

bool isText(int32_t type) { return type == adVarWChar || type == adVarChar; }

// Counts decimal digits by repeated division: 12345 gives 5, and 0 still counts as 1 digit.
uint8_t digitsOf(automation::Decimal::Magnitude magnitude) {
  uint8_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

// Converts through CLng first, so any numeric value or numeric text is taken, then rejects
// anything outside 0..255 before narrowing; without the check 300 would wrap to 44.
uint8_t byteOf(const Variant& value, std::string_view what) {
  const int32_t n = automation::CLng(value);
  if (n < 0 || n > 255) throw errors::invalidArgument(std::string(what) + " is a number from 0 to 255");
  return static_cast<uint8_t>(n);
}

}  // namespace

// Counts only lead bytes, skipping continuation bytes: a two- or three-byte sequence is one unit
// and a four-byte one is two, so "é" (2 bytes) counts 1 and a character past U+FFFF (4 bytes)
// counts 2.
size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // beyond the basic plane: a surrogate pair
  }
  return units;
}

ParameterShape shapeOf(const Variant& value) {
  ParameterShape shape;
  shape.value = value;
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing:
      // Empty, Null and a left-out value all become Null with the default text type and a Size of
      // 1.
      shape.size = 1;
      shape.value = Variant::null();
      return shape;
    case VarType::String:
      // Size is at least 1, so an empty string still makes a valid text parameter.
      shape.size = static_cast<int32_t>(std::max<size_t>(1, utf16Length(value.string())));
      return shape;
    case VarType::Boolean: shape.type = adBoolean; return shape;
    case VarType::Integer: shape.type = adSmallInt; return shape;
    case VarType::Long: shape.type = adInteger; return shape;
    // A Single widens to Double exactly.
    case VarType::Single:
      shape.type = adDouble;
      shape.value = Variant(static_cast<double>(value.single()));
      return shape;
    case VarType::Double: shape.type = adDouble; return shape;
    case VarType::Decimal: {
      const auto& d = value.decimal();
      shape.type = adDecimal;
      shape.numericScale = d.scale();
      // Precision covers both the digits and the scale: a magnitude of 5 at scale 2 has 1 digit
      // but needs precision 2.
      shape.precision = std::max(digitsOf(d.magnitude()), d.scale());
      return shape;
    }
    case VarType::Date: shape.type = adDBTimeStamp; return shape;
    case VarType::Object: break;
  }
  throw errors::invalidArgument("an object cannot be the value of a statement's parameter");
}

Variant Parameter::boundValue() const {
  if (direction != adParamInput) throw errors::invalidArgument("only input parameters are taken");
  // Null and Empty skip the type conversion, so a Null is bound whatever the declared type.
  if (value.isNull() || value.isEmpty()) return Variant::null();
  switch (type) {
    case adVarWChar:
    case adVarChar: {
      std::string text = automation::CStr(value);
      // Never cut short: a longer text would match or store something else.
      if (utf16Length(text) > static_cast<size_t>(std::max(size, 0)))
        throw errors::invalidArgument("a text of " + std::to_string(utf16Length(text)) +
                                      " characters for a parameter of Size " + std::to_string(size));
      return Variant(std::move(text));
    }
    case adSmallInt: return Variant(automation::CInt(value));
    case adInteger: return Variant(automation::CLng(value));
    case adSingle: return Variant(automation::CSng(value));
    case adDouble: return Variant(automation::CDbl(value));
    case adCurrency: return Variant(automation::CDec(value).rounded(4));
    case adDecimal:
    case adNumeric: return Variant(automation::CDec(value));
    case adDate:
    case adDBTimeStamp: return Variant(automation::CDate(value));
    case adBoolean: return Variant(automation::CBool(value));
    default: break;
  }
  throw errors::invalidArgument("parameter type " + std::to_string(type) + " is not taken");
}

Variant Parameter::get(std::string_view member) {
  if (sameName(member, "Name")) return Variant(name);
  if (sameName(member, "Type")) return Variant(type);
  if (sameName(member, "Direction")) return Variant(direction);
  if (sameName(member, "Size")) return Variant(size);
  if (sameName(member, "Precision")) return Variant(static_cast<int16_t>(precision));
  if (sameName(member, "NumericScale")) return Variant(static_cast<int16_t>(numericScale));
  if (sameName(member, "Value")) return value;
  return Object::get(member);
}

void Parameter::put(std::string_view member, const Variant& assigned) {
  if (sameName(member, "Name")) return void(name = automation::CStr(assigned));
  if (sameName(member, "Type")) return void(type = automation::CLng(assigned));
  if (sameName(member, "Direction")) return void(direction = automation::CLng(assigned));
  if (sameName(member, "Size")) {
    const int32_t n = automation::CLng(assigned);
    // A Size of 0 is accepted here; append is where a text parameter without a Size is refused.
    if (n < 0) throw errors::invalidArgument("Size is a number of characters or bytes, not negative");
    return void(size = n);
  }
  if (sameName(member, "Precision")) return void(precision = byteOf(assigned, "Precision"));
  if (sameName(member, "NumericScale")) return void(numericScale = byteOf(assigned, "NumericScale"));
  if (sameName(member, "Value")) {
    if (assigned.isObject()) throw automation::Error::typeMismatch();
    return void(value = assigned);
  }
  Object::put(member, assigned);
}

Variant Parameter::call(std::string_view member, std::span<Variant> args) {
  if (args.empty()) return get(member);
  return Object::call(member, args);
}

void Parameters::append(ParameterPtr parameter) {
  if (!parameter) throw automation::Error::objectNotSet();
  // The check runs only at append time, so a Type or Size changed afterwards is not checked again
  // here.
  if (isText(parameter->type) && parameter->size <= 0) throw improperlyDefined("a text parameter needs a Size");
  items_.push_back(std::move(parameter));
}

ParameterPtr Parameters::item(const Variant& key) const {
  if (key.type() == VarType::String) {
    // Names are compared through sameName; when names repeat, the first one appended wins.
    for (const auto& p : items_)
      if (sameName(p->name, key.string())) return p;
    throw errors::itemNotFound();
  }
  // A key that is neither text nor numeric, such as Null, finds nothing; a numeric key goes
  // through CLng before the range check.
  if (!key.isNumeric()) throw errors::itemNotFound();
  const int32_t index = automation::CLng(key);
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) throw errors::itemNotFound();
  return items_[static_cast<size_t>(index)];
}

Variant Parameters::get(std::string_view member) {
  if (sameName(member, "Count")) return Variant(static_cast<int32_t>(items_.size()));
  return Object::get(member);
}

Variant Parameters::call(std::string_view member, std::span<Variant> args) {
  if (sameName(member, "Append") && args.size() == 1) {
    // Only a Parameter object can be appended; any other argument is a type mismatch.
    auto parameter = std::dynamic_pointer_cast<Parameter>(com::objectOf(args[0]));
    if (!parameter) throw automation::Error::typeMismatch();
    append(std::move(parameter));
    return Variant();
  }
  if (sameName(member, "Item") && args.size() == 1) return Variant(com::ObjectPtr(item(args[0])));
  if (args.empty()) return get(member);
  return Object::call(member, args);
}

}  // namespace kora::ado
