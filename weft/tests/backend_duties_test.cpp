// weft/README.md lists what a backend must deliver: every method of the interfaces a platform
// implements. The list is checked against the interfaces' headers, and the fake backend
// against the list.
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string read(const std::string& path) {
    // A file that cannot be opened yields an empty string, not an error, so the tests assert that
    // what they extract is not empty.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of `class name ... { ... }` in `source` (its first definition), or "" when none.
std::string class_body(const std::string& source, const std::string& declaration) {
    auto at = source.find(declaration);
    if (at == std::string::npos) return {};
    // With no brace after the declaration this is npos, the loop never runs and the result is
    // empty.
    auto open = source.find('{', at);
    int depth = 0;
    for (auto i = open; i < source.size(); ++i) {
        if (source[i] == '{') ++depth;
        // Nested braces only change the depth. For "class A {int b{};};" it goes 1, 2, 1, 0 and
        // the text returned is "int b{};".
        if (source[i] == '}' && --depth == 0) return source.substr(open + 1, i - open - 1);
    }
    return {};
}

// "must" for each pure virtual method of the class body, "may" for one with a default.
std::map<std::string, std::string> virtual_methods(const std::string& body) {
    std::map<std::string, std::string> methods;
    static const std::regex word("virtual\\s");
    static const std::regex name("([~\\w]+)\\s*\\(");
    static const std::regex pure("=\\s*0\\s*$");
    for (std::sregex_iterator it(body.begin(), body.end(), word), end; it != end; ++it) {
        std::size_t from = std::size_t(it->position() + it->length());
        int depth = 0;
        std::size_t to = from;
        // Parentheses are tracked so that a brace inside a parameter list, as in a default
        // argument of {}, does not end the declaration. Outside them it ends at the semicolon, or
        // at the opening brace of an inline body.
        for (; to < body.size(); ++to) {
            char c = body[to];
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if ((c == ';' || c == '{') && depth == 0) break;
        }
        std::string declaration = body.substr(from, to - from);
        std::smatch found;
        // The first word before a parenthesis is taken as the method's name. Destructors are
        // skipped, as they are no duty of a backend.
        if (!std::regex_search(declaration, found, name) || found[1].str().starts_with("~"))
            continue;
        // The pattern is anchored to the end, so a parameter defaulting to 0 does not make a
        // method pure. Overloads share one entry, and the last one read decides.
        methods[found[1]] = std::regex_search(declaration, pure) ? "must" : "may";
    }
    return methods;
}

struct Interface {
    const char* name;
    const char* header;
};
// An interface needs a row here as well as in the README: rows listed there for an interface
// missing here fail as not declared.
constexpr Interface interfaces[] = {
    {"Backend", "include/weft/backend.hpp"},
    {"PagePlatform", "include/weft/page_bridge.hpp"},
    {"ChromePresenter", "include/weft/chrome_presenter.hpp"},
    {"ClosingWindow", "include/weft/chrome_presenter.hpp"},
    {"RecoveringPage", "include/weft/chrome_presenter.hpp"},
    {"PageDownloads", "include/weft/chrome_presenter.hpp"},
    {"WindowPresenters", "include/weft/chrome_presenter.hpp"},
};

// "Interface::method" → "must" or "may", as the README's table says.
std::map<std::string, std::string> readme_duties() {
    std::string readme = read(WEFT_README);
    auto begin = readme.find("<!-- backend-duties:begin -->");
    auto end = readme.find("<!-- backend-duties:end -->");
    std::map<std::string, std::string> duties;
    // A missing marker gives an empty map, which both tests treat as a failure.
    if (begin == std::string::npos || end == std::string::npos) return duties;
    std::string table = readme.substr(begin, end - begin);
    // A row counts only in this exact shape, with the name in backticks and single spaces around
    // the cells; other lines of the table are passed over.
    static const std::regex row("\\| `(\\w+::\\w+)` \\| (must|may) \\|");
    for (std::sregex_iterator it(table.begin(), table.end(), row), stop; it != stop; ++it)
        duties[(*it)[1]] = (*it)[2];
    return duties;
}

TEST(BackendDuties, TheReadmeListsEveryMethodOfTheInterfacesWithWhetherItHasADefault) {
    std::map<std::string, std::string> declared;
    for (const auto& i : interfaces) {
        // The brace in the search text skips forward declarations and longer class names with the
        // same beginning. It also means that an interface with a base class would not be found.
        std::string body = class_body(read(std::string(WEFT_DIR) + "/" + i.header),
                                      std::string("class ") + i.name + " {");
        ASSERT_FALSE(body.empty()) << i.name;
        for (const auto& [method, duty] : virtual_methods(body))
            declared[std::string(i.name) + "::" + method] = duty;
    }
    auto listed = readme_duties();
    ASSERT_FALSE(listed.empty()) << "weft/README.md has no backend-duties table";
    for (const auto& [method, duty] : declared) {
        auto found = listed.find(method);
        if (found == listed.end())
            ADD_FAILURE() << method << " is not listed in weft/README.md";
        else
            EXPECT_EQ(found->second, duty) << method;
    }
    // The opposite direction catches rows left behind when a method is renamed or removed.
    for (const auto& [method, duty] : listed)
        EXPECT_TRUE(declared.contains(method)) << method << " is listed but not declared";
}

TEST(BackendDuties, TheFakeBackendImplementsEveryDutyWithoutADefault) {
    std::string fakes =
        read(std::string(WEFT_DIR) + "/testing/include/weft/testing/fake_backend.hpp") +
        read(std::string(WEFT_DIR) + "/testing/include/weft/testing/fake_chrome.hpp");
    // The body of each fake class, by the interface it implements.
    std::map<std::string, std::string> implementations;
    static const std::regex fake_class("class (\\w+) final : public (\\w+) \\{");
    // Searching from the match's own position finds this class rather than an earlier mention.
    // Bodies are appended, so several fakes of one interface may share its duties.
    for (std::sregex_iterator it(fakes.begin(), fakes.end(), fake_class), end; it != end; ++it)
        implementations[(*it)[2]] +=
            class_body(fakes.substr(std::size_t(it->position())), "class " + (*it)[1].str());
    auto listed = readme_duties();
    ASSERT_FALSE(listed.empty());
    for (const auto& [method, duty] : listed) {
        if (duty != "must") continue;
        auto split = method.find("::");
        std::string interface = method.substr(0, split);
        std::string name = method.substr(split + 2);
        // An interface without a fake gets an empty body here, so each of its required methods is
        // reported.
        const std::string& body = implementations[interface];
        // The word boundary keeps a longer name that ends the same from matching, and the override
        // keyword tells an implementation from a mere call.
        std::regex overridden("\\b" + name + "\\s*\\([^;{]*\\)\\s*(const\\s*)?override");
        EXPECT_TRUE(std::regex_search(body, overridden))
            << "the fake backend does not implement " << method;
    }
}

} // namespace
