#include "wmsws/record_json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kora::wmsws {
namespace {

using nlohmann::json;

template <class T>
void put(json& j, const char* name, const external::Prop<T>& value) {
  if (value) j[name] = *value;
}

void put(json& j, const char* name, const external::Prop<automation::Date>& value) {
  if (value) j[name] = value->toIso();
}

// A Single goes out as the shortest decimal that reads back as the same
// float (3.1f as 3.1, not 3.0999999046325684).
// The shortest decimal text that reads back as `value`, in `buf`; a value
// that is not a finite number is refused.
std::string_view shortestText(const char* name, float value, char (&buf)[32]) {
  if (!std::isfinite(value)) throw std::invalid_argument(std::string(name) + " is not a finite number");
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return {buf, static_cast<size_t>(end - buf)};
}

// That text read as a double: what the JSON value holds.
double asDouble(std::string_view text) {
  double shortest = 0;
  std::from_chars(text.data(), text.data() + text.size(), shortest);
  return shortest;
}

double shortestOf(const char* name, float value) {
  char buf[32];
  return asDouble(shortestText(name, value, buf));
}

void put(json& j, const char* name, const external::Prop<float>& value) {
  if (value) j[name] = shortestOf(name, *value);
}



/// Writes the members of one object in the order given, which must be the
/// order of their names (as a JSON object's dump lists them).
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }

  void put(std::string_view name, const external::Prop<std::string>& value) {
    if (!value) return;
    key(name);
    // Text that needs no escape and no check of its encoding goes as it is;
    // anything else the JSON library writes (and refuses) as it always has.
    for (const unsigned char c : *value) {
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
        out_ += json(*value).dump();
        return;
      }
    }
    out_ += '"';
    out_ += *value;
    out_ += '"';
  }
  void put(std::string_view name, const external::Prop<int32_t>& value) {
    if (!value) return;
    key(name);
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *value);
    out_.append(buf, end);
  }
  void put(std::string_view name, const external::Prop<float>& value) {
    if (!value) return;
    char buf[32];
    const std::string_view text = shortestText(name.data(), *value, buf);
    key(name);
    // The float's shortest text is the double's too. In plain notation the
    // library writes it as it is, with ".0" after a whole number; anything
    // in exponent notation it writes its own way.
    if (text.find('e') != std::string_view::npos || std::fabs(*value) >= 1e15f) {
      out_ += json(asDouble(text)).dump();
      return;
    }
    out_ += text;
    if (text.find('.') == std::string_view::npos) out_ += ".0";
  }

 private:
  void key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace

void appendJson(const external::ProcessBodyRow& r, std::string& out) {
  ObjectWriter w(out);
  // By name, as the JSON library orders an object's members.
  w.put("CompanyCode", r.CompanyCode);
  w.put("ItemCode", r.ItemCode);
  w.put("ItemOption", r.ItemOption);
  w.put("JobOrderCode", r.JobOrderCode);
  w.put("LinkedWarehouseCode", r.LinkedWarehouseCode);
  w.put("LotCode", r.LotCode);
  w.put("LotProgressive", r.LotProgressive);
  w.put("MasterKey", r.MasterKey);
  w.put("PhaseCode", r.PhaseCode);
  w.put("ProjectCode", r.ProjectCode);
  w.put("Quantity1", r.Quantity1);
  w.put("Quantity2", r.Quantity2);
  w.put("ReferenceNode", r.ReferenceNode);
  w.put("RowNumber", r.RowNumber);
  w.put("SerialNumber", r.SerialNumber);
  w.put("SubJobOrderCode", r.SubJobOrderCode);
  w.put("SubProjectCode", r.SubProjectCode);
  w.put("UnitOfMeasure1", r.UnitOfMeasure1);
  w.put("UnitOfMeasure2", r.UnitOfMeasure2);
  w.put("WarehouseCode", r.WarehouseCode);
  w.put("WmsLocation", r.WmsLocation);
}

json toJson(const external::ProcessHeader& h) {
  json j = json::object();
  put(j, "CompanyCode", h.CompanyCode);
  put(j, "CustSuppType", h.CustSuppType);
  put(j, "CustSuppCode", h.CustSuppCode);
  put(j, "MasterKey", h.MasterKey);
  put(j, "ProcessCode", h.ProcessCode);
  put(j, "DocumentDate", h.DocumentDate);
  put(j, "DeliveryDate", h.DeliveryDate);
  put(j, "DocumentReference", h.DocumentReference);
  put(j, "Notes", h.Notes);
  put(j, "HeaderFlag", h.HeaderFlag);
  return j;
}

json toJson(const external::ProcessBodyRow& r) {
  json j = json::object();
  put(j, "CompanyCode", r.CompanyCode);
  put(j, "ItemCode", r.ItemCode);
  put(j, "ItemOption", r.ItemOption);
  put(j, "MasterKey", r.MasterKey);
  put(j, "Quantity1", r.Quantity1);
  put(j, "Quantity2", r.Quantity2);
  put(j, "RowNumber", r.RowNumber);
  put(j, "UnitOfMeasure1", r.UnitOfMeasure1);
  put(j, "UnitOfMeasure2", r.UnitOfMeasure2);
  put(j, "WarehouseCode", r.WarehouseCode);
  put(j, "LotCode", r.LotCode);
  put(j, "LotProgressive", r.LotProgressive);
  put(j, "SerialNumber", r.SerialNumber);
  put(j, "ProjectCode", r.ProjectCode);
  put(j, "SubProjectCode", r.SubProjectCode);
  put(j, "ReferenceNode", r.ReferenceNode);
  put(j, "JobOrderCode", r.JobOrderCode);
  put(j, "SubJobOrderCode", r.SubJobOrderCode);
  put(j, "LinkedWarehouseCode", r.LinkedWarehouseCode);
  put(j, "WmsLocation", r.WmsLocation);
  put(j, "PhaseCode", r.PhaseCode);
  return j;
}

json toJson(const external::SerialNumberRecord& s) {
  json j = json::object();
  put(j, "CompanyCode", s.CompanyCode);
  put(j, "RecordKind", s.RecordKind);
  put(j, "SerialNumber", s.SerialNumber);
  put(j, "ItemCode", s.ItemCode);
  put(j, "ItemOption", s.ItemOption);
  put(j, "LotCode", s.LotCode);
  return j;
}

}  // namespace kora::wmsws
