// One send of a large document with lots and serial numbers, end to end:
// the reference host loads it, the plug-in sends it through the WMS client
// to the reference WMS running in its own process on loopback, answering at
// once or after a simulated network latency. Beside it, a hand-written
// floor that runs the same SQL queries as prepared sqlite3 statements and
// makes the same WMS client calls with records built beforehand: what is
// left between the two is the plug-in's own work.
//
// Each send is measured cold: no session is live when it starts. Counters
// per send: round trips (requests the WMS received), sessions opened, the
// round trips times the latency (the wait a network would impose) and the
// wall time against it; peak_rss_MiB is the sending process's own, the WMS
// runs in a process of its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "ado/connection.h"
#include "com/dispatcher.h"
#include "com/registry.h"
#include "database/erp_database.h"
#include "external/host.h"
#include "host/active_interface.h"
#include "host/reg_doc.h"
#include "plugin/CLSWM_PLUGINREGDOC.h"
#include "wmsws/factory.h"
#include "null_log.h"
#include "plugin_on_document.h"
#include "sim_process.h"
#include "wms_floor.h"
#if __has_include("wmsws/session_cache.h")
#include "wmsws/session_cache.h"
#define KORA_BENCH_SESSION_CACHE 1
#endif

namespace {

using kora::automation::Variant;
namespace ext = kora::external;

using kora::bench::kPassword;
using kora::bench::kUser;
using kora::bench::SimProcess;
constexpr int kSerialEvery = 10;  // one row in ten carries a serial number

using kora::bench::NullLog;

/// A database with company 1 pointed at the simulator and one document of
/// `rows` goods rows, each with two lots; every tenth row's second lot
/// carries a serial number.
struct Document {
  std::filesystem::path path;
  kora::ado::ConnectionPtr conn;
  int rows;
  int64_t numreg;

  Document(int rows_, const std::string& baseUrl) : rows(rows_), numreg(5000000 + rows_) {
    path = std::filesystem::temp_directory_path() /
           ("kora-send-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rows) + ".sqlite");
    kora::database::createDatabase(path, {.demo = true, .overwrite = true});
    conn = kora::ado::openConnection("Provider=SQLite;Data Source=" + path.string());
    exec("UPDATE WM00_CONFIG SET WM00_WABASEURL = '" + baseUrl + "', WM00_WAUTENTE = '" + kUser +
         "', WM00_WAPASSWORD = 'X' WHERE WM00_DITTA_CG18 = 1");
    const std::string n = std::to_string(numreg);
    exec("BEGIN");
    exec("INSERT INTO DO11_DOCTESTATA VALUES (1, " + n +
         ", 'DDT', 10, 0, 0, 1001, '2026-12-01', 77, '1', 'bench', '01', 101, 'REP1')");
    for (int r = 1; r <= rows; ++r) {
      const std::string row = std::to_string(r);
      exec("INSERT INTO DO30_DOCCORPO VALUES (1, " + n + ", " + row + ", " + row + ", 0, 'ART-" + row +
           "', 'OPT', 'PZ', 'KG', 9, 1, '0" + std::to_string(1 + r % 2) + "', 101, NULL)");
      exec("INSERT INTO DO52_LOTTIMATRICOLE VALUES (1, " + n + ", " + row + ", 1, 'LOT-A', NULL, 4, 0.5)");
      const std::string serial = r % kSerialEvery == 0 ? "'SN-" + row + "'" : "NULL";
      exec("INSERT INTO DO52_LOTTIMATRICOLE VALUES (1, " + n + ", " + row + ", 2, 'LOT-B', " + serial + ", 5, 0.5)");
    }
    exec("COMMIT");
  }
  ~Document() {
    conn.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  }
  void exec(const std::string& sql) { conn->execute(sql, kora::ado::adCmdText | kora::ado::adExecuteNoRecords); }
};

struct Environment {
  std::map<int, std::unique_ptr<SimProcess>> sims;  // by latency
  std::map<std::pair<int, int>, std::unique_ptr<Document>> documents;
  kora::com::ScopedClass log{ext::kSrvLogProgId, [] { return std::make_shared<NullLog>(); }};
  kora::com::ScopedClass wms{ext::kWmsClientProgId, [] { return kora::wmsws::createWmsClient(); }};
  kora::com::ScopedClass decrypt{kora::external::kQrvCryptProgId, [] {
                                   auto d = std::make_shared<kora::com::Dispatcher>();
                                   d->method("XORDecryptGeneric", [](std::span<Variant>) { return Variant(kPassword); });
                                   return d;
                                 }};

  SimProcess& sim(int latencyMs) {
    auto& s = sims[latencyMs];
    if (!s) s = std::make_unique<SimProcess>(latencyMs);
    return *s;
  }
  Document& document(int rows, int latencyMs = 0) {
    auto& d = documents[{rows, latencyMs}];
    if (!d) d = std::make_unique<Document>(rows, sim(latencyMs).baseUrl());
    return *d;
  }
};

Environment& environment() {
  static Environment e;
  return e;
}

void reportPeakMemory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["rows"] = static_cast<double>(state.range(0));
}

/// No session live, no idle connection: each send starts cold.
void startCold(const SimProcess& sim) {
#ifdef KORA_BENCH_SESSION_CACHE
  kora::wmsws::SessionCache::shared().clear();
#endif
  sim.resetCounters();
}

/// Args: rows, latency in ms.
void BM_Send_Plugin(benchmark::State& state) {
  const int latencyMs = static_cast<int>(state.range(1));
  auto& doc = environment().document(static_cast<int>(state.range(0)), latencyMs);
  const SimProcess& sim = environment().sim(latencyMs);
  double roundTrips = 0, sessions = 0, waited = 0;
  for (auto _ : state) {
    state.PauseTiming();
    startCold(sim);
    kora::bench::PluginOnDocument opened(doc.conn, doc.numreg);
    state.ResumeTiming();
    if (!opened.plugin.SendDocumentToWMS()) state.SkipWithError("the send failed");
    state.PauseTiming();
    const auto counts = sim.counters();
    roundTrips += counts.roundTrips;
    sessions += counts.sessionsOpened;
    waited += counts.roundTrips * latencyMs;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["round_trips"] = roundTrips / n;
  state.counters["sessions_opened"] = sessions / n;
  state.counters["latency_ms"] = latencyMs;
  state.counters["rt_x_latency_ms"] = waited / n;
  reportPeakMemory(state);
}

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool step() {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error("sqlite3_step");
    return rc == SQLITE_ROW;
  }
  void reset() { sqlite3_reset(st); }
};

struct DbHandle {
  sqlite3* db = nullptr;
  explicit DbHandle(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~DbHandle() { sqlite3_close(db); }
};

/// The statements of the send, prepared before the clock starts.
struct FloorStatements {
  Stmt config, warehouse, prog, insert, update;
  explicit FloorStatements(sqlite3* db)
      : config(db, "SELECT * FROM WM02_LISTEWMS WHERE WM02_DITTA_CG18 = 1 AND WM02_CODDOCUM_MG36 = 'DDT' "
                   "AND WM02_INDINVIO = 0 AND WM02_INDTIPODOC = 0"),
        warehouse(db, "SELECT * FROM WM01_DEPOSITIWMS WHERE WM01_DITTA_CG18 = 1 AND WM01_CODDEP_MG58 = ?"),
        prog(db, "SELECT IFNULL(MAX(WM10_PROGINVIO), 0) + 1 FROM WM10_ORDPREL WHERE WM10_DITTA_CG18 = 1 AND "
                 "WM10_NUMREG_CO99 = ?"),
        insert(db, "INSERT INTO WM10_ORDPREL (WM10_DITTA_CG18, WM10_NUMREG_CO99, WM10_MASTERKEY, "
                   "WM10_PROCESSOWMS, WM10_INDSTATO, WM10_PROGINVIO) VALUES (1, ?, ?, 'PICK_OUT', 0, ?)"),
        update(db, "UPDATE WM10_ORDPREL SET WM10_INDSTATO = ? WHERE WM10_ID = ?") {}
};

/// The timed part of the floor, a function of its own so that a callgrind
/// count of it (--toggle-collect='*sendByHand*') is the floor alone: the
/// configuration, one lookup per distinct warehouse, the picking order, and
/// the WMS calls. The error's description, or "".
[[gnu::noinline]] std::string sendByHand(sqlite3* db, FloorStatements& st, const Document& doc,
                                         kora::bench::WmsFloor& wms, const std::string& key, int progSend,
                                         const std::string& baseUrl) {
  st.config.step();
  for (int w = 0; w < 2; ++w) {
    const std::string wh = kora::bench::warehouseOfRow(w, 2);
    sqlite3_bind_text(st.warehouse.st, 1, wh.c_str(), -1, SQLITE_TRANSIENT);
    if (!st.warehouse.step()) return "warehouse " + wh;
    st.warehouse.reset();
  }
  sqlite3_bind_int64(st.prog.st, 1, doc.numreg);
  st.prog.step();
  sqlite3_bind_int64(st.insert.st, 1, doc.numreg);
  sqlite3_bind_text(st.insert.st, 2, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st.insert.st, 3, progSend);
  st.insert.step();
  const int64_t id = sqlite3_last_insert_rowid(db);
  auto setState = [&](int s) {
    sqlite3_bind_int(st.update.st, 1, s);
    sqlite3_bind_int64(st.update.st, 2, id);
    st.update.step();
    st.update.reset();
  };
  setState(1);
  std::string error = wms.send(baseUrl, kUser, kPassword);
  setState(2);
  return error;
}

/// The lookups the send needs and the same WMS calls, with every record
/// built and every statement prepared before the clock starts.
void BM_Send_Floor(benchmark::State& state) {
  auto& doc = environment().document(static_cast<int>(state.range(0)));
  const std::string baseUrl = environment().sim(0).baseUrl();
  DbHandle db(doc.path.string());
  int progSend = 1000;  // above the plug-in's numbers: master keys stay distinct
  for (auto _ : state) {
    state.PauseTiming();
    ++progSend;
    const std::string key = std::to_string(doc.numreg) + "|1|" + std::to_string(progSend);
    kora::bench::WmsFloor wms(doc.rows, 2, kSerialEvery, key);
    FloorStatements statements(db.db);
    state.ResumeTiming();
    if (const std::string error = sendByHand(db.db, statements, doc, wms, key, progSend, baseUrl); !error.empty())
      state.SkipWithError(error.c_str());
  }
  reportPeakMemory(state);
}

BENCHMARK(BM_Send_Plugin)
    ->ArgNames({"rows", "latency_ms"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Send_Floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
