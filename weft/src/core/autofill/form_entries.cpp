/*
 * Stores form entries in an SQLite database and orders them by a store-wide counter in `used`, not
 * by the clock. Opening sets the journal mode, creates the schema and then runs apply_rules, in
 * that order, because the rules pass needs the tables and triggers. remember and apply_rules each
 * open a transaction, change rows of `entries` and finish through trim. trim finds the origin that
 * must give way from the shares in `origins`, which the triggers adjust as rows come and go. A
 * step that fails comes back as an error Result with SQLite's own message.
 */
#include "form_entries.hpp"

#include "core/autofill/field_policy.hpp"

#include <algorithm>
#include <array>
#include <sqlite3.h>
#include <system_error>

namespace weft::autofill {
namespace {

// SQLite keeps only the message of the latest call on a connection, so this has to run before
// anything else uses `db`. A null `db` means the connection object could not be allocated.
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
    // Indexes count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, so `text` may die
    // before step().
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
    // The text is fetched before its byte count, so the count is that of the UTF-8 form. NULL
    // reads as an empty string.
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

// An upsert that finds its row fires entry_used and not entry_added, so `held` rises only for a
// row that is really new. A delete lowers `held` but leaves `last_used` alone, until the last
// entry takes the origin's row with it.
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
CREATE INDEX IF NOT EXISTS entries_by_origin ON entries (origin, used);
-- Each origin's share, kept by the triggers: how many entries it holds and its latest use.
CREATE TABLE IF NOT EXISTS origins (
  origin TEXT PRIMARY KEY,
  held INTEGER NOT NULL,
  last_used INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS origins_by_share ON origins (held DESC, last_used);
CREATE TRIGGER IF NOT EXISTS entry_added AFTER INSERT ON entries BEGIN
  INSERT INTO origins VALUES (new.origin, 1, new.used) ON CONFLICT (origin)
    DO UPDATE SET held = held + 1, last_used = MAX(last_used, excluded.last_used);
END;
CREATE TRIGGER IF NOT EXISTS entry_used AFTER UPDATE OF used ON entries BEGIN
  UPDATE origins SET last_used = MAX(last_used, new.used) WHERE origin = new.origin;
END;
CREATE TRIGGER IF NOT EXISTS entry_removed AFTER DELETE ON entries BEGIN
  UPDATE origins SET held = held - 1 WHERE origin = old.origin;
  DELETE FROM origins WHERE origin = old.origin AND held <= 0;
END;
)";

// The version of the rules for what may be kept that the file's entries were checked against
// (SQLite's user_version). A file of an older version is checked again when it opens.
constexpr sqlite3_int64 rules_version = 2;

// Folds only A to Z, so "JO" matches "john", while letters outside ASCII must be the same bytes.
// An empty `typed` matches any value.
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
    // SQLite can hand back a handle even when the open fails. Taking ownership before the status
    // check closes it on that path too, after failure() has read its message.
    FormEntries entries(raw, limits);
    if (status != SQLITE_OK) return failure(raw, "cannot open " + file.string());
    sqlite3_busy_timeout(raw, 1000);
    // Write-ahead log: a commit is whole or absent after any kill. NORMAL syncs the log at each
    // checkpoint, not at each commit, which keeps submissions off the disk's latency; a power
    // loss may take back the latest commits but never an older one.
    WEFT_TRY(entries.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    WEFT_TRY(entries.execute(schema));
    WEFT_TRY(entries.apply_rules());
    return entries;
}

// A new file has user_version 0, so it comes through here too, has no rows to check and is just
// stamped. The checks, the cuts and the stamp share one transaction: a kill midway leaves the old
// version in place, and the next open starts over.
Result<void> FormEntries::apply_rules() {
    sqlite3* db = db_.get();
    {
        Statement version(db, "PRAGMA user_version");
        if (!version || version.step() != SQLITE_ROW) return failure(db, "form entries");
        if (version.number(0) >= rules_version) return {};
    }
    WEFT_TRY(execute("BEGIN IMMEDIATE"));
    auto work = [&]() -> Result<void> {
        // Rows to delete are gathered first and removed once the SELECT has ended, since changing
        // a table under a running SELECT leaves it open which rows still turn up. The shares are
        // rebuilt before any delete because entry_removed subtracts from `held`.
        std::vector<std::array<std::string, 3>> refused;
        std::vector<std::string> origins;
        // The shares of a store written before they were kept.
        WEFT_TRY(execute("DELETE FROM origins; INSERT INTO origins SELECT origin, COUNT(*), "
                         "MAX(used) FROM entries GROUP BY origin;"));
        {
            Statement all(db, "SELECT origin, field, value FROM entries");
            if (!all) return failure(db, "form entries");
            int status;
            while ((status = all.step()) == SQLITE_ROW) {
                std::string field = all.text(1), value = all.text(2);
                if (!entry_may_be_kept(field, value))
                    refused.push_back({all.text(0), std::move(field), std::move(value)});
            }
            if (status != SQLITE_DONE) return failure(db, "form entries");
        }
        for (const auto& [origin, field, value] : refused) {
            Statement remove(db,
                             "DELETE FROM entries WHERE origin = ? AND field = ? AND value = ?");
            if (!remove ||
                remove.bind(1, origin).bind(2, field).bind(3, value).step() != SQLITE_DONE)
                return failure(db, "form entries");
        }
        {
            Statement each(db, "SELECT DISTINCT origin FROM entries");
            if (!each) return failure(db, "form entries");
            while (each.step() == SQLITE_ROW)
                origins.push_back(each.text(0));
        }
        // Each trim also holds the store to its total, so an origin later in the list may have
        // shrunk by its turn; trim then just finds less to delete.
        for (const auto& origin : origins)
            WEFT_TRY(trim(origin));
        std::string set = "PRAGMA user_version = " + std::to_string(rules_version);
        return execute(set.c_str());
    };
    // The rollback's own result is dropped so that the first error is the one returned. After some
    // failures, such as a full disk, SQLite may have rolled back already, and ROLLBACK then fails
    // without harm.
    if (auto done = work(); !done) {
        (void)execute("ROLLBACK");
        return done;
    }
    // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection would
    // then fail.
    if (auto committed = execute("COMMIT"); !committed) {
        (void)execute("ROLLBACK");
        return committed;
    }
    return {};
}

Result<void> FormEntries::trim(const std::string& origin) {
    sqlite3* db = db_.get();
    // OFFSET skips the entries to keep and lands on the newest one to drop. With a limit of 1000
    // and 1002 entries it finds the 1001st newest, and that one and the older one go. At or under
    // the limit the subquery is NULL and nothing is deleted.
    Statement own(db, "DELETE FROM entries WHERE origin = ?1 AND used <= (SELECT used FROM "
                      "entries WHERE origin = ?1 ORDER BY used DESC LIMIT 1 OFFSET ?2)");
    if (!own ||
        own.bind(1, origin).bind(2, sqlite3_int64(limits_.per_origin)).step() != SQLITE_DONE)
        return failure(db, "form entries");
    // Over the total, the largest share gives way: an origin never loses an entry while another
    // holds more than it. Each round takes the largest down to the next largest (one entry on a
    // tie), the least recently used of equal shares first.
    auto total = WEFT_TRY(count());
    while (total > limits_.total) {
        Statement largest(db, "SELECT origin, held FROM origins ORDER BY held DESC, last_used "
                              "LIMIT 2");
        if (!largest || largest.step() != SQLITE_ROW) return failure(db, "form entries");
        std::string giving = largest.text(0);
        auto held = std::size_t(largest.number(1));
        std::size_t next = largest.step() == SQLITE_ROW ? std::size_t(largest.number(1)) : 0;
        // With 5003 entries against a total of 5000 and the largest shares at 900 and 898, this
        // takes min(3, 2) = 2; the next round finds a tie at 898 and takes 1. The result is at
        // least 1, so `take - 1` below cannot wrap.
        std::size_t take = std::min(total - limits_.total, std::max<std::size_t>(1, held - next));
        // remember gives each entry a number of its own, so cutting at the `take`-th oldest
        // removes exactly `take` entries, and `total` stays right without counting again.
        Statement oldest(db, "DELETE FROM entries WHERE origin = ?1 AND used <= (SELECT used FROM "
                             "entries WHERE origin = ?1 ORDER BY used ASC LIMIT 1 OFFSET ?2)");
        if (!oldest ||
            oldest.bind(1, giving).bind(2, sqlite3_int64(take - 1)).step() != SQLITE_DONE)
            return failure(db, "form entries");
        total -= take;
    }
    return {};
}

Result<void> FormEntries::remember(const std::string& origin,
                                   const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty()) return {};
    sqlite3* db = db_.get();
    WEFT_TRY(execute("BEGIN IMMEDIATE"));
    auto work = [&]() -> Result<void> {
        // The write lock is already held, so no other connection can read the same maximum and
        // hand out the same numbers. In an empty store the first entry gets 1.
        Statement newest(db, "SELECT COALESCE(MAX(used), 0) FROM entries");
        if (!newest || newest.step() != SQLITE_ROW) return failure(db, "form entries");
        sqlite3_int64 used = newest.number(0);
        for (const auto& [field, value] : fields) {
            Statement put(db,
                          "INSERT INTO entries (origin, field, value, used) VALUES (?, ?, ?, ?)"
                          " ON CONFLICT (origin, field, value) DO UPDATE SET used = excluded.used");
            if (!put) return failure(db, "form entries");
            // Later fields of a submission get higher numbers and count as more recent. A pair
            // that appears twice ends as one row under its later number.
            if (put.bind(1, origin).bind(2, field).bind(3, value).bind(4, ++used).step() !=
                SQLITE_DONE)
                return failure(db, "form entries");
            // With a limit of 50 and a 51st value just added, OFFSET 50 lands on the oldest, and
            // only that one goes.
            Statement trim_field(db,
                                 "DELETE FROM entries WHERE origin = ?1 AND field = ?2 AND used <= "
                                 "(SELECT used FROM entries WHERE origin = ?1 AND field = ?2 "
                                 "ORDER BY used DESC LIMIT 1 OFFSET ?3)");
            if (!trim_field || trim_field.bind(1, origin)
                                       .bind(2, field)
                                       .bind(3, sqlite3_int64(limits_.per_field))
                                       .step() != SQLITE_DONE)
                return failure(db, "form entries");
        }
        return trim(origin);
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
    // Starts as SQLITE_DONE so that a `limit` of 0, which never steps, gives an empty list and not
    // an error.
    int status = SQLITE_DONE;
    while (found.size() < limit && (status = query.step()) == SQLITE_ROW) {
        std::string value = query.text(0);
        if (value.size() > typed.size() && starts_with_folded(value, typed))
            found.push_back(std::move(value));
    }
    // Stopping at the limit leaves `status` at SQLITE_ROW, which is no error; a shorter list must
    // have ended in SQLITE_DONE.
    if (found.size() < limit && status != SQLITE_DONE) return failure(db_.get(), "form entries");
    return found;
}

Result<void> FormEntries::forget(const std::string& origin, const std::string& field,
                                 const std::string& value) {
    // A delete that matches nothing also ends in SQLITE_DONE, so forgetting an unknown value
    // succeeds. The delete and its trigger commit together without an explicit BEGIN.
    Statement remove(db_.get(), "DELETE FROM entries WHERE origin = ? AND field = ? AND value = ?");
    if (!remove || remove.bind(1, origin).bind(2, field).bind(3, value).step() != SQLITE_DONE)
        return failure(db_.get(), "form entries");
    return {};
}

Result<std::size_t> FormEntries::count() const {
    // Reads one row per origin, not one per entry. SUM over no rows is NULL, hence the COALESCE.
    Statement query(db_.get(), "SELECT COALESCE(SUM(held), 0) FROM origins");
    if (!query || query.step() != SQLITE_ROW) return failure(db_.get(), "form entries");
    return std::size_t(query.number(0));
}

Result<std::size_t> FormEntries::count(const std::string& origin) const {
    Statement query(db_.get(), "SELECT COUNT(*) FROM entries WHERE origin = ?");
    // Counted from the entries themselves: the tests compare it with the shares.
    if (!query || query.bind(1, origin).step() != SQLITE_ROW)
        return failure(db_.get(), "form entries");
    return std::size_t(query.number(0));
}

} // namespace weft::autofill
