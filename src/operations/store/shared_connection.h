#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "ado/connection.h"

namespace kora::cli {

/// One connection to the database that several threads take turns on (the
/// service's company loops, its hourly prune, its page): opened on first
/// use, and again on the use after drop(), which a lost connection calls
/// for. Keeping to one bounds what a process asks of the server's
/// connections.
class SharedConnection {
 public:
  using Opener = std::function<ado::ConnectionPtr()>;
  /// `first`, when given, serves until it is dropped.
  explicit SharedConnection(Opener open, ado::ConnectionPtr first = nullptr)
      : open_(std::move(open)), connection_(std::move(first)) {}
  SharedConnection(const SharedConnection&) = delete;
  SharedConnection& operator=(const SharedConnection&) = delete;

  /// The connection for one thread while it lives.
  class Use {
   public:
    ado::Connection& operator*() const { return *connection_; }
    ado::Connection* operator->() const { return connection_.get(); }
    /// For objects that keep the connection (the component's data access):
    /// they must not outlive the Use.
    const ado::ConnectionPtr& ptr() const { return connection_; }

   private:
    friend class SharedConnection;
    Use(std::unique_lock<std::mutex> lock, ado::ConnectionPtr connection)
        : lock_(std::move(lock)), connection_(std::move(connection)) {}
    std::unique_lock<std::mutex> lock_;
    ado::ConnectionPtr connection_;
  };

  /// Waits for the connection, opening it when there is none
  /// (DatabaseUnreachable when it cannot be opened).
  Use use() {
    std::unique_lock lock(mutex_);
    if (stale_.exchange(false)) connection_.reset();
    if (!connection_) connection_ = open_();
    return Use(std::move(lock), connection_);
  }

  /// The connection is of no further use: the next use opens a new one.
  /// Never waits (a Use may be alive anywhere, in this thread too).
  void drop() { stale_ = true; }

 private:
  Opener open_;
  std::mutex mutex_;
  std::atomic<bool> stale_{false};
  ado::ConnectionPtr connection_;
};

}  // namespace kora::cli
