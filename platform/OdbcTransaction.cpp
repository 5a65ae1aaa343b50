#include "platform/OdbcTransaction.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "platform/Error.h"

namespace vv::db {

namespace {

SQLHDBC Dbc(Connection& cn) { return static_cast<SQLHDBC>(cn.Handle()); }

std::string Diagnostico(SQLHDBC dbc) {
  SQLCHAR state[6] = {0};
  SQLCHAR msg[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len)))
    return "error desconocido de la base de datos";
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
}

void Autocommit(SQLHDBC dbc, bool on) {
  SQLULEN v = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(v), 0);
  if (!SQL_SUCCEEDED(rc)) throw Error("Error de base de datos (transacci\xF3n): " + Diagnostico(dbc));
}

}  // namespace

Transaction::Transaction(Connection& cn) : cn_(cn) { Autocommit(Dbc(cn_), false); }

Transaction::~Transaction() {
  Rollback();
  SQLSetConnectAttr(Dbc(cn_), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void Transaction::Commit() {
  if (!abierta_) return;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, Dbc(cn_), SQL_COMMIT);
  if (!SQL_SUCCEEDED(rc)) throw Error("Error de base de datos (confirmaci\xF3n): " + Diagnostico(Dbc(cn_)));
  abierta_ = false;
}

void Transaction::Rollback() noexcept {
  if (!abierta_) return;
  SQLEndTran(SQL_HANDLE_DBC, Dbc(cn_), SQL_ROLLBACK);
  abierta_ = false;
}

}  // namespace vv::db
