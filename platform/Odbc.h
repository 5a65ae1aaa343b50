// Our small layer over the unixODBC C API. Values go in as bound text
// parameters and every column comes back as text, read in chunks, so long
// texts and NULLs are handled in one place. Handles are owned by RAII
// objects; every failure is a vv::Error with the driver's message.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vv::db {

// A bound parameter: a text, or NULL when empty of value.
using Param = std::optional<std::string>;
using Params = std::vector<Param>;

class Connection;

// A statement that produced rows. Rows are fetched one by one with Next();
// the current row's columns are read by position (0-based) or by name
// (case-insensitive).
class Query {
 public:
  Query(Connection& cn, std::string_view sql, const Params& params = {}, long maxRows = 0);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query(Query&&) noexcept;
  Query& operator=(Query&&) noexcept;

  // Runs the same statement again with other parameters; it is prepared at
  // its first repetition, so that a query repeated per row of a list is
  // parsed once. The rows read so far are dropped.
  void Repite(const Params& params);

  bool Next();  // false at the end of the rows
  bool Eof() const { return eof_; }
  int ColumnCount() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& ColumnNames() const { return names_; }
  int ColumnIndex(std::string_view name) const;  // -1 if absent
  // Whether the driver reports the column as binary; its text is then the
  // content in hexadecimal digits.
  bool IsBinary(int i) const;
  // The width the driver reports for a column (characters of a text column;
  // 0 when it does not say).
  size_t ColumnSize(int i) const { return i >= 0 && static_cast<size_t>(i) < sizes_.size() ? sizes_[static_cast<size_t>(i)] : 0; }

  // Values of the current row; NULL reads as "".
  const std::string& Get(int i) const;
  const std::string& Get(std::string_view name) const;  // raises if the column is absent
  std::string GetOr(std::string_view name, std::string_view def) const;  // def if absent
  bool IsNull(int i) const;
  bool IsNull(std::string_view name) const;
  bool Has(std::string_view name) const { return ColumnIndex(name) >= 0; }

 private:
  void Close();
  Connection* cn_ = nullptr;
  void* stmt_ = nullptr;
  bool abierto_ = false;  // a cursor is open on the statement
  bool preparada_ = false;  // prepared for Repite (the first run goes directly)
  std::string sql_;
  std::vector<std::string> names_;
  std::vector<short> types_;
  std::vector<size_t> sizes_;
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  bool eof_ = true;
};

// Time limits of a connection, in seconds: reaching the server, one
// statement, and waiting for a lock another process holds. A database held
// locked or a server that stops answering must not hold a request (and the
// person behind it) for as long as the lock lasts.
struct Limits {
  int connectS = 10;
  int statementS = 60;
  int lockS = 10;
};

// The message of a statement stopped by a time limit or a lock.
extern const char* const kBaseOcupada;

class Connection {
 public:
  // Opens a connection with an ODBC connection string, or with the ADO form
  // "Provider=MSDASQL...;Data Source=NAME;User ID=...;Password=..." which is
  // understood as the ODBC data source NAME. The limits go to the driver
  // (SQLite: busy time-out, and a database file that does not exist is an
  // error instead of a new empty database; PostgreSQL: connect, statement and
  // lock time-outs).
  explicit Connection(const std::string& connectionString, const Limits& limits = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement that returns no rows; returns the affected row count
  // (-1 when the driver does not say).
  long Execute(std::string_view sql, const Params& params = {});
  // First column of the first row, or nullopt when there is no row.
  std::optional<std::string> Scalar(std::string_view sql, const Params& params = {});
  // Whether the connection still answers (used by the dispatcher's check).
  bool Alive();
  std::string DbmsName();

  // Brings a connection kept from an earlier request back to the state it
  // had when opened: any transaction left open rolled back, autocommit on,
  // and the server's session limits set again, which also proves that a
  // server connection still answers. Raises vv::Error when it does not.
  void Reset();
  // What the connection was opened with: the connection string and the
  // limits. Connections are kept and found again by it.
  const std::string& Key() const { return key_; }

  void* Handle() const { return dbc_; }

  // One request's budget: all its statements together may take `seconds`
  // before a lock held elsewhere stops being waited for. Each statement
  // still waits at most the lock limit, and less once the request has spent
  // its budget, so that a database held locked answers a request once after
  // the budget instead of once per statement. Negative: no budget (the lock
  // limit per statement), as tools and tests use a connection.
  void SetRequestBudget(int seconds);

 private:
  friend class Query;
  using Clock = std::chrono::steady_clock;
  // Brings the lock wait of the next statement down to what the request's
  // budget has left; counts the time of a statement against the budget.
  void FitLockWait();
  void SetLockWait(long long ms);
  class Timed {
   public:
    explicit Timed(Connection& c) : c_(c), start_(Clock::now()) { c_.FitLockWait(); }
    ~Timed() { c_.spent_ += Clock::now() - start_; }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

   private:
    Connection& c_;
    Clock::time_point start_;
  };

  void* env_ = nullptr;
  void* dbc_ = nullptr;
  std::string key_;
  std::string sesion_;  // the statement that sets the server's session limits
  bool sqlite_ = false;
  bool postgres_ = false;
  long long lockMs_ = 10000;      // the lock limit of one statement
  long long lockWaitMs_ = 10000;  // the lock wait the connection has now
  long long budgetMs_ = -1;       // the request's budget, -1 when none
  Clock::duration spent_{};       // what the request's statements took so far
};

// The key of a connection opened with these arguments (Connection::Key).
std::string ConnectionKey(const std::string& connectionString, const Limits& limits);

// The ODBC form of a connection string: the ADO form is rewritten, any other
// text passes unchanged.
std::string OdbcConnectionString(const std::string& base);
// The connection string with the SQLite driver's own options (a short busy
// time-out of its own retry, the lock limit being SQLite's busy time-out set
// by the connection; never create the file) added when it names that driver
// and does not set them itself; any other string passes unchanged.
std::string WithDriverLimits(const std::string& odbc, const Limits& limits);
// The ODBC form of a connection string with the user and password given
// instead of any the string carries (as ADO's Open(user, password) does).
std::string WithCredentials(const std::string& base, const std::string& user,
                            const std::string& password);
// The user (key "UID") or password (key "PWD") that a connection string
// carries, in its ODBC or ADO form; nullopt when it carries none.
std::optional<std::string> CredentialOf(const std::string& connectionString, const std::string& key);
// The connection string with its password values replaced by "****", for logs.
std::string MaskPassword(const std::string& connectionString);

}  // namespace vv::db
