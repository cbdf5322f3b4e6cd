#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "com/object.h"
#include "com/typelib.h"
#include "com/win32/platform.h"

namespace kora::com::win32 {

/// What one library's objects and locks keep alive, for DllCanUnloadNow.
class ModuleLocks {
 public:
  static ModuleLocks& instance();
  void lock() { ++count_; }
  void unlock() { --count_; }
  /// No object of ours alive and no class object locked.
  bool idle() const { return count_ == 0 && Object::liveObjects() == 0; }

 private:
  ModuleLocks() = default;
  std::atomic<long> count_{0};
};

/// The platform's class object of one class: CreateInstance makes a new
/// object and hands out its IDispatch (ObjectDispatch, described by the
/// class's interfaces); the class's own construction error comes back as
/// its HRESULT (E_FAIL for a run-time error), never as an exception.
class ClassObject final : public IClassFactory {
 public:
  /// A new class object, handed out as `iid` into `out` (DllGetClassObject's
  /// answer); nothing is kept when the interface is refused.
  static HRESULT handOut(std::function<ObjectPtr()> make, std::vector<const Interface*> describedBy, REFIID iid,
                         void** out);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ClassObject(std::function<ObjectPtr()> make, std::vector<const Interface*> describedBy);
  std::atomic<ULONG> references_{1};
  std::function<ObjectPtr()> make_;
  std::vector<const Interface*> describedBy_;
};

/// A CLSID as text in braces, "{6C1B2E4A-...}".
std::string clsidText(REFCLSID clsid);

}  // namespace kora::com::win32
