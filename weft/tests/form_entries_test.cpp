#include "core/autofill/form_entries.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace weft::autofill {
namespace {

class FormEntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("weft-form-entries-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        file_ = folder_ / "data" / "form-entries.sqlite";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_, file_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;
using Values = std::vector<std::string>;

TEST_F(FormEntriesTest, OffersAFieldsValuesMostRecentFirstAcrossRuns) {
    {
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
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "张", 10),
              (Values{"张芳", "张伟"}));
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"Zhang Li", "张芳", "张伟"}));
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "zHA", 10),
              (Values{"Zhang Li"}));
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
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"张伟", "Zhang Li", "张芳"}));
    ASSERT_TRUE(entries->forget("https://shop.example", "customer", "Zhang Li"));
    EXPECT_EQ(*entries->matching("https://shop.example", "customer", "", 10),
              (Values{"张伟", "张芳"}));
    EXPECT_EQ(*entries->count(), 4u);
}

TEST_F(FormEntriesTest, KeepsEachFieldAndTheWholeStoreWithinTheirBounds) {
    auto entries = FormEntries::open(file_, {.per_field = 5, .total = 12});
    ASSERT_TRUE(entries);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(entries->remember("https://a.example", Fields{{"f", "v" + std::to_string(i)}}));
    EXPECT_EQ(*entries->matching("https://a.example", "f", "", 10),
              (Values{"v7", "v6", "v5", "v4", "v3"}));
    for (int field = 0; field < 4; ++field)
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(entries->remember(
                "https://b.example", Fields{{"g" + std::to_string(field), std::to_string(i)}}));
    EXPECT_EQ(*entries->count(), 12u);
    // The least recently used went first: all of a.example's values.
    EXPECT_EQ(*entries->matching("https://a.example", "f", "", 10), Values{});
    EXPECT_EQ(*entries->matching("https://b.example", "g0", "", 10), (Values{"2", "1", "0"}));
}

TEST_F(FormEntriesTest, TenThousandDistinctSubmissionsStayWithinTheBound) {
    auto entries = FormEntries::open(file_);
    ASSERT_TRUE(entries);
    const FormEntries::Limits limits;
    for (int i = 0; i < 10000; ++i) {
        std::string origin = "https://site" + std::to_string(i % 300) + ".example";
        ASSERT_TRUE(entries->remember(origin, Fields{{"customer", "客户" + std::to_string(i)},
                                                     {"sku", "SKU-" + std::to_string(i)}}));
    }
    EXPECT_EQ(*entries->count(), limits.total);
    EXPECT_EQ(entries->matching("https://site99.example", "customer", "", 100)->front(),
              "客户9999");
    // The file stays small: the bound holds on disk too, not only in the query.
    auto size = std::filesystem::file_size(file_);
    EXPECT_LT(size, 4u * 1024 * 1024) << size;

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
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            auto entries = FormEntries::open(file_);
            if (!entries) ::_exit(2);
            for (int i = 0;; ++i) {
                std::string value = std::to_string(round) + "-" + std::to_string(i);
                if (!entries->remember("https://a.example",
                                       Fields{{"f" + std::to_string(i % 20), value}}))
                    ::_exit(3);
                value += "\n";
                if (::write(pipe_fds[1], value.data(), value.size()) < 0) ::_exit(4);
            }
        }
        ::close(pipe_fds[1]);
        FILE* reports = ::fdopen(pipe_fds[0], "r");
        std::vector<std::string> committed;
        char line[64];
        const std::size_t wanted = 200 + std::size_t(round) * 137;
        while (committed.size() < wanted && std::fgets(line, sizeof line, reports))
            committed.emplace_back(line, std::strlen(line) - 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::fclose(reports);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        ASSERT_EQ(committed.size(), wanted);

        auto entries = FormEntries::open(file_);
        ASSERT_TRUE(entries) << entries.error().message;
        std::set<std::string> kept;
        for (int field = 0; field < 20; ++field) {
            auto values =
                entries->matching("https://a.example", "f" + std::to_string(field), "", 100);
            ASSERT_TRUE(values) << values.error().message;
            kept.insert(values->begin(), values->end());
        }
        // Each field keeps its 50 most recent values: those are all that must be there.
        std::vector<std::vector<std::string>> by_field(20);
        for (std::size_t i = 0; i < committed.size(); ++i)
            by_field[i % 20].push_back(committed[i]);
        for (const auto& values : by_field)
            for (std::size_t i = values.size() > 50 ? values.size() - 50 : 0; i < values.size();
                 ++i)
                EXPECT_TRUE(kept.contains(values[i])) << values[i] << " in round " << round;
        EXPECT_TRUE(entries->remember("https://a.example", Fields{{"after", "kill"}}));
    }
}

TEST_F(FormEntriesTest, AnUnusableFileIsAnError) {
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
    EXPECT_FALSE(FormEntries::open(folder_ / "junk.sqlite"));
}

} // namespace
} // namespace weft::autofill
