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
// `per_field` most recently used values, and the whole store its `total` most recently used;
// older ones are dropped first.
class FormEntries {
  public:
    struct Limits {
        std::size_t per_field = 50;
        std::size_t total = 5000;
    };

    // Opens or creates the file (and its folder).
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

  private:
    FormEntries(sqlite3* db, Limits limits);
    Result<void> execute(const char* sql) const;

    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
    Limits limits_;
};

} // namespace weft::autofill
