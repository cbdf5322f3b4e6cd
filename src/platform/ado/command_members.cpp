// The Command's members by name, for hosts and components that reach it
// late-bound, in the order and with the defaults the platform's Command has.
#include "ado/command.h"
#include "ado/errors.h"
#include "automation/conversions.h"

namespace kora::ado {

namespace {

using namespace com::declare;
using Self = Command;
using Args = com::Arguments;

Variant getActiveConnection(Self& self, Args&) { return Variant(com::ObjectPtr(self.activeConnection())); }
// Let or Set alike: an open connection object, or Nothing to let it go. A
// connection string would open a connection of the command's own, which
// this Command does not do.
Variant setActiveConnection(Self& self, Args& a) {
  const Variant value = a.value(0);
  if (!value.isObject()) throw errors::invalidArgument("ActiveConnection takes a connection object");
  auto connection = com::tryQuery<Connection>(value.object());
  if (value.object() && !connection) throw errors::invalidArgument("ActiveConnection takes a connection object");
  self.setActiveConnection(std::move(connection));
  return {};
}

Variant getCommandText(Self& self, Args&) { return Variant(self.commandText); }
Variant letCommandText(Self& self, Args& a) {
  self.commandText = a.text(0);
  return {};
}

Variant getCommandType(Self& self, Args&) { return Variant(self.commandType); }
Variant letCommandType(Self& self, Args& a) {
  const int32_t type = a.lng(0);
  if (type != adCmdText) throw errors::invalidArgument("CommandType is adCmdText (1): a Command runs command text only");
  self.commandType = type;
  return {};
}

Variant getCommandTimeout(Self& self, Args&) { return Variant(self.commandTimeout); }
Variant letCommandTimeout(Self& self, Args& a) {
  const int32_t seconds = a.lng(0);
  if (seconds < 0) throw errors::invalidArgument("CommandTimeout is a number of seconds, 0 to wait without limit");
  self.commandTimeout = seconds;
  return {};
}

Variant getParameters(Self& self, Args&) { return Variant(com::ObjectPtr(self.parameters())); }

// CreateParameter([Name], [Type], [Direction], [Size], [Value]): a new
// Parameter, not yet appended.
Variant runCreateParameter(Self&, Args& a) {
  auto p = std::make_shared<Parameter>();
  p->name = a.given(0) ? a.text(0) : std::string();
  p->put("Type", a.value(1));
  p->put("Direction", a.value(2));
  p->put("Size", a.value(3));
  if (a.given(4)) p->put("Value", a.value(4));
  return Variant(com::ObjectPtr(p));
}

// Execute([RecordsAffected], [Parameters], [Options]): the values come from
// the Parameters collection; RecordsAffected is handed back when the caller
// passes a variable for it.
Variant runExecute(Self& self, Args& a) {
  if (a.given(1)) throw errors::invalidArgument("the values are taken from the Parameters collection");
  long affected = -1;
  RecordsetPtr rs = self.execute(a.lng(2), &affected);
  if (a.given(0)) a.handBack(0, Variant(static_cast<int32_t>(affected)));
  if (!rs) return Variant::nothing();
  return Variant(rs);
}

}  // namespace

const CommandTable& commandMembers() {
  static const CommandTable table{"_Command", "", "", {
      {propertyGet("ActiveConnection", "Variant"), getActiveConnection},
      {propertyLet("ActiveConnection", "Variant"), setActiveConnection},
      {propertySet("ActiveConnection", "Connection"), setActiveConnection},
      {propertyGet("CommandText", "String"), getCommandText},
      {propertyLet("CommandText", "String"), letCommandText},
      {propertyGet("CommandTimeout", "Long"), getCommandTimeout},
      {propertyLet("CommandTimeout", "Long"), letCommandTimeout},
      {propertyGet("CommandType", "Long"), getCommandType},
      {propertyLet("CommandType", "Long"), letCommandType},
      {propertyGet("Parameters", "Parameters"), getParameters},
      {function("CreateParameter", "Parameter",
                {optional("Name", "String"), optional("Type", "Long", "0"), optional("Direction", "Long", "1"),
                 optional("Size", "Long", "0"), optional("Value", "Variant")}),
       runCreateParameter},
      {function("Execute", "Recordset",
                {{"RecordsAffected", "Variant", true, true, {}}, optional("Parameters", "Variant"),
                 optional("Options", "Long", "-1")}),
       runExecute},
  }};
  return table;
}

}  // namespace kora::ado
