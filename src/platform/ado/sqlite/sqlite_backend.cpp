#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>

#include "ado/backend.h"
#include "ado/errors.h"
#include "ado/recordset_impl.h"
#include "ado/text_hash.h"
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
  // The journal mode is the file's own (the database's creator sets WAL):
  // switching it here would write to every file opened, read-only ones too.
  SqliteBackend(const std::string& path, long lockWaitSeconds, bool readOnly)
      : db_(openDatabase(path, readOnly ? Access::ReadOnly : Access::ReadWrite)) {
    setLockWait(lockWaitSeconds);
    registerFunctions(db_.get());
  }

  RecordsetPtr execute(const Request& request, long* recordsAffected) override {
    Translation& translation = checkedTranslation(request);
    const std::vector<StatementShape>& shapes = translation.shapes;
    long affected = -1;
    auto first = run(shapes.front(), translation.prepared.front(), request, affected);
    for (size_t i = 1; i < shapes.size(); ++i) {
      auto later = run(shapes[i], translation.prepared[i], request, affected);
      if (request.wantRecords) first->pending.push_back(Recordset::fromImpl(std::move(later)));
    }
    if (recordsAffected) *recordsAffected = affected;
    if (!request.wantRecords) return nullptr;
    return Recordset::fromImpl(std::move(first));
  }

  FirstRow firstRow(const Request& request) override {
    Translation& translation = checkedTranslation(request);
    const std::vector<StatementShape>& shapes = translation.shapes;
    long affected = -1;
    FirstRow row = lookup(shapes.front(), translation.prepared.front(), request, affected);
    for (size_t i = 1; i < shapes.size(); ++i) run(shapes[i], translation.prepared[i], request, affected);
    return row;
  }

  Engine engine() const override { return Engine::Sqlite; }

  void setLockWait(long seconds) override {
    lockWait_ = std::chrono::milliseconds(seconds <= 0 || seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000LL);
    // SQLite's own timeout, but with a word after a second of waiting.
    check(db_.get(), sqlite3_busy_handler(db_.get(), &SqliteBackend::onBusy, this));
  }

  void setLockWaitNotice(std::function<void()> notice) override { lockWaitNotice_ = std::move(notice); }

 private:
  // SQLite's busy handler: waits in growing steps (as its own busy timeout
  // does) until the lock is free or the wait is over; `count` starts at 0
  // for each new wait.
  static int onBusy(void* self, int count) {
    auto& backend = *static_cast<SqliteBackend*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
      backend.busySince_ = now;
      backend.noticed_ = false;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - backend.busySince_);
    if (waited >= backend.lockWait_) return 0;
    if (!backend.noticed_ && waited >= std::chrono::seconds(1)) {
      backend.noticed_ = true;
      if (backend.lockWaitNotice_) backend.lockWaitNotice_();
    }
    static constexpr int kStepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step = kStepsMs[std::min<size_t>(static_cast<size_t>(count), std::size(kStepsMs) - 1)];
    const auto left = backend.lockWait_ - waited;
    sqlite3_sleep(static_cast<int>(std::min<long long>(step, left.count())));
    return 1;
  }

  // A prepared statement and its columns. The columns are read from the
  // declared types once, and again only after SQLite has re-prepared the
  // statement (a schema change may have changed them); every result of the
  // statement shares them.
  struct Prepared {
    Statement stmt;
    std::vector<ColumnKind> kinds;
    std::shared_ptr<detail::FieldList> fields;
    int describedAt = -1;  // SQLITE_STMTSTATUS_REPREPARE when described

    void describe() {
      sqlite3_stmt* s = stmt.get();
      const int reprepared = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (describedAt == reprepared) return;
      const int columns = sqlite3_column_count(s);
      kinds.clear();
      // A new list: results read before keep the columns they were read with.
      fields = std::make_shared<detail::FieldList>();
      for (int i = 0; i < columns; ++i) {
        const char* decl = sqlite3_column_decltype(s, i);
        kinds.push_back(columnKind(decl));
        fields->append(FieldInfo{sqlite3_column_name(s, i), declaredSubtype(decl)});
      }
      describedAt = reprepared;
    }
  };

  struct Translation {
    std::vector<StatementShape> shapes;
    size_t parameterCount = 0;
    /// The kept statement of each shape once it has run (nullptr before,
    /// and for shapes that are prepared afresh each time): a text seen
    /// before goes straight to its statements.
    std::vector<std::shared_ptr<Prepared>> prepared;
  };

  // The translation of a request's text, with its parameter marks matched
  // against the values given.
  Translation& checkedTranslation(const Request& request) {
    Translation& translation = translationOf(request.text);
    if (translation.shapes.empty()) throw errors::invalidArgument("the command text holds no statement");
    const size_t given = request.parameters ? request.parameters->size() : 0;
    if (translation.parameterCount != given)
      throw errors::invalidArgument("the command text has " + std::to_string(translation.parameterCount) +
                                    " parameter marks, " + std::to_string(given) + " values given");
    return translation;
  }

  // The same command text comes back row after row (a warehouse check per
  // body row): its translation is kept, so the text is parsed once.
  Translation& translationOf(std::string_view text) {
    auto it = translations_.find(text);
    if (it != translations_.end()) return it->second;
    Translation t;
    t.shapes = translate(text, &t.parameterCount);
    t.prepared.resize(t.shapes.size());
    if (translations_.size() >= kCacheLimit) translations_.clear();
    return translations_.emplace(std::string(text), std::move(t)).first->second;
  }

  // The kept statement of a shape: the one its text found before, else the
  // one another text of the same shape prepared, else a new one.
  Prepared& statementFor(const StatementShape& shape, std::shared_ptr<Prepared>& known, Prepared& once) {
    if (!shape.cacheable) {
      once.stmt = prepare(db_.get(), shape.sql);
      return once;
    }
    if (known) return *known;
    auto it = cache_.find(shape.sql);
    if (it == cache_.end()) {
      auto prepared = std::make_shared<Prepared>();
      prepared->stmt = prepare(db_.get(), shape.sql, true);
      if (cache_.size() >= kCacheLimit) cache_.clear();
      it = cache_.emplace(shape.sql, std::move(prepared)).first;
    }
    known = it->second;
    return *known;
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

  // Binds a kept statement and takes its first step. The first step
  // re-prepares a statement whose tables changed since it was prepared, so
  // its columns are read after it.
  int start(Prepared& prepared, const StatementShape& shape, const Request& request) {
    bind(prepared.stmt.get(), shape, request);
    const int rc = sqlite3_step(prepared.stmt.get());
    prepared.describe();
    return rc;
  }

  void countChanges(sqlite3_stmt* stmt, long& affected) {
    // INSERT ... RETURNING and the like change rows and return them.
    if (sqlite3_stmt_readonly(stmt) == 0) affected = (affected < 0 ? 0 : affected) + sqlite3_changes(db_.get());
  }

  // Runs one statement; rows come back as an open recordset, anything else
  // as a closed one.
  std::unique_ptr<Recordset::Impl> run(const StatementShape& shape, std::shared_ptr<Prepared>& known,
                                       const Request& request, long& affected) {
    Prepared once;
    Prepared& prepared = statementFor(shape, known, once);
    sqlite3_stmt* stmt = prepared.stmt.get();
    ResetOnExit reset(stmt);
    int rc = start(prepared, shape, request);
    if (prepared.kinds.empty()) {
      while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
      check(db_.get(), rc);
      countChanges(stmt, affected);
      auto impl = std::make_unique<Recordset::Impl>();
      impl->forwardOnly = request.forwardOnly;
      return impl;
    }
    auto impl = std::make_unique<Recordset::Impl>(std::make_shared<detail::RowStore>(prepared.fields));
    impl->forwardOnly = request.forwardOnly;
    detail::RowStore& store = *impl->store;
    const std::vector<ColumnKind>& kinds = prepared.kinds;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
      if (!request.wantRecords) continue;
      store.appendRowOf([&](size_t i) { return readColumn(stmt, static_cast<int>(i), kinds[i]); });
    }
    check(db_.get(), rc);
    countChanges(stmt, affected);
    impl->state = ObjectState::Open;
    return impl;
  }

  // Runs one statement as run() does, keeping only the first value of its
  // first row: no recordset for a lookup made once per body row.
  FirstRow lookup(const StatementShape& shape, std::shared_ptr<Prepared>& known, const Request& request,
                  long& affected) {
    Prepared once;
    Prepared& prepared = statementFor(shape, known, once);
    sqlite3_stmt* stmt = prepared.stmt.get();
    ResetOnExit reset(stmt);
    int rc = start(prepared, shape, request);
    FirstRow row;
    row.returnsRows = !prepared.kinds.empty();
    if (row.returnsRows && rc == SQLITE_ROW) {
      row.found = true;
      row.first = readColumn(stmt, 0, prepared.kinds.front());
    }
    // The later rows are stepped through as for a recordset, so an error
    // they raise fails the lookup too.
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    check(db_.get(), rc);
    countChanges(stmt, affected);
    return row;
  }

  Database db_;
  std::chrono::milliseconds lockWait_{30'000};
  std::function<void()> lockWaitNotice_;
  std::chrono::steady_clock::time_point busySince_;
  bool noticed_ = false;
  std::unordered_map<std::string, std::shared_ptr<Prepared>> cache_;
  std::unordered_map<std::string, Translation, TextHash, std::equal_to<>> translations_;
};

}  // namespace

std::unique_ptr<Backend> openSqliteBackend(const std::string& path, long lockWaitSeconds, bool readOnly) {
  return std::make_unique<SqliteBackend>(path, lockWaitSeconds, readOnly);
}

}  // namespace kora::ado
