#include "store/connection_loss.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ado/errors.h"

namespace kora::cli {

namespace {

// SQLSTATEs (as the ODBC layer puts them in the description, "[08S01] ...")
// that end the connection: class 08 (connection exception), the server
// shutting down or not yet accepting (57P01..57P03), too many connections
// (53300), and a connection or login timeout (HYT01, S1T00).
constexpr std::array kLostStates{std::string_view("[08"),    std::string_view("[57P01]"), std::string_view("[57P02]"),
                                 std::string_view("[57P03]"), std::string_view("[53300]"), std::string_view("[HYT01]"),
                                 std::string_view("[S1T00]")};

// What PostgreSQL's driver says when it finds the socket gone, whatever
// state it gives with it.
constexpr std::array kLostTexts{std::string_view("server closed the connection unexpectedly"),
                                std::string_view("no connection to the server"),
                                std::string_view("could not send query to backend"),
                                std::string_view("terminating connection"),
                                std::string_view("connection to server"),
                                std::string_view("the connection was lost")};

// The code as the description gives it ("[SQLite 266] disk I/O error"):
// the component passes an error on by its number and text only.
bool sqliteOutOfReach(const std::string& text) {
  const int code = std::atoi(text.c_str() + std::string_view("[SQLite ").size());
  switch (code & 0xFF) {
    case 5:   // SQLITE_BUSY: locked by another process past the wait
    case 6:   // SQLITE_LOCKED
    case 10:  // SQLITE_IOERR
    case 13:  // SQLITE_FULL
    case 14:  // SQLITE_CANTOPEN
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isConnectionLoss(const automation::Error& error) {
  if (error.number() == ado::errors::kConnectionClosed) return true;
  const std::string& text = error.description();
  if (text.starts_with("[SQLite ")) return sqliteOutOfReach(text);
  for (auto state : kLostStates)
    if (text.starts_with(state) || text.find("; " + std::string(state)) != std::string::npos) return true;
  for (auto phrase : kLostTexts)
    if (text.find(phrase) != std::string::npos) return true;
  return false;
}

bool isDatabaseOutage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const DatabaseUnreachable&) {
    return true;
  } catch (const automation::Error& error) {
    return isConnectionLoss(error);
  } catch (...) {
    return false;
  }
}

}  // namespace kora::cli
