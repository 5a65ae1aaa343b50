#include "platform/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv::db {

namespace {

// The driver's own diagnostic records, joined, for the error message.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  std::string out;
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    SQLCHAR state[6] = {0};
    SQLCHAR msg[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!out.empty()) out += "; ";
    out += std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
  }
  return out.empty() ? std::string("error desconocido de la base de datos") : out;
}

// A statement stopped by a time limit or by a lock held elsewhere: SQLite's
// "database is locked" (its busy time-out ran out), PostgreSQL's statement
// time-out or cancel (57014) and lock time-out (55P03), the ODBC time-outs.
bool EsEspera(const std::string& diag) {
  for (const char* marca : {"database is locked", "database table is locked", "57014", "55P03", "HYT00", "HYT01",
                            "statement timeout", "lock timeout"})
    if (FindNoCase(diag, marca) != std::string::npos) return true;
  return false;
}

// The failure of a statement: a clear message when it waited too long.
Error FalloBase(const std::string& prefijo, const std::string& diag) {
  if (EsEspera(diag)) return Error(std::string(kBaseOcupada) + " (" + diag + ")");
  return Error(prefijo + diag);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
    throw FalloBase(std::string("Error de base de datos (") + what + "): ", Diagnostics(type, h));
}

bool TieneClave(const std::vector<std::pair<std::string, std::string>>& pares, const char* clave) {
  for (const auto& [k, v] : pares)
    if (EqualsNoCase(k, clave)) return true;
  return false;
}

// Parses "a=b;c={d;e}" into pairs, keeping braces around values.
std::vector<std::pair<std::string, std::string>> SplitPairs(const std::string& s) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find('=', i);
    size_t semi = s.find(';', i);
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      std::string name = Trim(s.substr(i, semi == std::string::npos ? std::string::npos : semi - i));
      if (!name.empty()) out.emplace_back(name, "");
      if (semi == std::string::npos) break;
      i = semi + 1;
      continue;
    }
    std::string name = Trim(s.substr(i, eq - i));
    size_t v = eq + 1;
    size_t end;
    if (v < s.size() && s[v] == '{') {
      size_t close = s.find('}', v);
      end = close == std::string::npos ? s.size() : close + 1;
      end = s.find(';', end);
    } else {
      end = s.find(';', v);
    }
    std::string value = s.substr(v, end == std::string::npos ? std::string::npos : end - v);
    out.emplace_back(name, value);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return out;
}

bool IsPasswordKey(const std::string& k) {
  return EqualsNoCase(k, "PWD") || EqualsNoCase(k, "Password");
}

struct Bound {
  std::vector<std::string> values;
  std::vector<SQLLEN> lengths;
};

// Binds every parameter as SQL_C_CHAR text; the buffers live in `b` until the
// statement has run.
void BindParams(SQLHSTMT st, const Params& params, Bound& b) {
  b.values.resize(params.size());
  b.lengths.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    SQLLEN column = 1;
    if (params[i]) {
      b.values[i] = *params[i];
      b.lengths[i] = static_cast<SQLLEN>(b.values[i].size());
      column = b.values[i].size() > 0 ? static_cast<SQLLEN>(b.values[i].size()) : 1;
    } else {
      b.lengths[i] = SQL_NULL_DATA;
    }
    SQLSMALLINT sqlType = column > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
    SQLRETURN rc = SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                    sqlType, static_cast<SQLULEN>(column), 0,
                                    b.values[i].data(), static_cast<SQLLEN>(b.values[i].size()),
                                    &b.lengths[i]);
    Check(rc, SQL_HANDLE_STMT, st, "parámetro");
  }
}

// Reads one column of the current row as text, in chunks; nullopt for NULL.
// Most values are short and a driver may write the whole buffer it is given
// (SQLite's pads it with zeros), so the first chunk is small and only a
// longer value is read on in large ones.
std::optional<std::string> ReadText(SQLHSTMT st, SQLUSMALLINT col) {
  std::string out;
  char corto[512];
  std::vector<char> largo;
  char* buf = corto;
  SQLLEN tam = sizeof corto;
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st, col, SQL_C_CHAR, buf, tam, &ind);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, st, "lectura de columna");
    if (ind == SQL_NULL_DATA) return std::nullopt;
    size_t n = (ind == SQL_NO_TOTAL || ind >= tam) ? static_cast<size_t>(tam) - 1 : static_cast<size_t>(ind);
    out.append(buf, n);
    if (rc == SQL_SUCCESS) break;
    if (largo.empty()) {
      largo.resize(64 * 1024);
      buf = largo.data();
      tam = static_cast<SQLLEN>(largo.size());
    }
  }
  return out;
}

SQLHSTMT NewStatement(Connection& cn) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(cn.Handle()), &st), SQL_HANDLE_DBC,
        cn.Handle(), "sentencia");
  return st;
}

// Binds and executes the text at once; frees the statement and raises on
// failure. Executed directly, a statement costs a server such as PostgreSQL
// one round trip (parse, bind and execute sent together, unnamed) instead
// of three for a prepared one (prepare, execute, and the release of the
// prepared statement). Repite prepares the text when a query is repeated.
void Run(SQLHSTMT st, std::string_view sql, const Params& params, Bound& b) {
  std::string text(sql);
  try {
    BindParams(st, params, b);
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw;
  }
  SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    std::string msg = Diagnostics(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw FalloBase("Error de base de datos: ", msg);
  }
}

}  // namespace

const char* const kBaseOcupada =
    "La base de datos est\xE1 ocupada o no responde a tiempo; int\xE9ntelo de nuevo en unos minutos";

namespace {
bool EsSqlite(const std::vector<std::pair<std::string, std::string>>& pares) {
  for (const auto& [k, v] : pares)
    if (EqualsNoCase(k, "DRIVER") && FindNoCase(v, "sqlite") != std::string::npos) return true;
  return false;
}
}  // namespace

// The SQLite driver's own busy handler, which this time-out of the
// connection string bounds, gives way to SQLite's busy time-out, which the
// connection sets (and lowers) itself.
constexpr int kDriverBusyMs = 100;

std::string WithDriverLimits(const std::string& odbc, const Limits&) {
  auto pares = SplitPairs(odbc);
  if (!EsSqlite(pares)) return odbc;
  std::string out = odbc;
  if (!out.empty() && out.back() != ';') out += ";";
  if (!TieneClave(pares, "Timeout")) out += "Timeout=" + std::to_string(kDriverBusyMs) + ";";
  if (!TieneClave(pares, "NoCreat")) out += "NoCreat=1;";
  return out;
}

std::string OdbcConnectionString(const std::string& base) {
  auto pairs = SplitPairs(base);
  bool ado = false;
  for (auto& [k, v] : pairs)
    if (EqualsNoCase(k, "Provider")) ado = true;
  if (!ado) return base;
  std::string out;
  for (auto& [k, v] : pairs) {
    std::string key;
    if (EqualsNoCase(k, "Data Source")) key = "DSN";
    else if (EqualsNoCase(k, "User ID")) key = "UID";
    else if (EqualsNoCase(k, "Password")) key = "PWD";
    else if (EqualsNoCase(k, "Initial Catalog")) key = "DATABASE";
    else continue;  // Provider, Persist Security Info ... mean nothing to ODBC
    out += key + "=" + v + ";";
  }
  return out;
}

// A value that holds ";" or braces must be enclosed in braces, with "}"
// doubled, or it would end the value early.
static std::string QuoteValue(const std::string& v) {
  if (v.find_first_of(";{}") == std::string::npos && v == Trim(v)) return v;
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string WithCredentials(const std::string& base, const std::string& user,
                            const std::string& password) {
  std::string out;
  for (auto& [k, v] : SplitPairs(OdbcConnectionString(base))) {
    if (IsPasswordKey(k) || EqualsNoCase(k, "UID") || EqualsNoCase(k, "User ID")) continue;
    out += k + "=" + v + ";";
  }
  return out + "UID=" + QuoteValue(user) + ";PWD=" + QuoteValue(password) + ";";
}

std::optional<std::string> CredentialOf(const std::string& cs, const std::string& key) {
  bool pwd = EqualsNoCase(key, "PWD");
  for (auto& [k, v] : SplitPairs(OdbcConnectionString(cs))) {
    bool match = pwd ? IsPasswordKey(k) : (EqualsNoCase(k, "UID") || EqualsNoCase(k, "User ID"));
    if (!match) continue;
    if (v.size() < 2 || v.front() != '{' || v.back() != '}') return v;
    std::string inner;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      inner += v[i];
      if (v[i] == '}' && i + 2 < v.size() && v[i + 1] == '}') ++i;
    }
    return inner;
  }
  return std::nullopt;
}

std::string MaskPassword(const std::string& cs) {
  auto pairs = SplitPairs(cs);
  std::string out;
  for (auto& [k, v] : pairs) {
    if (!out.empty()) out += ";";
    out += k + "=" + (IsPasswordKey(k) ? std::string("****") : v);
  }
  return out;
}

std::string ConnectionKey(const std::string& connectionString, const Limits& limits) {
  return std::to_string(limits.connectS) + "/" + std::to_string(limits.statementS) + "/" +
         std::to_string(limits.lockS) + "|" + connectionString;
}

Connection::Connection(const std::string& connectionString, const Limits& limits)
    : key_(ConnectionKey(connectionString, limits)), lockMs_(limits.lockS * 1000LL), lockWaitMs_(lockMs_) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw Error("No se puede iniciar ODBC");
  env_ = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw Error("No se puede iniciar ODBC");
  }
  dbc_ = dbc;
  std::string cs = WithDriverLimits(OdbcConnectionString(connectionString), limits);
  sqlite_ = EsSqlite(SplitPairs(cs));
  // The SQLite driver would take a login time-out as its busy time-out (in
  // place of the lock limit it was given): it gets none.
  if (!sqlite_)
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(limits.connectS)), 0);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                  static_cast<SQLSMALLINT>(cs.size()), out, sizeof out, &outLen,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    std::string msg = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    dbc_ = env_ = nullptr;
    throw Error("No se puede conectar con la base de datos: " + msg);
  }
  // PostgreSQL holds the limits per session: a statement or a lock wait past
  // them is cancelled by the server itself. Both are set by one statement,
  // one round trip of every request's start.
  try {
    if (sqlite_) SetLockWait(lockMs_);
    if (FindNoCase(DbmsName(), "PostgreSQL") != std::string::npos) {
      postgres_ = true;
      sesion_ = "SELECT set_config('statement_timeout', '" + std::to_string(limits.statementS * 1000) +
                "', false), set_config('lock_timeout', '" + std::to_string(limits.lockS * 1000) + "', false)";
      Execute(sesion_);
    }
  } catch (...) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    dbc_ = env_ = nullptr;
    throw;
  }
}

Connection::~Connection() {
  if (dbc_) {
    SQLDisconnect(static_cast<SQLHDBC>(dbc_));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  }
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
}

void Connection::SetRequestBudget(int seconds) {
  budgetMs_ = seconds < 0 ? -1 : seconds * 1000LL;
  spent_ = Clock::duration::zero();
  if (lockWaitMs_ != lockMs_) SetLockWait(lockMs_);
}

// A lock wait below this would fail a statement that meets another process's
// write of a moment, which SQLite makes every writer wait for.
constexpr long long kMinLockWaitMs = 100;
// The wait is lowered only in steps of this: the statement that lowers it
// costs PostgreSQL a round trip.
constexpr long long kLockWaitStepMs = 500;

void Connection::FitLockWait() {
  if (budgetMs_ < 0) return;
  long long left = budgetMs_ - std::chrono::duration_cast<std::chrono::milliseconds>(spent_).count();
  long long want = std::max(kMinLockWaitMs, std::min(lockMs_, left));
  if (want < lockWaitMs_ - kLockWaitStepMs || (want == kMinLockWaitMs && lockWaitMs_ > want)) SetLockWait(want);
}

// The database's own lock wait: SQLite's busy time-out, PostgreSQL's lock
// time-out. Run outside the budget, through a statement of its own.
void Connection::SetLockWait(long long ms) {
  std::string sql;
  if (sqlite_) {
    // The driver steps a statement that met a lock once more, and SQLite
    // waits its busy time-out each time: half the wait for each.
    sql = "PRAGMA busy_timeout=" + std::to_string(ms / 2);
  } else if (postgres_) sql = "SELECT set_config('lock_timeout', '" + std::to_string(ms) + "', false)";
  lockWaitMs_ = ms;
  if (sql.empty()) return;
  SQLHSTMT st = NewStatement(*this);
  Bound b;
  Run(st, sql, {}, b);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

long Connection::Execute(std::string_view sql, const Params& params) {
  Timed t(*this);
  SQLHSTMT st = NewStatement(*this);
  Bound b;
  Run(st, sql, params, b);
  SQLLEN n = -1;
  SQLRowCount(st, &n);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return static_cast<long>(n);
}

std::optional<std::string> Connection::Scalar(std::string_view sql, const Params& params) {
  Query q(*this, sql, params, 1);
  if (!q.Next()) return std::nullopt;
  if (q.ColumnCount() == 0) return std::nullopt;
  return q.Get(0);
}

bool Connection::Alive() {
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(static_cast<SQLHDBC>(dbc_), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  if (SQL_SUCCEEDED(rc)) return dead == SQL_CD_FALSE;
  return true;
}

void Connection::Reset() {
  SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  budgetMs_ = -1;
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
        SQL_HANDLE_DBC, dbc, "autocommit");
  if (!sesion_.empty()) Execute(sesion_);
  else if (!Alive()) throw Error("No hay conexi\xF3n con la base de datos");
  if (!sesion_.empty()) lockWaitMs_ = lockMs_;
}

std::string Connection::DbmsName() {
  SQLCHAR buf[256] = {0};
  SQLSMALLINT len = 0;
  SQLGetInfo(static_cast<SQLHDBC>(dbc_), SQL_DBMS_NAME, buf, sizeof buf, &len);
  return reinterpret_cast<char*>(buf);
}

Query::Query(Connection& cn, std::string_view sql, const Params& params, long maxRows) : cn_(&cn), sql_(sql) {
  Connection::Timed t(cn);
  SQLHSTMT st = NewStatement(cn);
  if (maxRows > 0)
    SQLSetStmtAttr(st, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
  Bound b;
  Run(st, sql, params, b);
  stmt_ = st;
  abierto_ = true;
  SQLSMALLINT cols = 0;
  SQLNumResultCols(st, &cols);
  for (SQLSMALLINT c = 1; c <= cols; ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLen = 0, digits = 0;
    SQLULEN size = 0;
    SQLLEN type = 0;
    // Name, width and the type's code only: asked for the concise type or
    // the nullability, the PostgreSQL driver looks the column up in the
    // server's catalogue, one more round trip per table of every query.
    SQLDescribeCol(st, c, name, sizeof name, &nameLen, nullptr, &size, &digits, nullptr);
    SQLColAttribute(st, c, SQL_DESC_TYPE, nullptr, 0, nullptr, &type);
    names_.emplace_back(reinterpret_cast<char*>(name));
    types_.push_back(static_cast<short>(type));
    sizes_.push_back(static_cast<size_t>(size));
  }
  eof_ = cols == 0;
}

Query::~Query() { Close(); }

Query::Query(Query&& o) noexcept
    : cn_(o.cn_), stmt_(std::exchange(o.stmt_, nullptr)), abierto_(std::exchange(o.abierto_, false)),
      preparada_(o.preparada_), sql_(std::move(o.sql_)), names_(std::move(o.names_)), types_(std::move(o.types_)),
      sizes_(std::move(o.sizes_)), values_(std::move(o.values_)), nulls_(std::move(o.nulls_)), eof_(o.eof_) {}

Query& Query::operator=(Query&& o) noexcept {
  if (this != &o) {
    Close();
    cn_ = o.cn_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    abierto_ = std::exchange(o.abierto_, false);
    preparada_ = o.preparada_;
    sql_ = std::move(o.sql_);
    names_ = std::move(o.names_);
    types_ = std::move(o.types_);
    sizes_ = std::move(o.sizes_);
    values_ = std::move(o.values_);
    nulls_ = std::move(o.nulls_);
    eof_ = o.eof_;
  }
  return *this;
}

void Query::Close() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(stmt_));
  stmt_ = nullptr;
  abierto_ = false;
}

bool Query::Next() {
  if (!stmt_ || names_.empty()) {
    eof_ = true;
    return false;
  }
  SQLHSTMT st = static_cast<SQLHSTMT>(stmt_);
  if (!abierto_) {
    eof_ = true;
    return false;
  }
  Connection::Timed t(*cn_);
  SQLRETURN rc = SQLFetch(st);
  if (rc == SQL_NO_DATA) {
    // The cursor closes (and the database's locks go) at once; the statement
    // stays for Repite.
    eof_ = true;
    abierto_ = false;
    SQLFreeStmt(st, SQL_CLOSE);
    return false;
  }
  Check(rc, SQL_HANDLE_STMT, st, "lectura de fila");
  values_.assign(names_.size(), std::string());
  nulls_.assign(names_.size(), false);
  for (size_t c = 0; c < names_.size(); ++c) {
    auto v = ReadText(st, static_cast<SQLUSMALLINT>(c + 1));
    if (v) values_[c] = std::move(*v);
    else nulls_[c] = true;
  }
  eof_ = false;
  return true;
}

void Query::Repite(const Params& params) {
  if (!stmt_) throw Error("Consulta cerrada: " + sql_);
  Connection::Timed t(*cn_);
  SQLHSTMT st = static_cast<SQLHSTMT>(stmt_);
  if (abierto_) SQLFreeStmt(st, SQL_CLOSE);
  abierto_ = false;
  eof_ = true;
  SQLFreeStmt(st, SQL_RESET_PARAMS);
  values_.clear();
  nulls_.clear();
  if (!preparada_) {
    // The first run went directly; a query run again and again is parsed
    // once from here on.
    std::string text(sql_);
    SQLRETURN rp = SQLPrepare(st, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    if (!SQL_SUCCEEDED(rp)) throw FalloBase("Error de base de datos: ", Diagnostics(SQL_HANDLE_STMT, st));
    preparada_ = true;
  }
  Bound b;
  BindParams(st, params, b);
  SQLRETURN rc = SQLExecute(st);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw FalloBase("Error de base de datos: ", Diagnostics(SQL_HANDLE_STMT, st));
  abierto_ = true;
  eof_ = names_.empty();
}

int Query::ColumnIndex(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (EqualsNoCase(names_[i], name)) return static_cast<int>(i);
  return -1;
}

bool Query::IsBinary(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= types_.size()) return false;
  short t = types_[static_cast<size_t>(i)];
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

const std::string& Query::Get(int i) const {
  static const std::string empty;
  if (i < 0 || static_cast<size_t>(i) >= values_.size()) return empty;
  return values_[static_cast<size_t>(i)];
}

const std::string& Query::Get(std::string_view name) const {
  int i = ColumnIndex(name);
  if (i < 0) throw Error("La columna " + std::string(name) + " no existe en la consulta");
  return Get(i);
}

std::string Query::GetOr(std::string_view name, std::string_view def) const {
  int i = ColumnIndex(name);
  return i < 0 ? std::string(def) : Get(i);
}

bool Query::IsNull(int i) const {
  return i < 0 || static_cast<size_t>(i) >= nulls_.size() || nulls_[static_cast<size_t>(i)];
}

bool Query::IsNull(std::string_view name) const { return IsNull(ColumnIndex(name)); }

}  // namespace vv::db
