#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ado/connection.h"
#include "database/erp_database.h"
#include "embedded/embedded.h"

namespace kora::test {

/// The database engines every database test runs against.
enum class Engine { Sqlite, Postgres };

inline std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

/// Every engine, for INSTANTIATE_TEST_SUITE_P.
inline auto allEngines() { return ::testing::Values(Engine::Sqlite, Engine::Postgres); }

/// The test server (scripts/postgres-server.sh prints these settings):
/// KORA_TEST_POSTGRES, an ODBC connection string without password and
/// database, and KORA_TEST_POSTGRES_PASSWORD. Empty when not given.
inline std::string postgresServer(const std::string& database) {
  const char* server = std::getenv("KORA_TEST_POSTGRES");
  if (!server || !*server) return {};
  const char* password = std::getenv("KORA_TEST_POSTGRES_PASSWORD");
  return std::string(server) + ";Database=" + database + ";PWD={" + (password ? password : "") + "}";
}

/// Whether `engine` can run here; a test calls it through
/// KORA_SKIP_UNLESS_AVAILABLE. With KORA_REQUIRE_POSTGRES set (as the test
/// script sets it) a missing server is a failure, not a skip.
inline bool engineAvailable(Engine engine) { return engine == Engine::Sqlite || !postgresServer("x").empty(); }

#define KORA_SKIP_UNLESS_AVAILABLE(engine)                                                         \
  do {                                                                                             \
    if (!::kora::test::engineAvailable(engine)) {                                                  \
      if (std::getenv("KORA_REQUIRE_POSTGRES")) FAIL() << "KORA_TEST_POSTGRES names no server";     \
      GTEST_SKIP() << "no PostgreSQL server (KORA_TEST_POSTGRES)";                                 \
    }                                                                                              \
  } while (0)

/// A fresh ERP database, removed at the end: a SQLite file in its own
/// temporary folder, or a database of the test PostgreSQL server copied
/// from its template (which holds the schema).
class TempDatabase {
 public:
  explicit TempDatabase(bool demo = false, Engine engine = Engine::Sqlite) : engine_(engine) {
    static std::atomic<int> counter{0};
    const std::string name = "kora_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    if (engine == Engine::Postgres) {
      admin("CREATE DATABASE " + name + " TEMPLATE kora_template");
      database_ = name;
      if (demo) connect()->execute(embedded::demo_data, ado::adCmdText | ado::adExecuteNoRecords);
      return;
    }
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "erp.sqlite";
    database::createDatabase(path_, {.demo = demo});
  }
  ~TempDatabase() {
    if (engine_ == Engine::Postgres) {
      try {
        admin("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
      } catch (...) {
      }
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  Engine engine() const { return engine_; }
  /// The SQLite file (empty on PostgreSQL).
  const std::filesystem::path& path() const { return path_; }
  std::string connectionString() const {
    if (engine_ == Engine::Postgres) return postgresServer(database_);
    return "Provider=SQLite;Data Source=" + path_.string();
  }
  ado::ConnectionPtr connect() const { return ado::openConnection(connectionString()); }

 private:
  static void admin(const std::string& sql) {
    ado::openConnection(postgresServer("postgres"))->execute(sql, ado::adCmdText | ado::adExecuteNoRecords);
  }

  Engine engine_;
  std::string database_;
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace kora::test
