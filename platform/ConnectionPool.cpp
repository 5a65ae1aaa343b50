#include "platform/ConnectionPool.h"

#include <exception>

#include "platform/Log.h"

namespace vv::db {

void ConnectionPool::Keep(bool on) {
  keep_ = on;
  if (!on) Clear();
}

std::unique_ptr<Connection> ConnectionPool::Take(const std::string& connectionString, const Limits& limits,
                                                 bool* reused) {
  if (reused) *reused = false;
  if (kept_ && kept_->Key() == ConnectionKey(connectionString, limits)) {
    std::unique_ptr<Connection> c = std::move(kept_);
    try {
      c->Reset();
      if (reused) *reused = true;
      return c;
    } catch (const std::exception& e) {
      // A restarted server or a cut link: the next try is a new connection.
      Escribe(std::string("Conexion guardada descartada: ") + e.what());
    }
  }
  return std::make_unique<Connection>(connectionString, limits);
}

void ConnectionPool::Give(std::unique_ptr<Connection> c) noexcept {
  if (!c) return;
  try {
    if (keep_ && c->Alive()) kept_ = std::move(c);
  } catch (...) {
  }
}

void ConnectionPool::Clear() noexcept { kept_.reset(); }

ConnectionPool& Pool() {
  static ConnectionPool pool;
  return pool;
}

}  // namespace vv::db
