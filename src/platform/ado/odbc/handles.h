#pragma once

#include "ado/odbc/sql_headers.h"

#include <memory>
#include <string>
#include <string_view>

namespace kora::ado::odbc {

template <SQLSMALLINT Type>
struct HandleFree {
  void operator()(void* h) const noexcept { SQLFreeHandle(Type, static_cast<SQLHANDLE>(h)); }
};

/// An ODBC environment (ODBC 3 behaviour), freed when the handle goes.
using Environment = std::unique_ptr<void, HandleFree<SQL_HANDLE_ENV>>;
/// A statement, freed (and its cursor closed) when the handle goes.
using Statement = std::unique_ptr<void, HandleFree<SQL_HANDLE_STMT>>;

/// A connection handle; disconnects before it is freed.
class Link {
 public:
  Link() = default;
  explicit Link(SQLHDBC dbc) : dbc_(dbc) {}
  Link(Link&& other) noexcept : dbc_(other.dbc_), connected_(other.connected_) { other.dbc_ = SQL_NULL_HDBC; }
  Link& operator=(Link&&) = delete;
  Link(const Link&) = delete;
  ~Link();

  SQLHDBC get() const { return dbc_; }
  void setConnected() { connected_ = true; }

 private:
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

/// What to keep out of every error text the layer raises.
struct Secret {
  std::string password;
};

/// Raises automation::Error unless `rc` succeeded (SQL_SUCCESS,
/// SQL_SUCCESS_WITH_INFO, SQL_NO_DATA): the data layer's number for the
/// first diagnostic record's SQLSTATE (command text, constraint violation,
/// anything else), with the driver's SQLSTATE, native code and text in the
/// description. The password never appears in it.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const Secret& secret);

Environment newEnvironment();
Link newLink(SQLHENV env);
Statement newStatement(SQLHDBC dbc, const Secret& secret);

}  // namespace kora::ado::odbc
