#pragma once

#include "weft/error.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace weft::autofill {

// What users typed into forms, kept per origin and field name in an SQLite file. Each change is
// one transaction in write-ahead-log mode, so a crash, a kill or a full disk in the middle of a
// write leaves every entry written before it. The store is bounded: a field keeps its
// `per_field` most recently used values, an origin its `per_origin` most recently used, and the
// whole store `total` entries. Each origin's share is its own: an origin's new entry pushes out
// that origin's oldest, never another's, and when the whole store is full the origin that
// holds the most entries (the least recently used of them on a tie) gives up its oldest.
class FormEntries {
  public:
    struct Limits {
        std::size_t per_field = 50;
        std::size_t per_origin = 1000;
        std::size_t total = 5000;
    };

    // Opens or creates the file (and its folder). A store written under older rules is brought
    // under the current ones first: every entry that entry_may_be_kept refuses is removed, and
    // each origin is cut to its share.
    static Result<FormEntries> open(const std::filesystem::path& file, Limits limits);
    static Result<FormEntries> open(const std::filesystem::path& file) {
        return open(file, Limits{});
    }

    FormEntries(FormEntries&&) noexcept;
    FormEntries& operator=(FormEntries&&) noexcept;
    ~FormEntries();

    // Remembers each (field name, value) of one submission as the most recently used value of
    // its field, in one transaction; a value already known is only moved to the front.
    Result<void> remember(const std::string& origin,
                          const std::vector<std::pair<std::string, std::string>>& fields);
    // The values of a field that start with `typed` (ASCII letters in any case) and are longer
    // than it, most recently used first, at most `limit` of them.
    Result<std::vector<std::string>> matching(const std::string& origin, const std::string& field,
                                              const std::string& typed, std::size_t limit) const;
    Result<void> forget(const std::string& origin, const std::string& field,
                        const std::string& value);
    Result<std::size_t> count() const;
    // The entries of one origin.
    Result<std::size_t> count(const std::string& origin) const;

  private:
    FormEntries(sqlite3* db, Limits limits);
    Result<void> execute(const char* sql) const;
    // Removes what the current rules refuse, when the file was written under older ones.
    Result<void> apply_rules();
    // Within the transaction of a write: cuts `origin` to its share, then the store to its total.
    Result<void> trim(const std::string& origin);

    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
    Limits limits_;
};

} // namespace weft::autofill
