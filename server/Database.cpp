/*
 * A thin layer over one SQLite connection that turns error codes into DatabaseError. A Statement
 * is bound, stepped and read, and either owns its prepared statement or borrows one from the
 * Database's cache. Transaction brackets a group of changes, and the change listener reports rows
 * as they change and rollbacks that undo them. Statements and transactions must end before their
 * Database does.
 */
#include "server/Database.h"

#include <sqlite3.h>

#include <ctime>

namespace velmora::server {

namespace {
// SQLite keeps only the latest error of a connection, so call this straight after the failing
// call.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

// Compiles only the first statement in sql; use exec for several. A failed prepare leaves stmt_
// null, so the throw leaks nothing.
Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()), stmt_(nullptr) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    fail(db_, "prepare");
}

// Two live objects with the same SQL would share one sqlite3_stmt and disturb each other's
// bindings and rows, so let one go before asking again.
Statement Statement::cached(Database& db, std::string_view sql) { return Statement(db.handle(), db.prepared(sql)); }

Statement::~Statement() {
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else if (stmt_) {
    // Ends any unfinished read, which would otherwise hold its lock, and leaves no values behind
    // for the next user.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), owned_(other.owned_) {
  // Leaves the source with nothing to finalize or reset, so the statement is released once.
  other.stmt_ = nullptr;
}

// Parameters count from 1, while result columns count from 0. Binding after step() without a reset
// is an SQLite error and throws.
Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary is fine. A view whose data pointer
  // is null binds NULL, not empty text.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> value) {
  if (sqlite3_bind_blob(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Everything else throws, including a constraint violation and a lock still held after the busy
  // timeout.
  fail(db_, "step");
}

void Statement::run() {
  step();
  reset();
}

// Clears the bindings too, so bind every parameter again; one left out is NULL.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::getInt(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::getDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::getText(int column) const {
  // The text call comes before the byte count because it may convert the value and change its
  // length. NULL reads as an empty string; isNull tells them apart.
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<std::uint8_t> Statement::getBlob(int column) const {
  auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::string& path) {
  // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread may use a
  // Database at a time.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still returns a handle, which holds the message and must be closed;
    // the text is copied first.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("open " + path + ": " + message);
  }
  // WAL keeps every committed change on disk while readers go on; NORMAL sync is durable in WAL mode
  // against process crashes, which is what a stop by signal needs.
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA busy_timeout=2000;");
}

bool Database::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Database::setChangeListener(RowChange onRow, std::function<void()> onRollback) {
  onRow_ = std::move(onRow);
  onRollback_ = std::move(onRollback);
  if (onRow_) {
    // SQLite keeps the raw this pointer, so the Database must stay at one address. The callback
    // runs inside the statement making the change and must not modify this connection.
    sqlite3_update_hook(
        db_,
        [](void* self, int, const char*, const char* table, sqlite3_int64 rowid) {
          auto* db = static_cast<Database*>(self);
          if (db->onRow_) db->onRow_(table, rowid);
        },
        this);
  } else {
    sqlite3_update_hook(db_, nullptr, nullptr);
  }
  if (onRollback_) {
    sqlite3_rollback_hook(
        db_,
        [](void* self) {
          auto* db = static_cast<Database*>(self);
          if (db->onRollback_) db->onRollback_();
        },
        this);
  } else {
    sqlite3_rollback_hook(db_, nullptr, nullptr);
  }
}

Database::~Database() {
  // sqlite3_close refuses while statements remain, so the cached ones go first.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* Database::prepared(std::string_view sql) {
  // The exact text is the key, and entries stay until the Database closes, so pass fixed SQL with
  // parameters.
  std::string key(sql);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK)
    fail(db_, "prepare");
  cache_.emplace(std::move(key), stmt);
  return stmt;
}

void Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw DatabaseError("exec: " + message);
  }
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway through.
// Transactions do not nest: a second BEGIN throws.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // ROLLBACK fails if SQLite has already rolled back by itself, and an exception leaving a
    // destructor would end the program.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

std::string timeText(std::int64_t at) {
  if (at <= 0) return "";
  std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &tm);
  return text;
}

}  // namespace velmora::server
