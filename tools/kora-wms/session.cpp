#include "session.h"

#include "sql_trace.h"

namespace kora::cli {

ComponentSession::ComponentSession(const GlobalOptions& options)
    : target(resolveDatabase(options)),
      runtime(options),
      erp(openDatabase(target)),
      reader(openDatabase(target)) {
  if (!options.traceSql.empty()) erp->setObserver(std::make_shared<SqlTrace>(options.traceSql));
}

}  // namespace kora::cli
