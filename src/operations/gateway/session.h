#pragma once

#include <functional>
#include <memory>

#include "ado/connection.h"
#include "gateway/component_runtime.h"
#include "store/database.h"
#include "console/global_options.h"
#include "store/schema_check.h"

namespace kora::cli {

/// How many connections a session opens.
enum class SessionConnections {
  Two,  ///< `erp` and `reader` apart: the commands' trace holds only the component's statements
  One,  ///< `reader` is `erp`: the service, which counts every connection it opens
};

/// What a command that runs the component works with: the component's
/// runtime and two connections to the database. The component, the host and
/// the batch class get `erp` (the one --trace-sql watches); the command
/// line's own reads go through `reader`, so the trace holds only theirs.
struct ComponentSession {
  explicit ComponentSession(const GlobalOptions& options, SchemaUse use = SchemaUse::Current,
                            Access access = Access::ReadWrite,
                            SessionConnections connections = SessionConnections::Two);

  /// New connections to the same database, as this session opens it (for leases).
  std::function<ado::ConnectionPtr()> opener() const {
    return [target = target, access = access] { return openDatabase(target, access); };
  }

  DatabaseTarget target;
  Access access;
  ComponentRuntime runtime;
  ado::ConnectionPtr erp;
  ado::ConnectionPtr reader;
  int schemaVersion = 0;
};

}  // namespace kora::cli
