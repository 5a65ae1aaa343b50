// The database connections a resident process keeps between its requests,
// one per connection key (connection string and limits). A request takes
// the kept connection, made sound again, or a new one, and gives it back
// when it ends; a connection that failed is dropped instead, so the next
// request opens a new one. A CGI process keeps nothing: keeping is turned
// on only by the resident loop.
#pragma once

#include <memory>
#include <string>

#include "platform/Odbc.h"

namespace vv::db {

class ConnectionPool {
 public:
  // Turns keeping on or off; turning it off closes every kept connection.
  void Keep(bool on);
  bool Keeping() const { return keep_; }

  // The kept connection of these arguments, reset (Connection::Reset), or a
  // new one when none is kept or the kept one no longer answers. *reused
  // tells which. Raises as Connection's constructor does.
  std::unique_ptr<Connection> Take(const std::string& connectionString, const Limits& limits,
                                   bool* reused = nullptr);
  // Gives a connection back at the end of its request: kept when keeping is
  // on and it still answers (a later one of the same key replaces it),
  // closed otherwise. Never raises.
  void Give(std::unique_ptr<Connection> c) noexcept;

  // Closes every kept connection.
  void Clear() noexcept;

 private:
  bool keep_ = false;
  std::unique_ptr<Connection> kept_;  // requests of one site use one connection string
};

// The process's connection pool.
ConnectionPool& Pool();

}  // namespace vv::db
