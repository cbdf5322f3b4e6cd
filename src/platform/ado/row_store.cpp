#include "ado/row_store.h"

#include "ado/errors.h"

namespace kora::ado::detail {

std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

namespace {

constexpr size_t kLinearSearchLimit = 8;

bool sameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void FieldList::append(FieldInfo info) {
  first_.push_back(!findHashed(info.name));
  fields_.push_back(std::move(info));
  if (fields_.size() < kLinearSearchLimit) return;
  // The first of two same-named columns wins, as the linear search does.
  if (byName_.empty()) {
    for (size_t i = 0; i + 1 < fields_.size(); ++i) byName_.emplace(lowerName(fields_[i].name), i);
  }
  byName_.emplace(lowerName(fields_.back().name), fields_.size() - 1);
}

std::optional<size_t> FieldList::find(std::string_view name) const {
  const auto address = reinterpret_cast<std::uintptr_t>(name.data());
  // Literals sit a few bytes apart: a multiplicative hash spreads them.
  auto& slot = memo_[((address + name.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits)];
  const uint32_t held = slot.load(std::memory_order_relaxed);
  if (held != 0 && held <= fields_.size() && first_[held - 1] && fields_[held - 1].name == name) return held - 1;
  const auto found = findHashed(name);
  if (found) slot.store(static_cast<uint32_t>(*found + 1), std::memory_order_relaxed);
  return found;
}

std::optional<size_t> FieldList::findHashed(std::string_view name) const {
  if (fields_.size() < kLinearSearchLimit) {
    // Callers mostly spell a name as the column has it: a comparison of
    // bytes settles that, the case-blind one runs only when it fails.
    for (size_t i = 0; i < fields_.size(); ++i) {
      const std::string& field = fields_[i].name;
      if (field.size() == name.size() && (field == name || sameNameNoCase(field, name))) return i;
    }
    return std::nullopt;
  }
  // Lower-cased on the stack: a lookup allocates nothing.
  char lower[64];
  if (name.size() > sizeof lower) {
    auto it = byName_.find(lowerName(name));
    return it == byName_.end() ? std::nullopt : std::optional<size_t>(it->second);
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  auto it = byName_.find(std::string_view(lower, name.size()));
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

void RowStore::appendField(FieldInfo info) {
  // A list other stores or a kept statement share is copied before it changes.
  if (!fields_)
    fields_ = std::make_shared<FieldList>();
  else if (fields_.use_count() > 1)
    fields_ = std::make_shared<FieldList>(*fields_);
  fields_->append(std::move(info));
}

void RowStore::appendRow(std::vector<Variant>&& values) {
  if (values.size() != fieldCount())
    throw errors::invalidArgument("a row needs " + std::to_string(fieldCount()) + " values, " +
                                  std::to_string(values.size()) + " given");
  for (auto& v : values) cells_.push_back(std::move(v));
  ++rows_;
}

void RowStore::clearRows() {
  // A closed recordset may live on; its rows' memory goes now.
  std::vector<Variant>().swap(cells_);
  rows_ = 0;
  std::lock_guard lock(indexes_.mutex);
  indexes_.byField.clear();
}

std::shared_ptr<const RowStore::IntegerIndex> RowStore::integerIndex(size_t field) const {
  std::lock_guard lock(indexes_.mutex);
  auto& built = indexes_.byField[field];
  if (built.built && built.rows == rows_) return built.index;
  auto index = std::make_shared<IntegerIndex>();
  for (size_t r = 0; r < rows_; ++r) {
    const Variant& cell = row(r)[field];
    int64_t key = 0;
    switch (cell.type()) {
      case automation::VarType::Empty:
      case automation::VarType::Null: continue;
      case automation::VarType::Boolean: key = cell.boolean() ? -1 : 0; break;
      case automation::VarType::Integer: key = cell.integer(); break;
      case automation::VarType::Long: key = cell.lng(); break;
      default:
        built = {true, rows_, nullptr};
        return nullptr;
    }
    (*index)[key].push_back(static_cast<uint32_t>(r));
  }
  built = {true, rows_, index};
  return built.index;
}

}  // namespace kora::ado::detail
