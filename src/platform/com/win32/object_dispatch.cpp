#include "com/win32/object_dispatch.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "com/win32/errors.h"
#include "com/win32/text.h"
#include "com/win32/variants.h"

namespace kora::com::win32 {

namespace {

// Asked of an IDispatch to learn whether this library made it. Each library
// answers only for its own adapters: another library's objects are C++ of
// another build and are reached by name. Two libraries built from this same
// code (the component and the reference host's library, in one process)
// would share one constant identifier, so the last eight bytes are the
// address of this library's own copy of the function: each library asks,
// and answers, with its own.
// {5C1F0C3E-9D7A-4E8B-....}
IID ownAdapterId() {
  IID id = {0x5c1f0c3e, 0x9d7a, 0x4e8b, {0}};
  const auto address = reinterpret_cast<std::uintptr_t>(&ownAdapterId);
  static_assert(sizeof address <= sizeof id.Data4);
  std::memcpy(id.Data4, &address, sizeof address);
  return id;
}

// Names reached through no member table get ids from here on, clear of the
// ids the platform gives declared members (0x60030000 and up).
constexpr DISPID kFirstDynamicId = 0x10000;

constexpr int32_t kWrongArgumentCount = 450;

// The failure of a call as its HRESULT, with EXCEPINFO filled for a
// run-time error.
HRESULT failure(EXCEPINFO* exception, std::string_view source) noexcept {
  try {
    throw;
  } catch (const automation::Error& e) {
    if (e.number() == kWrongArgumentCount) return DISP_E_BADPARAMCOUNT;
    fillExcepInfo(exception, e, source);
    return DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    fillExcepInfo(exception, automation::Error(static_cast<int32_t>(E_FAIL), e.what()), source);
    return DISP_E_EXCEPTION;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

IDispatch* ObjectDispatch::create(ObjectPtr object, std::vector<const Interface*> describedBy) {
  return new ObjectDispatch(std::move(object), std::move(describedBy));
}

ObjectPtr ObjectDispatch::ownObjectOf(IDispatch* dispatch) {
  void* own = nullptr;
  if (!dispatch || FAILED(dispatch->QueryInterface(ownAdapterId(), &own)) || !own) return nullptr;
  auto* adapter = static_cast<ObjectDispatch*>(own);
  ObjectPtr object = adapter->object_;
  adapter->Release();
  return object;
}

ObjectDispatch::ObjectDispatch(ObjectPtr object, std::vector<const Interface*> describedBy)
    : object_(std::move(object)), describedBy_(std::move(describedBy)) {
  if (!describedBy_.empty()) {
    for (const Member& m : describedBy_.front()->members) names_.emplace(m.dispId, m.name);
  }
  nextId_ = kFirstDynamicId;
}

ObjectDispatch::~ObjectDispatch() = default;

HRESULT ObjectDispatch::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, ownAdapterId())) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ObjectDispatch::AddRef() { return ++references_; }

ULONG ObjectDispatch::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ObjectDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT ObjectDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

bool ObjectDispatch::idOf(const std::string& name, DISPID& id) {
  for (const auto& [known, knownName] : names_) {
    if (sameName(knownName, name)) {
      id = known;
      return true;
    }
  }
  if (!describedBy_.empty()) {
    bool declared = describedBy_.front()->findMember(name) != nullptr;
    for (size_t i = 1; i < describedBy_.size() && !declared; ++i) {
      const std::string& prefix = describedBy_[i]->name;
      declared = name.size() > prefix.size() + 1 && name[prefix.size()] == '_' &&
                 sameName(std::string_view(name).substr(0, prefix.size()), prefix) &&
                 describedBy_[i]->findMember(std::string_view(name).substr(prefix.size() + 1)) != nullptr;
    }
    if (!declared) return false;
  }
  id = nextId_++;
  names_.emplace(id, name);
  return true;
}

HRESULT ObjectDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  try {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      // Only the member's name is looked up; named arguments are not taken.
      if (i > 0) {
        result = DISP_E_UNKNOWNNAME;
        continue;
      }
      const std::string name = toUtf8(names[i], std::wcslen(names[i]));
      if (!idOf(name, ids[i])) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

Variant ObjectDispatch::run(const std::string& name, WORD flags, std::span<Variant> args) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (args.size() != 1) throw automation::Error(kWrongArgumentCount, "Wrong number of arguments");
    object_->put(name, args[0]);
    return Variant();
  }
  const bool method = flags & DISPATCH_METHOD, getter = flags & DISPATCH_PROPERTYGET;
  if (getter && args.empty()) {
    if (!method) return object_->get(name);
    // Reached as `obj.Name` the caller cannot say whether it is a property
    // or a method without arguments: a property first.
    try {
      return object_->get(name);
    } catch (const automation::Error& e) {
      if (e.number() != automation::err::kMemberNotSupported) throw;
    }
  }
  return object_->call(name, args);
}

HRESULT ObjectDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError) {
  if (!params) return E_POINTER;
  if (result) ::VariantInit(result);
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  // The value assigned is the one named argument a property assignment has.
  if (params->cNamedArgs > (put ? 1u : 0u)) return DISP_E_NONAMEDARGS;
  if (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
  std::string name;
  if (id != DISPID_VALUE) {
    auto it = names_.find(id);
    if (it == names_.end()) return DISP_E_MEMBERNOTFOUND;
    name = it->second;
  }
  try {
    // The platform passes arguments last first.
    std::vector<Variant> args;
    args.reserve(params->cArgs);
    for (UINT i = 0; i < params->cArgs; ++i) {
      const UINT position = params->cArgs - 1 - i;
      try {
        args.push_back(fromVariant(params->rgvarg[position]));
      } catch (const automation::Error&) {
        if (argError) *argError = position;
        return DISP_E_TYPEMISMATCH;
      }
    }
    Variant value;
    if (id == DISPID_VALUE) {
      auto own = object_->defaultValue();
      if (!own || !args.empty() || put) return DISP_E_MEMBERNOTFOUND;
      value = std::move(*own);
    } else {
      value = run(name, flags, args);
    }
    for (UINT i = 0; i < params->cArgs; ++i) writeBack(args[i], params->rgvarg[params->cArgs - 1 - i]);
    if (result) toVariant(value, result);
    return S_OK;
  } catch (...) {
    return failure(exception, name);
  }
}

}  // namespace kora::com::win32
