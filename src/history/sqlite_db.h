// A thin layer over the SQLite C interface: a connection and its prepared
// statements, each closed with its owner, every failure a FileError that
// names the database and SQLite's reason.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.h"

namespace nembra {

// A failure with SQLite's primary result code, to tell a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB) from the rest.
class SqliteFailure : public FileError {
public:
    SqliteFailure(const std::string& message, int code) : FileError(message), code_(code) {}
    int code() const { return code_ & 0xFF; }
    bool damagedFile() const { return code() == SQLITE_CORRUPT || code() == SQLITE_NOTADB; }

private:
    int code_;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the parameters 1, 2, ... in order, after a reset.
    Statement& reset();
    Statement& bind(std::int64_t value);
    Statement& bind(const std::optional<std::int32_t>& value);
    Statement& bind(const std::string& value);  // copied

    // One step: true while a row is there. Throws SqliteFailure.
    bool step();
    // Steps to the end (statements without rows).
    void run();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<std::int32_t> optionalInteger(int column) const;
    std::string text(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int nextParameter_ = 1;
};

class Database {
public:
    // SQLITE_OPEN_* flags. Throws SqliteFailure.
    Database(const std::filesystem::path& file, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements without parameters. Throws SqliteFailure.
    void exec(const char* sql);
    // The first column of the first row of a query without parameters, as text.
    std::string text(const char* sql);

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// The SqliteFailure for the connection's last error.
[[noreturn]] void throwSqliteFailure(sqlite3* db, int code);

}  // namespace nembra
