#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  /// Opens the database; the database's own code and message on failure
  /// (never the password), 3706 for an unknown provider, 3001 without a
  /// Data Source or with Integrated Security.
  void open(std::string_view connectionString);
  const std::string& connectionString() const;
  /// The engine of the open connection (3709 when closed).
  Engine engine() const;
  ObjectState state() const;
  void close();

  /// Client (default) gives recordsets with a real RecordCount; Server gives
  /// forward-only recordsets whose RecordCount is -1.
  void setCursorLocation(CursorLocation location);
  CursorLocation cursorLocation() const;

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

  // Late-bound surface: ConnectionString, State, CursorLocation, Execute,
  // Open, Close.
  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 private:
  std::string connectionString_;
  CursorLocation cursorLocation_ = CursorLocation::Client;
  std::unique_ptr<Backend> backend_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

/// Opens a new connection (convenience for hosts, tools and tests).
ConnectionPtr openConnection(std::string_view connectionString);

}  // namespace kora::ado
