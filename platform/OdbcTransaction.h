// One database transaction on an ODBC connection: statements run between its
// start and Commit() are kept or dropped together, so a save that writes two
// tables never leaves one of them written alone. A transaction that is not
// committed (an exception, an early return, a check meant to change nothing)
// is rolled back when the object goes away.
#pragma once

#include "platform/Odbc.h"

namespace vv::db {

class Transaction {
 public:
  // Turns the connection's autocommit off; raises vv::Error when the driver
  // refuses.
  explicit Transaction(Connection& cn);
  // Rolls back unless committed, and turns autocommit on again. Never raises.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Makes the statements permanent; raises vv::Error when the database refuses.
  void Commit();
  // Drops the statements run so far. Never raises.
  void Rollback() noexcept;

 private:
  Connection& cn_;
  bool abierta_ = true;
};

}  // namespace vv::db
