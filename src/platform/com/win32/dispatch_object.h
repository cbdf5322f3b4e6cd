#pragma once

#include "com/win32/platform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "com/object.h"
#include "com/win32/com_ptr.h"

namespace kora::com::win32 {

class DispatchObject;

/// An object of ours that stands for one reached through IDispatch (a typed
/// interface over it): handed back to the platform as that IDispatch.
class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual const std::shared_ptr<DispatchObject>& target() const = 0;
};

/// Makes the typed interface of one C++ type over an object reached by name.
using BridgeMaker = std::function<ObjectPtr(const std::shared_ptr<DispatchObject>&)>;

/// The bridges a library offers, by the C++ type they give (the host's
/// RegDoc, a Connection...); each layer adds its own once, before use.
class BridgeTable {
 public:
  static BridgeTable& instance();
  void add(const std::type_info& type, BridgeMaker maker);
  const BridgeMaker* find(const std::type_info& type) const;

 private:
  BridgeTable() = default;
  std::map<std::type_index, BridgeMaker> makers_;
};

/// An object of another library (or of the platform) reached late-bound
/// through its IDispatch: Get, Let/Set and calls by name, the by-reference
/// arguments written back, failures raised as run-time errors with the
/// callee's number and description. As a typed interface it is reached
/// through the bridges of BridgeTable.
class DispatchObject final : public Object {
 public:
  explicit DispatchObject(ComPtr<IDispatch> dispatch);
  ~DispatchObject() override;

  IDispatch* dispatch() const { return dispatch_.get(); }
  /// The IDispatch an object stands for (a DispatchObject or a bridge over
  /// one); nullptr for our own objects.
  static IDispatch* originalOf(Object& object);

  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;
  std::optional<Variant> defaultValue() override;
  ObjectPtr bridgedAs(const std::type_info& type) override;

 private:
  DISPID idOf(std::string_view member);
  Variant invoke(DISPID id, std::string_view member, WORD flags, std::span<Variant> args, bool assign = false);

  ComPtr<IDispatch> dispatch_;
  std::map<std::string, DISPID> ids_;
  // Bridges already made, not owned: they hold this object.
  std::map<std::type_index, std::weak_ptr<Object>> bridges_;
};

}  // namespace kora::com::win32
