#pragma once

#include <memory>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "com/win32/dispatch_object.h"

namespace kora::ado::win32 {

/// A connection the host passes through IDispatch (its own ADO
/// Connection, or any object with ADO's Execute, ConnectionString and
/// CommandTimeout): statements run on it by Execute, late-bound, and their
/// results are read back into client recordsets. Handed back to the
/// platform, it is the host's own object again.
class DispatchConnection final : public Connection, public com::win32::Bridge {
 public:
  explicit DispatchConnection(std::shared_ptr<com::win32::DispatchObject> target);
  const std::shared_ptr<com::win32::DispatchObject>& target() const override { return target_; }

 private:
  std::shared_ptr<com::win32::DispatchObject> target_;
};

/// A client recordset with the rows of a recordset reached through
/// IDispatch, read from a Clone of it where it has one so that its own
/// position stays where it was; a closed one gives a closed recordset.
RecordsetPtr copyRecordset(com::win32::DispatchObject& source);

/// Adds the Connection and Recordset bridges to the bridge table.
void registerBridges();

}  // namespace kora::ado::win32
