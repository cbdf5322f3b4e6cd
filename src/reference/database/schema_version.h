#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ado/connection.h"

/// The integration's own schema: its tables and indexes beside the ERP's,
/// numbered by version. A new database is made at version 1 (the ERP tables
/// the plug-in uses) and brought to the latest through the same upgrade
/// steps an existing database takes, so each step is exercised everywhere.
namespace kora::database {

/// The version this build works with.
inline constexpr int kSchemaVersion = 3;

/// The statements that bring a database from version `to - 1` to `to` on
/// an engine, the new version row included (T-SQL split at GO lines).
std::string_view upgradeScript(ado::Engine engine, int to);

/// The version of the database: the recorded one; 1 for an ERP database
/// without the version table; 0 when it has no WM10_ORDPREL (not initialised).
int schemaVersion(ado::Connection& connection);

/// Why a step cannot be taken on the data the database holds, one line each
/// (empty: it can). Version 2 needs at most one order per document in state
/// 0 or 1; version 3 takes any data.
std::vector<std::string> upgradeBlockers(ado::Connection& connection, int to);

/// Brings the database to kSchemaVersion, one transaction per step; a step
/// that fails is rolled back whole and raises its error. Gives the version
/// found. Check upgradeBlockers first: a blocked step fails on its index.
int upgradeSchema(ado::Connection& connection);

}  // namespace kora::database
