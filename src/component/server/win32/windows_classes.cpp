// The classes the component finds in its own process on Windows: its own,
// the WMS client (WinHTTP) and the message box. The logging service and the
// decryption component are COM servers of their own, created by ProgID from
// the Windows registry, as on a customer's machine.
#include "ado/win32/dispatch_connection.h"
#include "com/registry.h"
#include "external/message_box.h"
#include "external/wms_client.h"
#include "external/win32/host_bridges.h"
#include "server/builtin_classes.h"
#include "server/class_table.h"
#include "wmsws/factory.h"

namespace kora::server {

void registerBuiltInClasses() {
  ado::win32::registerBridges();
  external::win32::registerBridges();
  auto& registry = com::ClassRegistry::instance();
  external::registerMessageBox();
  registry.registerClass(external::kWmsClientProgId, [] { return wmsws::createWmsClient(); });
  for (const ClassInfo& c : classes()) registry.registerClass(c.progId, c.create);
}

}  // namespace kora::server
