/*
 * Checks a persistent store of values entered in form fields, kept by origin and field in an
 * SQLite file. The tests write with remember, read back with matching and count, and reopen the
 * file to see what reached the disk. They cover the order by recency, the three limits and which
 * origin gives way under them, the cleaning of a store written under older rules, a writer killed
 * while it works, and paths that hold no usable database.
 */
#include "core/autofill/form_entries.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace weft::autofill {
namespace {

class FormEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("weft-form-entries-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run never reaches TearDown, and a later process can get the same id, so
        // leftovers are cleared first.
        std::filesystem::remove_all(folder_);
        // The data folder is not created here, so opening a store on this path also has to make
        // the missing directories.
        file_ = folder_ / "data" / "form-entries.sqlite";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_, file_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
using Values = std::vector<std::string>;

TEST_F(FormEntriesTest, OffersAFieldsValuesMostRecentFirstAcrossRuns) {
    {
        // This store goes out of scope before the next one opens, so the values read below come
        // from the file and not from memory.
        auto entries = FormEntries::open(file_);
        ASSERT_TRUE(entries) << entries.error().message;
        ASSERT_TRUE(entries->remember("https://shop.example",
                                      Fields{{"customer", "张伟"}, {"email", "zw@shop.example"}}));
        ASSERT_TRUE(entries->remember("https://shop.example", Fields{{"customer", "张芳"}}));
        ASSERT_TRUE(entries->remember("https://shop.example", Fields{{"customer", "Zhang Li"}}));
        ASSERT_TRUE(entries->remember("https://other.example", Fields{{"customer", "张三"}}));
    }
    auto entries = FormEntries::open(file_);
    ASSERT_TRUE(entries);
    // Both 张 values match, the later 张芳 first; Zhang Li is newer still but does not begin with the
    // prefix.
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "张", 10),
              (Values{"张芳", "张伟"}));
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"Zhang Li", "张芳", "张伟"}));
    // The case of ASCII letters does not count: zHA finds Zhang Li.
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "zHA", 10),
              (Values{"Zhang Li"}));
    // The limit cuts after the sorting, so it is the oldest of the three, 张伟, that drops out.
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 2),
              (Values{"Zhang Li", "张芳"}));
    // A value typed in full is not offered again; other fields and origins keep their own.
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "张芳", 10), Values{});
    EXPECT_EQ(*entries->matching("https://shop.example", "email", "z", 10),
              (Values{"zw@shop.example"}));
    EXPECT_EQ(*entries->matching("https://other.example", "customer", "", 10), (Values{"张三"}));
    EXPECT_EQ(*entries->matching("https://third.example", "customer", "", 10), Values{});

    // Using a value again brings it to the front.
    ASSERT_TRUE(entries->remember("https://shop.example", Fields{{"customer", "张伟"}}));
    // The repeat renews the entry that was there and adds no second one: still three values, in a
    // new order.
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"张伟", "Zhang Li", "张芳"}));
    ASSERT_TRUE(entries->forget("https://shop.example", "customer", "Zhang Li"));
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"张伟", "张芳"}));
    // Five entries were stored, the repeat added none and forget took one: 张伟, 张芳, the email and
    // other.example's 张三 remain.
    EXPECT_EQ(*entries->count(), 4u);
}

TEST_F(FormEntriesTest, KeepsEachFieldAndTheWholeStoreWithinTheirBounds) {
    // No origin here writes more than 12 entries, so per_origin stays out of play and only the
    // other two limits act.
    auto entries = FormEntries::open(file_, {.per_field = 5, .per_origin = 100, .total = 12});
    ASSERT_TRUE(entries);
    // These calls follow one another at once, so the order by recency has to hold even when the
    // clock has hardly moved between two of them.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(entries->remember("https://a.example", Fields{{"f", "v" + std::to_string(i)}}));
    EXPECT_EQ(*entries->matching("https://a.example", "f", "", 10),
              (Values{"v7", "v6", "v5", "v4", "v3"}));
    for (int field = 0; field < 4; ++field)
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(entries->remember(
                "https://b.example", Fields{{"g" + std::to_string(field), std::to_string(i)}}));
    // a.example holds 5, so b.example's first seven entries fill the store to 12; each of its last
    // five then costs it one of its own.
    EXPECT_EQ(*entries->count(), 12u);
    // The origin with the larger share gave way: b.example's own oldest went, a.example's five
    // stayed though they are older.
    EXPECT_EQ(*entries->matching("https://a.example", "f", "", 10),
              (Values{"v7", "v6", "v5", "v4", "v3"}));
    // Of b.example's twelve entries, g0's three and g1's two oldest went: 12 - 5 = 7.
    EXPECT_EQ(*entries->count("https://b.example"), 7u);
    EXPECT_EQ(*entries->matching("https://b.example", "g0", "", 10), Values{});
    EXPECT_EQ(*entries->matching("https://b.example", "g3", "", 10), (Values{"2", "1", "0"}));
}

TEST_F(FormEntriesTest, NoOriginPushesOutAnothersEntries) {
    // No field gets more than 15 values in this test, so per_field stays out of play; the origin's
    // limit and the total decide.
    auto entries = FormEntries::open(file_, {.per_field = 50, .per_origin = 10, .total = 25});
    ASSERT_TRUE(entries);
    const std::string admin = "https://admin.example";
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(entries->remember(admin, Fields{{"f" + std::to_string(i), "mine"}}));
    // One origin writing a hundred entries keeps its own ten newest.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(entries->remember("https://flood.example",
                                      Fields{{"f" + std::to_string(i % 7), std::to_string(i)}}));
    EXPECT_EQ(*entries->count("https://flood.example"), 10u);
    // The ten newest values are 90 to 99. Of those, 92 and 99 leave a remainder of 1 when divided
    // by 7, which puts them in f1.
    EXPECT_EQ(*entries->matching("https://flood.example", "f1", "", 10), (Values{"99", "92"}));
    EXPECT_EQ(*entries->count(admin), 5u);
    // Four such origins fill the store: the largest shares give way, never the smallest.
    for (int site = 1; site <= 3; ++site)
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(entries->remember("https://flood" + std::to_string(site) + ".example",
                                          Fields{{"f" + std::to_string(i), "x"}}));
    EXPECT_EQ(*entries->count(), 25u);
    EXPECT_EQ(*entries->count(admin), 5u);
    // The admin origin's 5 leave room for 20, and taking from the largest share each time evens
    // the four out at 5.
    for (const char* flood : {"https://flood.example", "https://flood1.example",
                              "https://flood2.example", "https://flood3.example"})
        EXPECT_EQ(*entries->count(flood), 5u) << flood;
    EXPECT_EQ(*entries->matching(admin, "f0", "", 10), (Values{"mine"}));
}

TEST_F(FormEntriesTest, AStoreOfAnOlderVersionLosesWhatTheRulesNowRefuse) {
    // A store as the previous version wrote it: its schema, no rules version, and entries of
    // card numbers, secret fields and one origin's 1,200 values.
    std::filesystem::create_directories(file_.parent_path());
    {
        // The rows go in through SQLite itself, past any check that FormEntries makes when it
        // stores a value.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        // The journal mode is set before BEGIN, because SQLite does not switch to WAL inside a
        // transaction. The single transaction saves a commit for each of the 1,206 rows. The note
        // gets its NUL from char(0), since sqlite3_exec takes a C string and would stop reading at
        // a raw one.
        std::string sql = "PRAGMA journal_mode=WAL; BEGIN;"
                          "CREATE TABLE entries (origin TEXT NOT NULL, field TEXT NOT NULL,"
                          " value TEXT NOT NULL, used INTEGER NOT NULL,"
                          " PRIMARY KEY (origin, field, value)) WITHOUT ROWID;"
                          "CREATE INDEX entries_by_field ON entries (origin, field, used);"
                          "CREATE INDEX entries_by_use ON entries (used);"
                          "INSERT INTO entries VALUES"
                          " ('https://shop.example', 'customer', '张伟', 1),"
                          " ('https://shop.example', 'card', '4111 1111 1111 1111', 2),"
                          " ('https://shop.example', 'login_password', 'hunter2', 3),"
                          " ('https://shop.example', '验证码', '482913', 4),"
                          " ('https://shop.example', 'cvc', '737', 5),"
                          " ('https://shop.example', 'note', 'a' || char(0) || 'b', 6);";
        // Spread over 40 fields, the 1,200 values make 30 for each, so the excess is the origin's
        // and not a field's. The last column rises with i, which makes the highest i the most
        // recent.
        for (int i = 0; i < 1200; ++i)
            sql += "INSERT INTO entries VALUES ('https://flood.example', 'f" +
                   std::to_string(i % 40) + "', 'v" + std::to_string(i) + "', " +
                   std::to_string(100 + i) + ");";
        sql += "COMMIT;";
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_close(db);
    }
    // The first pass opens the old store and has to clean it; the second shows that a cleaned
    // store opens again with the same content.
    for (int run = 0; run < 2; ++run) {
        auto entries = FormEntries::open(file_);
        ASSERT_TRUE(entries) << entries.error().message;
        // Of this origin's six rows, only the customer's name is left.
        EXPECT_EQ(*entries->count("https://shop.example"), 1u);
        EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10), (Values{"张伟"}));
        EXPECT_EQ(*entries->matching("https://shop.example", "card", "", 10), Values{});
        EXPECT_EQ(*entries->count("https://flood.example"), FormEntries::Limits{}.per_origin);
        // 1199 = 29 * 40 + 39, so the newest row of all belongs to f39.
        EXPECT_EQ(*entries->matching("https://flood.example", "f39", "", 1), (Values{"v1199"}));
    }
}

TEST_F(FormEntriesTest, TenThousandDistinctSubmissionsStayWithinTheBound) {
    auto entries = FormEntries::open(file_);
    ASSERT_TRUE(entries);
    const FormEntries::Limits limits;
    // Each submission has two fields, so 20,000 entries are offered. A site gets 33 or 34
    // submissions, which is 66 or 68 entries before the total makes it give some up.
    for (int i = 0; i < 10000; ++i) {
        std::string origin = "https://site" + std::to_string(i % 300) + ".example";
        ASSERT_TRUE(entries->remember(origin, Fields{{"customer", "客户" + std::to_string(i)},
                                                     {"sku", "SKU-" + std::to_string(i)}}));
    }
    EXPECT_EQ(*entries->count(), limits.total);
    // 9999 = 33 * 300 + 99, so the last submission is site99's and its value has to come first.
    EXPECT_EQ(entries->matching("https://site99.example", "customer", "", 100)->front(),
              "客户9999");
    // The shares stay even: no origin holds more than one other's share plus one entry.
    std::size_t least = limits.total, most = 0;
    for (int site = 0; site < 300; ++site) {
        std::size_t own = *entries->count("https://site" + std::to_string(site) + ".example");
        least = std::min(least, own);
        most = std::max(most, own);
    }
    EXPECT_LE(most - least, 2u) << least << " to " << most;
    // The file stays small: the bound holds on disk too, not only in the query.
    auto size = std::filesystem::file_size(file_);
    EXPECT_LT(size, 4u * 1024 * 1024) << size;

    // In this second store a single field takes all 10,000 values, so the field's limit alone
    // decides the count.
    auto one_field = FormEntries::open(folder_ / "one.sqlite");
    ASSERT_TRUE(one_field);
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(one_field->remember("https://a.example", Fields{{"f", std::to_string(i)}}));
    EXPECT_EQ(*one_field->count(), limits.per_field);
}

TEST_F(FormEntriesTest, ACrashInTheMiddleOfWritesLosesNoCommittedEntry) {
    // A child writes submissions as fast as it can and reports each one committed; it is
    // killed at some point of a write. Every reported entry must be there afterwards.
    for (int round = 0; round < 5; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        // No store is open in this process at the fork, as an SQLite connection must not be
        // carried into a child. The store of the round before went out of scope with its pass of
        // the loop, and the parent opens its own only after the child is dead.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            auto entries = FormEntries::open(file_);
            // _exit skips the exit handlers and the unflushed output that the child copied from
            // the test process. The different codes tell which step failed.
            if (!entries) ::_exit(2);
            for (int i = 0;; ++i) {
                std::string value = std::to_string(round) + "-" + std::to_string(i);
                // The value goes into the pipe only after remember has succeeded, so a line read
                // by the parent stands for a committed entry.
                if (!entries->remember("https://a.example",
                                       Fields{{"f" + std::to_string(i % 20), value}}))
                    ::_exit(3);
                value += "\n";
                if (::write(pipe_fds[1], value.data(), value.size()) < 0) ::_exit(4);
            }
        }
        ::close(pipe_fds[1]);
        // The parent has closed its copy of the write end, so fgets meets the end of the input if
        // the child stops early, instead of waiting forever.
        FILE* reports = ::fdopen(pipe_fds[0], "r");
        std::vector<std::string> committed;
        char line[64];
        // 200, 337, 474, 611 and 748 reports: each round kills the writer at a different point.
        const std::size_t wanted = 200 + std::size_t(round) * 137;
        while (committed.size() < wanted && std::fgets(line, sizeof line, reports))
            committed.emplace_back(line, std::strlen(line) - 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The read end stays open until the child has been reaped; closed earlier, it could let
        // SIGPIPE end the child instead of SIGKILL.
        std::fclose(reports);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        ASSERT_EQ(committed.size(), wanted);

        auto entries = FormEntries::open(file_);
        ASSERT_TRUE(entries) << entries.error().message;
        std::set<std::string> kept;
        for (int field = 0; field < 20; ++field) {
            // Asking for 100 is more than a field's 50, so the query itself leaves nothing out.
            auto values =
                entries->matching("https://a.example", "f" + std::to_string(field), "", 100);
            ASSERT_TRUE(values) << values.error().message;
            kept.insert(values->begin(), values->end());
        }
        // Each field keeps its 50 most recent values: those are all that must be there.
        std::vector<std::vector<std::string>> by_field(20);
        // Reports arrive in the order they were written, so committed[i] is the child's value i
        // and belongs to field i % 20, by the same rule that the child uses.
        for (std::size_t i = 0; i < committed.size(); ++i)
            by_field[i % 20].push_back(committed[i]);
        for (const auto& values : by_field)
            for (std::size_t i = values.size() > 50 ? values.size() - 50 : 0; i < values.size();
                 ++i)
                EXPECT_TRUE(kept.contains(values[i])) << values[i] << " in round " << round;
        // The store also has to accept new writes after the kill; the next round goes on with the
        // same file.
        EXPECT_TRUE(entries->remember("https://a.example", Fields{{"after", "kill"}}));
    }
}

TEST_F(FormEntriesTest, AnUnusableFileIsAnError) {
    // This makes a directory at the database's own path, where SQLite needs a file.
    std::filesystem::create_directories(file_);
    EXPECT_FALSE(FormEntries::open(file_));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    {
        std::FILE* junk = std::fopen((folder_ / "junk.sqlite").c_str(), "w");
        std::fputs("this is not a database, though it is long enough to be read as one......",
                   junk);
        std::fclose(junk);
    }
    // SQLite looks at a file's content only on the first access, so open has to touch the database
    // to find out that this text is none.
    EXPECT_FALSE(FormEntries::open(folder_ / "junk.sqlite"));
}

} // namespace
} // namespace weft::autofill
