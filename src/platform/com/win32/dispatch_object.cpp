/*
 * Wraps an IDispatch from elsewhere as an Object. Member names resolve once to DISPIDs through
 * GetIDsOfNames and are cached case-insensitively. get, put, call and defaultValue all go through
 * invoke, which builds the DISPPARAMS, calls IDispatch::Invoke and turns failures into automation
 * errors through errorOf. Arguments are written back into the caller's span after a call. Typed
 * views over the same object come from the makers in the process-wide BridgeTable and are cached
 * per C++ type as weak references, so a live bridge is reused and an expired one is made again.
 */
#include "com/win32/dispatch_object.h"

#include <cctype>
#include <vector>

#include "com/win32/errors.h"
#include "com/win32/text.h"
#include "com/win32/variants.h"

namespace kora::com::win32 {

namespace {

// Lower-cases byte by byte so that "Name" and "NAME" share one cache entry; the cast to unsigned
// char keeps std::tolower defined for bytes above 127.
std::string key(std::string_view name) {
  std::string k(name);
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// The VARIANTs of one call, cleared whatever happens.
struct CallArguments {
  // Each VARIANT starts as VT_EMPTY, so the destructor's VariantClear is valid even for slots
  // never filled, for instance when toVariant throws partway.
  explicit CallArguments(size_t n) : values(n) {
    for (VARIANT& v : values) ::VariantInit(&v);
  }
  ~CallArguments() {
    for (VARIANT& v : values) ::VariantClear(&v);
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;
  std::vector<VARIANT> values;
};

// Owns the BSTRs the callee may put into the EXCEPINFO; it is zero-initialised so the frees in the
// destructor get null pointers when nothing was filled.
struct ExceptionInfo {
  EXCEPINFO info{};
  ~ExceptionInfo() {
    ::SysFreeString(info.bstrSource);
    ::SysFreeString(info.bstrDescription);
    ::SysFreeString(info.bstrHelpFile);
  }
};

}  // namespace

BridgeTable& BridgeTable::instance() {
  static BridgeTable table;
  return table;
}

void BridgeTable::add(const std::type_info& type, BridgeMaker maker) { makers_[type] = std::move(maker); }

// nullptr when no layer has added a maker for this type.
const BridgeMaker* BridgeTable::find(const std::type_info& type) const {
  auto it = makers_.find(type);
  return it == makers_.end() ? nullptr : &it->second;
}

DispatchObject::DispatchObject(ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}
DispatchObject::~DispatchObject() = default;

// A bridge yields the IDispatch of the DispatchObject it wraps, so a typed view handed back to the
// platform gives out the same underlying object.
IDispatch* DispatchObject::originalOf(Object& object) {
  if (auto* direct = dynamic_cast<DispatchObject*>(&object)) return direct->dispatch();
  if (auto* bridge = dynamic_cast<Bridge*>(&object)) return bridge->target()->dispatch();
  return nullptr;
}

// Only successful lookups are cached; a name the callee refuses goes to GetIDsOfNames again on
// every use and throws the mapped error (438 for an unknown name).
DISPID DispatchObject::idOf(std::string_view member) {
  const std::string k = key(member);
  if (auto it = ids_.find(k); it != ids_.end()) return it->second;
  std::wstring wide = toWide(member);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw errorOf(hr, nullptr, member);
  ids_.emplace(k, id);
  return id;
}

Variant DispatchObject::invoke(DISPID id, std::string_view member, WORD flags, std::span<Variant> args, bool assign) {
  // Every argument goes by reference (VT_BYREF | VT_VARIANT), so that the
  // callee may write back the ones it declares by reference.
  CallArguments values(args.size());
  // references holds only shallow copies of, or pointers into, values, so it is never cleared;
  // values alone owns what toVariant allocated.
  std::vector<VARIANT> references(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // With three arguments, args[0] goes to slot 2 and args[2] to slot 0, the reverse order
    // DISPPARAMS expects.
    const size_t position = args.size() - 1 - i;  // last first
    toVariant(args[i], &values.values[position]);
    if (args[i].isMissing()) {
      // A left-out argument goes as the platform passes one: by value.
      references[position] = values.values[position];
      continue;
    }
    ::VariantInit(&references[position]);
    references[position].vt = VT_BYREF | VT_VARIANT;
    references[position].pvarVal = &values.values[position];
  }
  DISPID named = DISPID_PROPERTYPUT;
  // For an assignment the single named argument DISPID_PROPERTYPUT marks rgvarg[0] as the value
  // being assigned.
  DISPPARAMS params{references.data(), assign ? &named : nullptr, static_cast<UINT>(args.size()), assign ? 1u : 0u};
  if (assign) {
    // An assigned value goes by value, as the platform passes it.
    references[0] = values.values[0];
  }
  VARIANT result;
  ::VariantInit(&result);
  ExceptionInfo exception;
  UINT argError = 0;
  const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception.info,
                                       &argError);
  if (FAILED(hr)) throw errorOf(hr, &exception.info, member);
  // From here on the result is cleared on every path, including when a fromVariant below throws.
  struct Clear {
    VARIANT* v;
    ~Clear() { ::VariantClear(v); }
  } clear{&result};
  // After an assignment nothing is written back, since the one argument is the assigned value and
  // went by value.
  if (!assign) {
    for (size_t i = 0; i < args.size(); ++i) args[i] = fromVariant(values.values[args.size() - 1 - i]);
  }
  return fromVariant(result);
}

Variant DispatchObject::get(std::string_view member) {
  // Both flags let the callee treat a bare name as either a property or a method without
  // arguments.
  return invoke(idOf(member), member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
}

void DispatchObject::put(std::string_view member, const Variant& value) {
  Variant args[] = {value};
  const DISPID id = idOf(member);
  if (!value.isObject()) {
    invoke(id, member, DISPATCH_PROPERTYPUT, args, true);
    return;
  }
  // Set for an object; a callee that has only Let for it takes that.
  try {
    invoke(id, member, DISPATCH_PROPERTYPUTREF, args, true);
  } catch (const automation::Error& e) {
    // Only a "not supported" answer falls back to Let; any other failure of the Set propagates
    // unchanged.
    if (e.number() != automation::err::kMemberNotSupported) throw;
    invoke(id, member, DISPATCH_PROPERTYPUT, args, true);
  }
}

Variant DispatchObject::call(std::string_view member, std::span<Variant> args) {
  return invoke(idOf(member), member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

std::optional<Variant> DispatchObject::defaultValue() {
  try {
    return invoke(DISPID_VALUE, "(default member)", DISPATCH_PROPERTYGET, {});
  } catch (const automation::Error& e) {
    // An object without a default member reports this as no value rather than as an error; other
    // failures still throw.
    if (e.number() == automation::err::kMemberNotSupported) return std::nullopt;
    throw;
  }
}

ObjectPtr DispatchObject::bridgedAs(const std::type_info& type) {
  if (auto it = bridges_.find(type); it != bridges_.end()) {
    // An expired entry falls through and is overwritten below with a freshly made bridge.
    if (auto made = it->second.lock()) return made;
  }
  const BridgeMaker* maker = BridgeTable::instance().find(type);
  if (!maker) return nullptr;
  // shared_from_this requires this object to be owned by a shared_ptr already; the maker receives
  // that shared ownership.
  ObjectPtr made = (*maker)(std::static_pointer_cast<DispatchObject>(shared_from_this()));
  bridges_[type] = made;
  return made;
}

}  // namespace kora::com::win32
