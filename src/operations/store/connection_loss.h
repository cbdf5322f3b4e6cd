#pragma once

#include <exception>

#include "automation/error.h"
#include "console/exit_codes.h"

namespace kora::cli {

/// Whether a failure of a statement means the database is out of reach
/// rather than the statement at fault: the connection went away (a server
/// restart or failover, a proxy's or firewall's idle timeout, the server
/// ending it), the server refuses connections (starting, shutting down, too
/// many clients), or an SQLite file cannot be read or written (an I/O
/// error, a full disk, a lock held past the wait). The connection it came
/// from is of no further use: it is dropped and opened again.
bool isConnectionLoss(const automation::Error& error);

/// A connection that could not be opened (openDatabase): the database is
/// out of reach, or refuses this login. Exit 2 for a command, as before; an
/// outage of the database for the service.
class DatabaseUnreachable : public CliError {
 public:
  explicit DatabaseUnreachable(std::string message) : CliError(ExitCode::Failed, std::move(message)) {}
};

/// Whether a caught failure is one of the two above.
bool isDatabaseOutage(const std::exception_ptr& failure);

}  // namespace kora::cli
