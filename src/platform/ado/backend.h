#pragma once

#include <functional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"
#include "ado/recordset.h"

namespace kora::ado {

/// A database engine behind a Connection.
class Backend {
 public:
  virtual ~Backend() = default;

  struct Request {
    std::string_view text;  ///< command text in the SQL Server dialect
    const std::vector<Variant>* parameters = nullptr;  ///< values of its `?` marks, if any
    bool wantRecords = true;   ///< false: results are discarded
    bool forwardOnly = false;  ///< results as a server-side cursor gives them
  };

  /// Runs the statements of the text in order. Returns the first result with
  /// the later ones pending behind it (nextRecordset), or nullptr when
  /// records were not wanted. `recordsAffected` (if given) receives the rows
  /// changed by the statements, or -1 when none of them changes rows.
  virtual RecordsetPtr execute(const Request& request, long* recordsAffected) = 0;

  /// What a lookup keeps of the first result of a text.
  struct FirstRow {
    bool returnsRows = false;  ///< false: the first statement returns no rows at all
    bool found = false;        ///< the result has a row
    Variant first;             ///< the first value of that row
  };
  /// Runs the statements as execute does, with the same errors, and keeps
  /// only the first value of the first result's first row.
  virtual FirstRow firstRow(const Request& request);

  /// The database engine behind the backend.
  virtual Engine engine() const = 0;

  /// How long a statement waits for a lock held by another connection
  /// before failing (on a server: how long any statement may run); 0 waits
  /// without limit.
  virtual void setLockWait(long seconds) = 0;

  /// Called, on the waiting thread, each time a statement has waited a
  /// second for a lock held by another connection and goes on waiting, so
  /// that a caller can say why nothing seems to happen. Backends that wait
  /// inside their server never call it.
  virtual void setLockWaitNotice(std::function<void()> notice) { (void)notice; }
};

/// Opens the SQLite database at `path` (":memory:" for a private in-memory
/// one), as found: its journal mode is the file's own; `readOnly` opens it
/// without creating or writing anything.
std::unique_ptr<Backend> openSqliteBackend(const std::string& path, long lockWaitSeconds, bool readOnly = false);

namespace odbc {
struct Target;
}
/// Connects through the ODBC driver manager; PostgreSQL servers get the
/// translated statements, others (SQL Server) the command text as it is.
std::unique_ptr<Backend> openOdbcBackend(const odbc::Target& target);

}  // namespace kora::ado
