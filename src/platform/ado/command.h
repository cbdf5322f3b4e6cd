#pragma once

#include <memory>
#include <string>

#include "ado/connection.h"
#include "ado/parameter.h"
#include "com/member_table.h"

namespace kora::ado {

/// A statement with bound values on an open Connection, as the platform's
/// Command runs one: ActiveConnection, CommandText, CommandType (text only),
/// CommandTimeout, CreateParameter, Parameters (Append, Count, Item) and
/// Execute. The values go to the connection's backend as bound values of the
/// text's `?` marks, never into the text.
class Command final : public com::Object {
 public:
  Command();

  /// The connection the command runs on; nullptr: none.
  void setActiveConnection(ConnectionPtr connection) { connection_ = std::move(connection); }
  const ConnectionPtr& activeConnection() const { return connection_; }

  std::string commandText;
  int32_t commandType = adCmdText;
  /// Seconds the statement may wait or run (the connection's own meaning of
  /// CommandTimeout), applied for this command's run only.
  int32_t commandTimeout = 30;

  const std::shared_ptr<Parameters>& parameters() const { return parameters_; }

  /// Runs the text with the appended parameters' values in order. `options`
  /// as Connection::execute takes them; adCmdUnspecified runs it as
  /// CommandType says. 3709 without an open connection; 3001 for a command
  /// type other than text.
  RecordsetPtr execute(long options, long* recordsAffected);

  Variant get(std::string_view member) override;
  void put(std::string_view member, const Variant& value) override;
  Variant call(std::string_view member, std::span<Variant> args) override;

 private:
  ConnectionPtr connection_;
  std::shared_ptr<Parameters> parameters_;
};

using CommandTable = com::MemberTable<Command>;
/// The Command's members by name.
const CommandTable& commandMembers();

}  // namespace kora::ado
