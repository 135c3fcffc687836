/*
 * Tests handle_command through the "greet" command. Its result has two layers: the outer one is
 * empty when the command name is not handled, and the inner one holds either the JSON reply or an
 * error. The three tests take these outcomes in turn: a reply, an error with its exact text, and
 * no result at all.
 */
#include "commands.hpp"

#include <gtest/gtest.h>

namespace tevlora {
namespace {

using nlohmann::json;

// The payload may be JSON or raw bytes. The default name lets the first two tests pass a payload
// alone.
weft::CommandCall call_with(weft::CommandPayload payload, std::string name = "greet") {
    return {std::move(name), std::move(payload), {}};
}

TEST(Greet, RepliesWithTheNameExactlyAsReceived) {
    struct Case {
        std::string name;
        std::string reply;
    };
    // Empty, padded, marked-up and non-ASCII names must come back unchanged, with no trimming and
    // no escaping.
    const Case cases[] = {
        {"Ada", "Hello, Ada! You've been greeted from C++!"},
        {"", "Hello, ! You've been greeted from C++!"},
        {"  Ada  ", "Hello,   Ada  ! You've been greeted from C++!"},
        {"<b>Ada</b>", "Hello, <b>Ada</b>! You've been greeted from C++!"},
        {"\xe5\xbc\xa0\xe4\xb8\x89",
         "Hello, \xe5\xbc\xa0\xe4\xb8\x89! You've been greeted from C++!"},
    };
    for (const auto& c : cases) {
        // The extra key "ignored" checks that an unknown argument does not cause a rejection.
        auto reply = handle_command(call_with(json{{"name", c.name}, {"ignored", 1}}));
        ASSERT_TRUE(reply.has_value()) << c.name;
        // Both layers are asserted first, because the double dereference below is undefined if
        // either holds no value.
        ASSERT_TRUE(reply->has_value()) << c.name;
        EXPECT_EQ(**reply, json(c.reply));
    }
}

TEST(Greet, RejectsArgumentsThatAreNotANameWithTheDecoderTexts) {
    struct Case {
        weft::CommandPayload payload;
        std::string error;
    };
    const std::string invalid = "invalid args `name` for command `greet`: invalid type: ";
    // A null name counts as a wrong type, not as a missing key, while "Name" counts as missing
    // because keys are case-sensitive. Numbers and booleans are quoted by value, arrays and
    // objects named only by kind. A bytes payload is refused even when empty.
    const Case cases[] = {
        {json{{"name", 7}}, invalid + "integer `7`, expected a string"},
        {json{{"name", -7}}, invalid + "integer `-7`, expected a string"},
        {json{{"name", 1.5}}, invalid + "floating point `1.5`, expected a string"},
        {json{{"name", true}}, invalid + "boolean `true`, expected a string"},
        {json{{"name", false}}, invalid + "boolean `false`, expected a string"},
        {json{{"name", nullptr}}, invalid + "null, expected a string"},
        {json{{"name", json::array({"Ada"})}}, invalid + "sequence, expected a string"},
        {json{{"name", json{{"first", "Ada"}}}}, invalid + "map, expected a string"},
        {json::object(), "command greet missing required key name"},
        {json{{"Name", "Ada"}}, "command greet missing required key name"},
        {std::vector<std::uint8_t>{'A', 'd', 'a'},
         "command greet expected a value for key name but the IPC call used a bytes payload"},
        {std::vector<std::uint8_t>{},
         "command greet expected a value for key name but the IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        auto reply = handle_command(call_with(c.payload));
        // The outer layer is set even for bad arguments, since the command name was recognised.
        ASSERT_TRUE(reply.has_value());
        ASSERT_FALSE(reply->has_value()) << c.error;
        EXPECT_EQ(reply->error().message, c.error);
    }
}

TEST(Greet, DeclinesEveryOtherCommandName) {
    // The arguments are valid here, so only the name can be the reason: a different case, a
    // trailing space or a longer word is enough to decline.
    for (std::string name : {"Greet", "greet ", "greeting", "", "plugin:app|version"})
        EXPECT_FALSE(handle_command(call_with(json{{"name", "Ada"}}, name)).has_value()) << name;
}

} // namespace
} // namespace tevlora
