#include <climits>
#include <string>
#include <unordered_map>

#include "ado/backend.h"
#include "ado/errors.h"
#include "ado/recordset_impl.h"
#include "ado/sqlite/dialect.h"
#include "ado/sqlite/functions.h"
#include "ado/sqlite/handle.h"
#include "ado/sqlite/values.h"

namespace kora::ado {

namespace {

using namespace sqlite;

// Statements kept prepared per connection, keyed by their shape. The
// component's per-row queries differ only in their literals, so a few dozen
// shapes cover them; past the limit the cache starts over.
constexpr size_t kCacheLimit = 256;

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(const std::string& path, long lockWaitSeconds) : db_(openDatabase(path)) {
    setLockWait(lockWaitSeconds);
    registerFunctions(db_.get());
    // Several processes share a database file: readers do not block the writer.
    if (path != ":memory:" && !path.empty()) exec("PRAGMA journal_mode=WAL");
  }

  RecordsetPtr execute(const Request& request, long* recordsAffected) override {
    const Translation& translation = translationOf(request.text);
    const std::vector<StatementShape>& shapes = translation.shapes;
    const size_t parameterCount = translation.parameterCount;
    if (shapes.empty()) throw errors::invalidArgument("the command text holds no statement");
    size_t given = request.parameters ? request.parameters->size() : 0;
    if (parameterCount != given)
      throw errors::invalidArgument("the command text has " + std::to_string(parameterCount) + " parameter marks, " +
                                    std::to_string(given) + " values given");
    std::vector<std::unique_ptr<Recordset::Impl>> results;
    long affected = -1;
    for (const auto& shape : shapes) results.push_back(run(shape, request, affected));
    if (recordsAffected) *recordsAffected = affected;
    if (!request.wantRecords) return nullptr;
    for (size_t i = 1; i < results.size(); ++i) results.front()->pending.push_back(Recordset::fromImpl(std::move(results[i])));
    return Recordset::fromImpl(std::move(results.front()));
  }

  Engine engine() const override { return Engine::Sqlite; }

  void setLockWait(long seconds) override {
    const long long ms = seconds <= 0 || seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000LL;
    check(db_.get(), sqlite3_busy_timeout(db_.get(), static_cast<int>(ms)));
  }

 private:
  struct Translation {
    std::vector<StatementShape> shapes;
    size_t parameterCount = 0;
  };

  // The same command text comes back row after row (a warehouse check per
  // body row): its translation is kept, so the text is parsed once.
  const Translation& translationOf(std::string_view text) {
    auto it = translations_.find(text);
    if (it != translations_.end()) return it->second;
    Translation t;
    t.shapes = translate(text, &t.parameterCount);
    if (translations_.size() >= kCacheLimit) translations_.clear();
    return translations_.emplace(std::string(text), std::move(t)).first->second;
  }

  void exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    check(db_.get(), rc);
  }

  // A prepared statement and its columns. The columns are read from the
  // declared types once, and again only after SQLite has re-prepared the
  // statement (a schema change may have changed them).
  struct Prepared {
    Statement stmt;
    std::vector<ColumnKind> kinds;
    std::vector<FieldInfo> fields;
    int describedAt = -1;  // SQLITE_STMTSTATUS_REPREPARE when described

    void describe() {
      sqlite3_stmt* s = stmt.get();
      const int reprepared = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (describedAt == reprepared) return;
      const int columns = sqlite3_column_count(s);
      kinds.clear();
      fields.clear();
      for (int i = 0; i < columns; ++i) {
        const char* decl = sqlite3_column_decltype(s, i);
        kinds.push_back(columnKind(decl));
        fields.push_back(FieldInfo{sqlite3_column_name(s, i), declaredSubtype(decl)});
      }
      describedAt = reprepared;
    }
  };

  Prepared& statementFor(const StatementShape& shape, Prepared& once) {
    if (!shape.cacheable) {
      once.stmt = prepare(db_.get(), shape.sql);
      return once;
    }
    auto it = cache_.find(shape.sql);
    if (it != cache_.end()) return it->second;
    Prepared prepared;
    prepared.stmt = prepare(db_.get(), shape.sql, true);
    if (cache_.size() >= kCacheLimit) cache_.clear();
    return cache_.emplace(shape.sql, std::move(prepared)).first->second;
  }

  void bind(sqlite3_stmt* stmt, const StatementShape& shape, const Request& request) {
    int index = 0;
    for (const auto& b : shape.bindings) {
      ++index;
      int rc = SQLITE_OK;
      switch (b.kind) {
        case Binding::Kind::Integer: rc = sqlite3_bind_int64(stmt, index, b.integer); break;
        case Binding::Kind::Real: rc = sqlite3_bind_double(stmt, index, b.real); break;
        case Binding::Kind::Text:
          rc = sqlite3_bind_text(stmt, index, b.text.data(), static_cast<int>(b.text.size()), SQLITE_STATIC);
          break;
        case Binding::Kind::Parameter: rc = bindVariant(stmt, index, (*request.parameters)[b.parameter]); break;
      }
      check(db_.get(), rc);
    }
  }

  // Runs one statement; rows come back as an open recordset, anything else
  // as a closed one.
  std::unique_ptr<Recordset::Impl> run(const StatementShape& shape, const Request& request, long& affected) {
    Prepared once;
    Prepared& prepared = statementFor(shape, once);
    sqlite3_stmt* stmt = prepared.stmt.get();
    ResetOnExit reset(stmt);
    bind(stmt, shape, request);
    auto impl = std::make_unique<Recordset::Impl>();
    impl->forwardOnly = request.forwardOnly;
    // The first step re-prepares a statement whose tables changed since it
    // was prepared, so its columns are read after it.
    int rc = sqlite3_step(stmt);
    prepared.describe();
    const int columns = static_cast<int>(prepared.kinds.size());
    if (columns == 0) {
      while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
      check(db_.get(), rc);
      if (sqlite3_stmt_readonly(stmt) == 0) affected = (affected < 0 ? 0 : affected) + sqlite3_changes(db_.get());
      return impl;
    }
    const std::vector<ColumnKind>& kinds = prepared.kinds;
    for (const FieldInfo& field : prepared.fields) impl->store->appendField(field);
    std::vector<Variant> row;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      if (!request.wantRecords) continue;
      row.clear();
      row.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(readColumn(stmt, i, kinds[static_cast<size_t>(i)]));
      impl->store->appendRow(std::move(row));
      row = {};
    }
    check(db_.get(), rc);
    // INSERT ... RETURNING and the like change rows and return them.
    if (sqlite3_stmt_readonly(stmt) == 0) affected = (affected < 0 ? 0 : affected) + sqlite3_changes(db_.get());
    impl->state = ObjectState::Open;
    return impl;
  }

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  Database db_;
  std::unordered_map<std::string, Prepared> cache_;
  std::unordered_map<std::string, Translation, TextHash, std::equal_to<>> translations_;
};

}  // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::string& path, long lockWaitSeconds) {
  return std::make_unique<SqliteBackend>(path, lockWaitSeconds);
}

}  // namespace kora::ado
