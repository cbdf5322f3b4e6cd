#pragma once

#include <functional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ado/command_observer.h"
#include "ado/recordset.h"
#include "com/object.h"

namespace kora::ado {

enum class CursorLocation : long { Server = 2, Client = 3 };

/// The database engine a connection talks to.
enum class Engine { Sqlite, Postgres, SqlServer };

class Backend;

/// An open connection to the ERP database. The connection string picks the
/// backend: "Provider=SQLite;Data Source=<path or :memory:>" (the default
/// when no provider is named; a bare path is accepted too); a SQL Server
/// provider (SQLOLEDB, SQLNCLI11, MSOLEDBSQL) through the FreeTDS ODBC
/// driver; "Driver=...;" or "DSN=...;" through that ODBC driver (PostgreSQL
/// among them). "Connect Timeout" and "Command Timeout" (seconds, 15 and 30
/// by default) bound a server's login and each statement.
class Connection : public com::Object {
 public:
  Connection();
  ~Connection() override;

  /// Opens the database; a provider error (-2147467259, the database's own
  /// code as native error and its text, never the password) on failure,
  /// 3706 for an unknown provider, 3001 without a Data Source or with
  /// Integrated Security. An SQLite Data Source is a file path (":memory:"
  /// for a private in-memory database), never a URI, opened as found (its
  /// own journal mode); "Mode=Read" opens it without creating or writing
  /// anything, so that a read-only file serves reads.
  void open(std::string_view connectionString);
  const std::string& connectionString() const;
  /// The engine of the open connection (3709 when closed).
  Engine engine() const;
  ObjectState state() const;
  void close();

  /// Seconds a command waits for a lock held by another connection (another
  /// process writing) before it fails with -2147467259, as the platform's
  /// CommandTimeout; on a server, how long any statement may run. 0 waits
  /// without limit. 30 by default, or the connection string's Command
  /// Timeout for a server; may be set before or after open. Negative values
  /// raise 3001.
  void setCommandTimeout(long seconds);
  long commandTimeout() const;

  /// Client (default) gives recordsets with a real RecordCount; Server gives
  /// forward-only recordsets whose RecordCount is -1.
  void setCursorLocation(CursorLocation location);
  CursorLocation cursorLocation() const;

  /// Shows every later command of this connection to `observer` (nullptr
  /// stops it); the connection shares its ownership.
  void setObserver(std::shared_ptr<CommandObserver> observer);

  /// Calls `notice` each time a statement of this connection has waited a
  /// second for another connection's lock and still waits (SQLite only).
  void setLockWaitNotice(std::function<void()> notice);

  /// Runs SQL Server command text. `options` as the platform passes them:
  /// adCmdText (1), adCmdText|adExecuteNoRecords (129), adCmdUnspecified (-1).
  /// A batch of several statements gives its results in order through
  /// nextRecordset(); a statement that returns no rows gives a closed
  /// recordset. With adExecuteNoRecords the result is nullptr.
  RecordsetPtr execute(std::string_view commandText, long options = adCmdUnspecified,
                       long* recordsAffected = nullptr);

  /// Runs command text whose `?` marks take `parameters` in order (text,
  /// numbers, dates or Null), never pasted into the text.
  RecordsetPtr execute(std::string_view commandText, const std::vector<Variant>& parameters,
                       long options = adCmdText, long* recordsAffected = nullptr);

  /// Lookups made once per body row, with no recordset built: the same
  /// statements run with the same errors as execute(commandText, adCmdText),
  /// and the observer sees the same command. lookupValue gives the first
  /// value of the first result's first row (3021 when it has no row);
  /// lookupFindsRow whether that result has a row. Both raise 3704 when the
  /// first statement returns no rows at all, as reading its closed recordset
  /// would.
  Variant lookupValue(std::string_view commandText);
  bool lookupFindsRow(std::string_view commandText);

  // Late-bound surface: ConnectionString, State, CursorLocation,
  // CommandTimeout, Execute, Open, Close.
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 protected:
  /// Opens the connection over a backend made elsewhere (a connection that
  /// stands for another one, reached by name); 3705 when already open.
  void attach(std::unique_ptr<Backend> backend, std::string_view connectionString);

 private:
  /// Whether the lookup found a row; its first value goes to `first` if given.
  bool lookup(std::string_view commandText, Variant* first);

  std::string connectionString_;
  CursorLocation cursorLocation_ = CursorLocation::Client;
  std::shared_ptr<CommandObserver> observer_;
  std::function<void()> lockWaitNotice_;
  long commandTimeout_ = 30;
  std::unique_ptr<Backend> backend_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

/// Opens a new connection (convenience for hosts, tools and tests).
ConnectionPtr openConnection(std::string_view connectionString);

}  // namespace kora::ado
