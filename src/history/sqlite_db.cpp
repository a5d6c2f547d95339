/*
 * Wraps SQLite's C calls so that failing result codes become a thrown SqliteFailure, whose message
 * names the database file (or "history database" when there is no file name) and SQLite's reason.
 * Statement owns one prepared statement and binds parameters by position, through a counter that
 * reset() rewinds to 1. Database owns the connection and opens it with extended result codes and a
 * busy timeout.
 */
#include "history/sqlite_db.h"

namespace nembra {

void throwSqliteFailure(sqlite3* db, int code) {
    // A null connection, or a null or empty file name, falls back to the generic name.
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string where = file && *file ? std::string(file) : std::string("history database");
    // With a connection, the connection's last error message is used; without one, SQLite's text
    // for the code.
    throw SqliteFailure(where + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)), code);
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    // A length of -1 reads sql up to its terminator; PERSISTENT marks the statement as one kept
    // and reused.
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (rc != SQLITE_OK) throwSqliteFailure(db, rc);
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::reset() {
    sqlite3_reset(statement_);
    nextParameter_ = 1;
    return *this;
}

Statement& Statement::bind(std::int64_t value) {
    sqlite3_bind_int64(statement_, nextParameter_++, value);
    return *this;
}

Statement& Statement::bind(const std::optional<std::int32_t>& value) {
    if (value)
        sqlite3_bind_int64(statement_, nextParameter_++, *value);
    else
        sqlite3_bind_null(statement_, nextParameter_++);
    return *this;
}

Statement& Statement::bind(const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may go away right after the call.
    sqlite3_bind_text(statement_, nextParameter_++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement is reset before throwing, so a later reset and bind can reuse it.
    sqlite3_reset(statement_);
    throwSqliteFailure(db_, rc);
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<std::int32_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    // The 64-bit column value is narrowed to 32 bits.
    return static_cast<std::int32_t>(sqlite3_column_int64(statement_, column));
}

std::string Statement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    // A NULL column reads as an empty string.
    return value ? reinterpret_cast<const char*>(value) : "";
}

Database::Database(const std::filesystem::path& file, int flags) {
    // The handle may be set even when opening fails, which is why it is closed before the throw.
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const SqliteFailure failure(file.string() + ": " + sqlite3_errstr(rc), rc);
        sqlite3_close(db_);
        throw failure;
    }
    // Extended codes are on; SqliteFailure::code() masks them back to the primary code.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 2000 ms on a locked database before a step fails as busy.
    sqlite3_busy_timeout(db_, 2000);
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwSqliteFailure(db_, rc);
}

std::string Database::text(const char* sql) {
    Statement statement(db_, sql);
    // A query without rows gives an empty string.
    return statement.step() ? statement.text(0) : std::string();
}

}  // namespace nembra
