#include "com/object.h"

#include <atomic>

#include "automation/conversions.h"

namespace kora::com {

namespace {
// Counted in the constructor and destructor of the base, so every object the
// library creates is seen whatever its class.
std::atomic<long>& liveCount() {
  static std::atomic<long> count{0};
  return count;
}

Variant defaultValueOf(const ObjectPtr& object) {
  auto value = object->defaultValue();
  if (!value) throw automation::Error::typeMismatch();
  return std::move(*value);
}

// Conversions reach an object's default value through the object layer;
// installed when this library is linked, which it is wherever objects exist.
const bool kDefaultValueInstalled = (automation::setObjectValueResolver(&defaultValueOf), true);

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

Object::Object() { liveCount().fetch_add(1, std::memory_order_relaxed); }
Object::~Object() { liveCount().fetch_sub(1, std::memory_order_relaxed); }

Variant Object::get(std::string_view member) { throw automation::Error::memberNotSupported(member); }

void Object::put(std::string_view member, const Variant&) { throw automation::Error::memberNotSupported(member); }

Variant Object::call(std::string_view member, std::span<Variant>) {
  throw automation::Error::memberNotSupported(member);
}

std::optional<Variant> Object::defaultValue() { return std::nullopt; }

std::shared_ptr<Object> Object::bridgedAs(const std::type_info&) { return nullptr; }

long Object::liveObjects() { return liveCount().load(std::memory_order_relaxed); }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Variant get(const ObjectPtr& obj, std::string_view member) { return deref(obj).get(member); }

void put(const ObjectPtr& obj, std::string_view member, const Variant& value) { deref(obj).put(member, value); }

Variant call(const ObjectPtr& obj, std::string_view member, std::span<Variant> args) {
  return deref(obj).call(member, args);
}

ObjectPtr objectOf(const Variant& v) {
  if (!v.isObject()) throw automation::Error::typeMismatch();
  if (!v.object()) throw automation::Error::objectNotSet();
  return v.object();
}

}  // namespace kora::com
