#include "ado/command_call.h"

#include <cstdlib>
#include <vector>

#include "ado/parameter.h"
#include "automation/conversions.h"
#include "com/registry.h"

namespace kora::ado {

std::string commandProgId() {
  const char* named = std::getenv("KORA_ADO_COMMAND_PROGID");
  return named && *named ? std::string(named) : std::string("ADODB.Command");
}

com::ObjectPtr executeThroughCommand(const std::string& progId, const com::ObjectPtr& connection,
                                     const Backend::Request& request, long* recordsAffected) {
  // Every value is described before anything is created: one that cannot
  // be bound (an object) stops the statement here.
  std::vector<ParameterShape> shapes;
  shapes.reserve(request.parameters->size());
  for (const Variant& value : *request.parameters) shapes.push_back(shapeOf(value));
  com::ObjectPtr command = com::CreateObject(progId);
  if (!command) throw automation::Error::objectNotSet();
  command->put("ActiveConnection", Variant(connection));
  command->put("CommandText", Variant(std::string(request.text)));
  command->put("CommandType", Variant(static_cast<int32_t>(adCmdText)));
  // A Command has a timeout of its own: the connection's applies here too.
  command->put("CommandTimeout", connection->get("CommandTimeout"));
  com::ObjectPtr parameters = com::objectOf(command->get("Parameters"));
  for (const ParameterShape& shape : shapes) {
    // A Decimal's value follows its precision and scale, so that it is
    // never taken at another scale first.
    const bool decimal = shape.type == adDecimal;
    Variant args[] = {Variant(""), Variant(shape.type), Variant(adParamInput), Variant(shape.size),
                      decimal ? Variant::missing() : shape.value};
    com::ObjectPtr parameter = com::objectOf(command->call("CreateParameter", args));
    if (decimal) {
      parameter->put("Precision", Variant(static_cast<int16_t>(shape.precision)));
      parameter->put("NumericScale", Variant(static_cast<int16_t>(shape.numericScale)));
      parameter->put("Value", shape.value);
    }
    Variant appended[] = {Variant(parameter)};
    parameters->call("Append", appended);
  }
  Variant args[] = {Variant(int32_t{0}), Variant::missing(),
                    Variant(static_cast<int32_t>(request.wantRecords ? adCmdText : adCmdText | adExecuteNoRecords))};
  Variant result = command->call("Execute", args);
  if (recordsAffected) *recordsAffected = args[0].isNumeric() ? automation::CLng(args[0]) : -1;
  return result.isObject() ? result.object() : nullptr;
}

}  // namespace kora::ado
