// CreateObject beyond the process's own classes: the class registered in the
// Windows registry under the ProgID, created by COM (a library loaded in
// process, or a server of its own) and reached through its IDispatch.
#include <cstdio>

#include "com/win32/platform.h"

#include "com/registry.h"
#include "com/win32/com_ptr.h"
#include "com/win32/errors.h"
#include "com/win32/text.h"
#include "com/win32/variants.h"

namespace kora::com {

ObjectPtr CreateObject(std::string_view progId) {
  auto& registry = ClassRegistry::instance();
  if (registry.isRegistered(progId)) return registry.create(progId);
  const std::wstring wide = win32::toWide(progId);
  CLSID clsid;
  HRESULT hr = ::CLSIDFromProgID(wide.c_str(), &clsid);
  win32::ComPtr<IDispatch> dispatch;
  if (SUCCEEDED(hr)) {
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(dispatch.put()));
  }
  if (FAILED(hr) || !dispatch) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    throw automation::Error(automation::err::kCannotCreateObject,
                            "ActiveX component can't create object: " + std::string(progId) + " (0x" + code + ")");
  }
  return win32::objectOf(dispatch.get());
}

}  // namespace kora::com
