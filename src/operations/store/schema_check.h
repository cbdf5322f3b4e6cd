#pragma once

#include "ado/connection.h"
#include "store/database.h"

namespace kora::cli {

/// What a command needs of the database's schema.
enum class SchemaUse {
  Current,      ///< the version this build makes (the senders: they take leases)
  OlderNoted,   ///< any initialised version; an older one is named on stderr with the command to upgrade it
};

/// Checks the database's schema version and gives it. Refuses (exit 2, one
/// line) a database without the ERP tables, one of a newer version, and
/// one of an older version where the command needs the current one.
int checkSchema(ado::Connection& connection, const DatabaseTarget& target, SchemaUse use);

/// "kora-wms --db X init-db --upgrade" for the target.
std::string upgradeCommand(const DatabaseTarget& target);

/// Reads the schema's version table, as a readiness check does: raises the
/// database's error when it cannot be read.
void probeDatabase(ado::Connection& connection);

}  // namespace kora::cli
