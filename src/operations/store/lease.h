#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <thread>

#include "ado/connection.h"
#include "store/shared_connection.h"

namespace kora::cli {

/// A process that holds leases: where it runs and which process it is.
struct LeaseOwner {
  std::string host;
  std::string bootId;  ///< the kernel's boot id: a pid means nothing across a reboot
  int64_t pid = 0;
  int64_t pidStart = 0;  ///< the process's start time in clock ticks since boot: a reused pid is another process
  std::string instance;  ///< which sender: "command line", or a service instance's name

  /// The text that identifies the owner in WM11_OWNER.
  std::string token() const;
  /// "host 'h', process 123 (command line)".
  std::string describe() const;
  /// This process.
  static LeaseOwner self(std::string instance);
  /// Whether the owner ran on this machine since its last boot and is gone.
  bool goneFromThisMachine() const;
};

/// What makes a document due for the sender that claims it.
enum class Due {
  New,         ///< no picking order at all (send --pending, serve)
  FirstSend,   ///< no picking order in 0, 1, 2 or 5
  ForcedSend,  ///< no picking order in 0 or 1 (send --force)
  Resend,      ///< its latest picking order is in 99
  Settle,      ///< always (reconciliation)
};

/// How long a lease lasts without renewal (KORA_LEASE_SECONDS, 120 by
/// default); a bad value is refused in one line.
int leaseSeconds();
/// How old a picking order of a document without a lease must be before it
/// is settled: KORA_SETTLE_MIN_AGE_S, by default twice the WMS client's call
/// deadline (KORA_WMSWS_CALL_TIMEOUT_MS, 60 s), so that a send of the host
/// or of the batch entry, which take no lease, has ended.
int settleMinAgeSeconds();

/// The database expression of "now" in whole seconds since 1970 (UTC), by
/// the database's clock, for `engine`.
std::string databaseNow(ado::Engine engine);
/// The same for a UTC date-time column.
std::string databaseEpochOf(ado::Engine engine, const std::string& column);

/// The leases of this process on one database. A claim takes a document's
/// lease in the same statement that finds it due, so two senders, on one
/// machine or several, never both work on it. Leases are renewed by a
/// thread of their own, on a connection of their own, while held, and
/// released by release() or when the object goes. Claims and releases may
/// come from several threads (the service's workers share one owner). One
/// connection serves claims, releases and renewals, one statement at a
/// time; lost, it is opened again by the next statement, and a release
/// that did not reach the database is made by the next one that does.
class Leases {
 public:
  using Opener = std::function<ado::ConnectionPtr()>;
  /// `open` makes the connection, and a new one after a loss.
  Leases(const Opener& open, LeaseOwner owner, int seconds = leaseSeconds());
  ~Leases();
  Leases(const Leases&) = delete;
  Leases& operator=(const Leases&) = delete;

  enum class Outcome {
    Taken,   ///< the lease is this process's
    Leased,  ///< another live sender holds it: `holder` says who
    NotDue,  ///< the document is not due (sent or under way meanwhile, or not failed any more)
  };
  struct Claim {
    Outcome outcome = Outcome::NotDue;
    std::optional<LeaseOwner> holder;
  };
  Claim claim(int32_t company, int64_t numreg, Due due);
  void release(int32_t company, int64_t numreg);

  /// Another sender's live lease on the document, if any.
  std::optional<LeaseOwner> heldByOther(int32_t company, int64_t numreg);

  const LeaseOwner& owner() const { return owner_; }

  /// The connection is of no further use (the database went away): the
  /// next statement opens a new one. Never waits.
  void dropConnection() { connection_.drop(); }

 private:
  /// Runs `statements` with the connection (held for them alone), after
  /// the releases still owed; a lost connection is dropped.
  template <typename Statements>
  auto onConnection(Statements statements);
  void releaseLeftOvers(ado::Connection& db);
  Claim claimOn(ado::Connection& db, int32_t company, int64_t numreg, Due due);
  bool tryInsert(ado::Connection& db, int32_t company, int64_t numreg, Due due);
  /// Whether the document is still due, asked anew once its lease is held.
  bool stillDue(ado::Connection& db, int32_t company, int64_t numreg, Due due);
  /// The lease row of a document: who holds it, and whether it no longer counts.
  struct Lease {
    LeaseOwner owner;
    bool expired = false;
    bool ownerGone = false;
  };
  std::optional<Lease> current(ado::Connection& db, int32_t company, int64_t numreg);
  void renewLoop();

  SharedConnection connection_;  // claims, releases and renewals take turns on it
  std::mutex unreleasedMutex_;
  std::set<std::pair<int32_t, int64_t>> unreleased_;  // released here, not yet in the database
  LeaseOwner owner_;
  std::string token_;
  int seconds_;
  std::string now_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  int held_ = 0;
  std::thread renewer_;
};

/// Holds one claimed lease for a scope and releases it at the end.
class LeaseGuard {
 public:
  LeaseGuard(Leases& leases, int32_t company, int64_t numreg) : leases_(leases), company_(company), numreg_(numreg) {}
  ~LeaseGuard();
  LeaseGuard(const LeaseGuard&) = delete;
  LeaseGuard& operator=(const LeaseGuard&) = delete;

 private:
  Leases& leases_;
  int32_t company_;
  int64_t numreg_;
};

}  // namespace kora::cli
