#include "updates/manifest_proxy.hpp"
#include "updates/manifest_transfer.hpp"

#include <gtest/gtest.h>

namespace tevlora::updates {
namespace {

TEST(ManifestProxy, EachKindOfDesktopAnswerBecomesLibcurlsSetting) {
    struct Case {
        const char* desktop;
        std::optional<std::string> curl;
    };
    const Case cases[] = {
        {"direct://", ""},
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"http://user:secret@proxy.example:8080", "http://user:secret@proxy.example:8080"},
        {"https://proxy.example:443", "https://proxy.example:443"},
        // The desktop's SOCKS clients hand names to the proxy; so does libcurl's socks5h.
        {"socks://proxy.example:1080", "socks5h://proxy.example:1080"},
        {"socks5://proxy.example:1080", "socks5h://proxy.example:1080"},
        {"socks4a://proxy.example:1080", "socks4a://proxy.example:1080"},
        {"socks4://proxy.example:1080", "socks4://proxy.example:1080"},
        {"ftp://proxy.example:21", std::nullopt},
        {"http://", std::nullopt},
        {"proxy.example:3128", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(curl_proxy(c.desktop), c.curl) << c.desktop;
}

TEST(ManifestProxy, TheFirstUsableAnswerWinsAndAFailedLookupMeansDirect) {
    using Answer = weft::ProxyAnswer;
    EXPECT_EQ(manifest_proxy(Answer(std::vector<std::string>{"http://a:1", "direct://"})),
              "http://a:1");
    EXPECT_EQ(manifest_proxy(Answer(std::vector<std::string>{"direct://", "http://a:1"})), "");
    EXPECT_EQ(manifest_proxy(Answer(std::vector<std::string>{"ftp://a:1", "socks://b:2"})),
              "socks5h://b:2");
    EXPECT_EQ(manifest_proxy(Answer(std::vector<std::string>{"ftp://a:1"})), "");
    EXPECT_EQ(manifest_proxy(Answer(std::vector<std::string>{})), "");
    EXPECT_EQ(manifest_proxy(weft::fail(weft::ErrorKind::unavailable, "no proxy resolver")), "");
}

TEST(ManifestTransferModule, LoadsOnceAndAModuleThatCannotLoadIsAFailureValue) {
    auto loaded = load_manifest_transfer();
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(*load_manifest_transfer(), *loaded);

    EXPECT_TRUE(
        manifest_transfer_path().ends_with("/lib/tevlora/modules/tevlora-manifest-transfer.so"))
        << manifest_transfer_path();

    auto missing = load_manifest_transfer("/nonexistent/tevlora-manifest-transfer.so");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("/nonexistent/tevlora-manifest-transfer.so"),
              std::string::npos)
        << missing.error().message;
    EXPECT_FALSE(load_manifest_transfer(""));
}

} // namespace
} // namespace tevlora::updates
