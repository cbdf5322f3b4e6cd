/*
 * Opens a command's connections to the resolved database and checks its schema through `reader`; a
 * requested SQL trace watches only `erp`.
 */
#include "gateway/session.h"

#include "store/sql_trace.h"

namespace kora::cli {

// Members initialise in declaration order, so `target` is resolved before either connection opens,
// and `erp` is open before `reader` may share it.
ComponentSession::ComponentSession(const GlobalOptions& options, SchemaUse use, Access access,
                                   SessionConnections connections)
    : target(resolveDatabase(options)),
      access(access),
      runtime(options, databaseFiles(target.path)),
      erp(openDatabase(target, access)),
      reader(connections == SessionConnections::One ? erp : openDatabase(target, access)),
      schemaVersion(checkSchema(*reader, target, use)) {
  // The trace is attached after the schema check and only to `erp`. With two connections, the
  // command line's own reads never reach it.
  if (!options.traceSql.empty())
    erp->setObserver(std::make_shared<SqlTrace>(options.traceSql, databaseFiles(target.path), options.outputErrors));
}

}  // namespace kora::cli
