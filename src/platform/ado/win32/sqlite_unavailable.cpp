// The Windows build has no embedded SQLite: a connection string that names
// none of the ODBC providers is refused as an unknown provider.
#include "ado/backend.h"
#include "ado/errors.h"

namespace kora::ado {

std::unique_ptr<Backend> openSqliteBackend(const std::string&, long, bool) {
  throw errors::providerNotFound("SQLite (not in the Windows build: use an ODBC driver)");
}

}  // namespace kora::ado
