#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::server {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database;

// A prepared statement. Values are always bound, never spliced into the SQL text.
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  // A statement prepared once per database and reused; it is reset when this object goes.
  static Statement cached(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bindBlob(int index, std::span<const std::uint8_t> value);
  Statement& bindNull(int index);

  // Steps once; true while a row is available.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  std::int64_t getInt(int column) const;
  double getDouble(int column) const;
  std::string getText(int column) const;
  std::vector<std::uint8_t> getBlob(int column) const;
  bool isNull(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt), owned_(false) {}
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool owned_ = true;
};

class Database {
 public:
  // Opens (creating if needed) the file; ":memory:" gives a private database.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(std::string_view sql);
  std::int64_t lastInsertId() const;
  int changes() const;
  // True between BEGIN and COMMIT or ROLLBACK.
  bool inTransaction() const;

  // One listener hears of every row this connection inserts, updates or deletes (table, row id),
  // as it happens, and of every rollback; for caches of what the tables hold. Null fns clear it.
  using RowChange = std::function<void(std::string_view table, std::int64_t rowid)>;
  void setChangeListener(RowChange onRow, std::function<void()> onRollback);
  sqlite3* handle() { return db_; }
  sqlite3_stmt* prepared(std::string_view sql);

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  RowChange onRow_;
  std::function<void()> onRollback_;
};

// Commits on commit(), rolls back when left without it (an exception or an early return).
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// A stored time (seconds since the epoch) as players read it, "dd/mm/yyyy hh:mm" in local
// time; empty for a time never set.
std::string timeText(std::int64_t at);

}  // namespace velmora::server
