#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ado/connection.h"
#include "database/erp_database.h"
#include "embedded/embedded.h"
#include "support/engines.h"

namespace kora::test {

/// A fresh ERP database, removed at the end: a SQLite file in its own
/// temporary folder, or a database of the test PostgreSQL server copied
/// from its template (which holds the schema).
class TempDatabase {
 public:
  explicit TempDatabase(bool demo = false, Engine engine = Engine::Sqlite) : engine_(engine) {
    if (engine == Engine::Postgres) {
      static std::atomic<int> counter{0};
      const std::string name = "kora_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
      admin("CREATE DATABASE " + name + " TEMPLATE kora_template");
      database_ = name;
      if (demo) connect()->execute(embedded::demo_data, ado::adCmdText | ado::adExecuteNoRecords);
      return;
    }
    // A folder of its own, never one left behind by an earlier process
    // that had the same process id.
    std::string pattern = (std::filesystem::temp_directory_path() / "kora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    dir_ = pattern;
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
