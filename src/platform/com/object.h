#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>

#include "automation/error.h"
#include "automation/variant.h"

namespace kora::com {

using automation::Variant;

/// Base of every object that crosses the component boundary or is reached
/// late-bound. Members are reached by name (case-insensitive, as the
/// platform's late binding is); a member an object does not have raises 438.
/// Lifetime is counted by std::shared_ptr; Nothing is an empty pointer.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// Property Get.
  virtual Variant get(std::string_view member);
  /// Property Let / Set.
  virtual void put(std::string_view member, const Variant& value);
  /// Method call; `args` are passed by reference, so a method may write back.
  virtual Variant call(std::string_view member, std::span<Variant> args);
  /// The value the object stands for where a value is expected (its default
  /// member, as an ADO Field's Value); std::nullopt when it has none, and
  /// then conversions raise 13.
  virtual std::optional<Variant> defaultValue();

  /// The object as the typed interface `type`, for an object that stands
  /// for another one reached only by name (on Windows, one reached through
  /// the platform's IDispatch): nullptr when it cannot be. Objects of this
  /// process's own classes are reached by their C++ type instead.
  virtual std::shared_ptr<Object> bridgedAs(const std::type_info& type);

  /// Objects alive in this process, for DllCanUnloadNow.
  static long liveObjects();
};

using ObjectPtr = std::shared_ptr<Object>;

/// Case-insensitive comparison of member names (ASCII).
bool sameName(std::string_view a, std::string_view b);

/// Raises 91 when `p` is Nothing; returns it otherwise.
template <class T>
T& deref(const std::shared_ptr<T>& p) {
  if (!p) throw automation::Error::objectNotSet();
  return *p;
}

/// Late-bound helpers over possibly-Nothing objects (91 when Nothing).
Variant get(const ObjectPtr& obj, std::string_view member);
void put(const ObjectPtr& obj, std::string_view member, const Variant& value);
Variant call(const ObjectPtr& obj, std::string_view member, std::span<Variant> args = {});

/// The object held in a Variant (91 when Nothing, 13 when not an object).
ObjectPtr objectOf(const Variant& v);

/// The typed interface `T` of an object, its own or through a bridge
/// (Object::bridgedAs); nullptr for Nothing or an object without it.
template <class T>
std::shared_ptr<T> tryQuery(const ObjectPtr& obj) {
  if (!obj) return nullptr;
  if (auto typed = std::dynamic_pointer_cast<T>(obj)) return typed;
  return std::dynamic_pointer_cast<T>(obj->bridgedAs(typeid(T)));
}

/// The typed interface `T` of an object: 91 when Nothing, 438 when the
/// object does not implement it.
template <class T>
std::shared_ptr<T> query(const ObjectPtr& obj, std::string_view interfaceName) {
  if (!obj) throw automation::Error::objectNotSet();
  auto typed = tryQuery<T>(obj);
  if (!typed) throw automation::Error::memberNotSupported(interfaceName);
  return typed;
}

}  // namespace kora::com
