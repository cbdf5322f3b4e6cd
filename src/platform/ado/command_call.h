#pragma once

#include <memory>
#include <string>

#include "ado/backend.h"
#include "com/object.h"

namespace kora::ado {

/// The ProgID of the Command that statements with bound values run through:
/// KORA_ADO_COMMAND_PROGID when set, else the platform's ADODB.Command.
std::string commandProgId();

/// Runs a statement whose `?` marks take `request.parameters` on
/// `connection` (the host's, reached by name) the one way the platform binds
/// values: a Command created by `progId`, its ActiveConnection the
/// connection, CommandText, CommandType adCmdText, CommandTimeout the
/// connection's, one input Parameter per value (shapeOf) appended, then
/// Execute(RecordsAffected, , Options). Returns Execute's result (an object,
/// or Nothing); every failure, the Command's creation first, raises.
com::ObjectPtr executeThroughCommand(const std::string& progId, const com::ObjectPtr& connection,
                                     const Backend::Request& request, long* recordsAffected);

}  // namespace kora::ado
