#pragma once

#include "com/win32/platform.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/typelib.h"

namespace kora::com::win32 {

/// One of our objects as the platform's IDispatch: names are looked up
/// case-insensitively, Invoke converts the arguments (by-reference ones are
/// written back after the call) and runs the object's get, put or call.
/// Described by its interfaces, the default one's members keep the dispatch
/// ids of its member table; the members of the others are reached as
/// "<interface>_<member>". An object described by nothing takes any name
/// (its own get, put and call decide). Run-time errors come back as
/// DISP_E_EXCEPTION with the number and description in EXCEPINFO, a wrong
/// argument count as DISP_E_BADPARAMCOUNT; nothing is thrown across.
class ObjectDispatch final : public IDispatch {
 public:
  /// A new adapter with one reference, for the caller.
  static IDispatch* create(ObjectPtr object, std::vector<const Interface*> describedBy = {});
  /// The object behind an adapter made by this library; nullptr for any
  /// other IDispatch (another library's objects are reached by name only).
  static ObjectPtr ownObjectOf(IDispatch* dispatch);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

 private:
  ObjectDispatch(ObjectPtr object, std::vector<const Interface*> describedBy);
  ~ObjectDispatch();
  /// The dispatch id of a name; false when the object is described and has
  /// no such member.
  bool idOf(const std::string& name, DISPID& id);
  Variant run(const std::string& name, WORD flags, std::span<Variant> args);

  std::atomic<ULONG> references_{1};
  ObjectPtr object_;
  std::vector<const Interface*> describedBy_;
  std::map<DISPID, std::string> names_;
  DISPID nextId_ = 1;
};

}  // namespace kora::com::win32
