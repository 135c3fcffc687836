#include "form_entries.hpp"

#include <sqlite3.h>
#include <system_error>

namespace weft::autofill {
namespace {

std::unexpected<Error> failure(sqlite3* db, const std::string& what) {
    return fail(ErrorKind::system, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement, finalized when it goes.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    Statement& bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, sqlite3_int64 number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(statement_); }
    std::string text(int column) const {
        const auto* data = sqlite3_column_text(statement_, column);
        return data ? std::string(reinterpret_cast<const char*>(data),
                                  std::size_t(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    sqlite3_int64 number(int column) const { return sqlite3_column_int64(statement_, column); }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS entries (
  origin TEXT NOT NULL,
  field TEXT NOT NULL,
  value TEXT NOT NULL,
  used INTEGER NOT NULL,
  PRIMARY KEY (origin, field, value)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS entries_by_field ON entries (origin, field, used);
CREATE INDEX IF NOT EXISTS entries_by_use ON entries (used);
)";

bool starts_with_folded(const std::string& value, const std::string& typed) {
    if (value.size() < typed.size()) return false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(value[i]) != fold(typed[i])) return false;
    }
    return true;
}

} // namespace

void FormEntries::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

FormEntries::FormEntries(sqlite3* db, Limits limits) : db_(db), limits_(limits) {}
FormEntries::FormEntries(FormEntries&&) noexcept = default;
FormEntries& FormEntries::operator=(FormEntries&&) noexcept = default;
FormEntries::~FormEntries() = default;

Result<void> FormEntries::execute(const char* sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db_.get());
        sqlite3_free(message);
        return fail(ErrorKind::system, "form entries: " + text);
    }
    return {};
}

Result<FormEntries> FormEntries::open(const std::filesystem::path& file, Limits limits) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    sqlite3* raw = nullptr;
    int status =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    FormEntries entries(raw, limits);
    if (status != SQLITE_OK) return failure(raw, "cannot open " + file.string());
    sqlite3_busy_timeout(raw, 1000);
    // Write-ahead log: a commit is whole or absent after any kill. NORMAL syncs the log at each
    // checkpoint, not at each commit, which keeps submissions off the disk's latency; a power
    // loss may take back the latest commits but never an older one.
    WEFT_TRY(entries.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    WEFT_TRY(entries.execute(schema));
    return entries;
}

Result<void> FormEntries::remember(const std::string& origin,
                                   const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty()) return {};
    sqlite3* db = db_.get();
    WEFT_TRY(execute("BEGIN IMMEDIATE"));
    auto work = [&]() -> Result<void> {
        Statement newest(db, "SELECT COALESCE(MAX(used), 0) FROM entries");
        if (!newest || newest.step() != SQLITE_ROW) return failure(db, "form entries");
        sqlite3_int64 used = newest.number(0);
        for (const auto& [field, value] : fields) {
            Statement put(db,
                          "INSERT INTO entries (origin, field, value, used) VALUES (?, ?, ?, ?)"
                          " ON CONFLICT (origin, field, value) DO UPDATE SET used = excluded.used");
            if (!put) return failure(db, "form entries");
            if (put.bind(1, origin).bind(2, field).bind(3, value).bind(4, ++used).step() !=
                SQLITE_DONE)
                return failure(db, "form entries");
            Statement trim(db, "DELETE FROM entries WHERE origin = ?1 AND field = ?2 AND used <= "
                               "(SELECT used FROM entries WHERE origin = ?1 AND field = ?2 "
                               "ORDER BY used DESC LIMIT 1 OFFSET ?3)");
            if (!trim || trim.bind(1, origin)
                                 .bind(2, field)
                                 .bind(3, sqlite3_int64(limits_.per_field))
                                 .step() != SQLITE_DONE)
                return failure(db, "form entries");
        }
        Statement trim_all(db, "DELETE FROM entries WHERE used <= (SELECT used FROM entries "
                               "ORDER BY used DESC LIMIT 1 OFFSET ?1)");
        if (!trim_all || trim_all.bind(1, sqlite3_int64(limits_.total)).step() != SQLITE_DONE)
            return failure(db, "form entries");
        return {};
    };
    if (auto done = work(); !done) {
        (void)execute("ROLLBACK");
        return done;
    }
    if (auto committed = execute("COMMIT"); !committed) {
        (void)execute("ROLLBACK");
        return committed;
    }
    return {};
}

Result<std::vector<std::string>> FormEntries::matching(const std::string& origin,
                                                       const std::string& field,
                                                       const std::string& typed,
                                                       std::size_t limit) const {
    Statement query(db_.get(), "SELECT value FROM entries WHERE origin = ? AND field = ? "
                               "ORDER BY used DESC");
    if (!query) return failure(db_.get(), "form entries");
    query.bind(1, origin).bind(2, field);
    std::vector<std::string> found;
    int status = SQLITE_DONE;
    while (found.size() < limit && (status = query.step()) == SQLITE_ROW) {
        std::string value = query.text(0);
        if (value.size() > typed.size() && starts_with_folded(value, typed))
            found.push_back(std::move(value));
    }
    if (found.size() < limit && status != SQLITE_DONE) return failure(db_.get(), "form entries");
    return found;
}

Result<void> FormEntries::forget(const std::string& origin, const std::string& field,
                                 const std::string& value) {
    Statement remove(db_.get(), "DELETE FROM entries WHERE origin = ? AND field = ? AND value = ?");
    if (!remove || remove.bind(1, origin).bind(2, field).bind(3, value).step() != SQLITE_DONE)
        return failure(db_.get(), "form entries");
    return {};
}

Result<std::size_t> FormEntries::count() const {
    Statement query(db_.get(), "SELECT COUNT(*) FROM entries");
    if (!query || query.step() != SQLITE_ROW) return failure(db_.get(), "form entries");
    return std::size_t(query.number(0));
}

} // namespace weft::autofill
