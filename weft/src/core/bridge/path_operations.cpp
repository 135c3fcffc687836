// Path arithmetic on the native side's rules, and the well-known folders of this desktop.
#include "core/bridge/path_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"

#include <cstdlib>
#include <filesystem>

namespace weft::bridge {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Reads the argument `key` as a list of strings. One element of another type refuses the whole
// list, and the error then describes that element instead of the array. An empty array gives an
// empty list.
Result<std::vector<std::string>> strings_arg(const CommandCall& call, std::string_view key) {
    auto value = WEFT_TRY(arg_value(call, key));
    auto invalid = [&](const json& found) {
        return invalid_args(call, key, invalid_type(found, "a sequence of strings"));
    };
    if (!value->is_array()) return invalid(*value);
    std::vector<std::string> out;
    for (const auto& item : *value) {
        if (!item.is_string()) return invalid(item);
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Only a value that starts with a slash counts; an unset, empty or relative one gives the
// fallback. With HOME=/home/u, XDG_CACHE_HOME=cache still yields /home/u/.cache.
std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : fallback;
}

// The XDG base directories, with their specified fallbacks under HOME.
std::optional<std::string> well_known_directory(std::string_view name,
                                                const std::string& identifier) {
    std::string home = env_or("HOME", "");
    // The fallbacks below are built on HOME, so without an absolute one no name is known, temp
    // included.
    if (home.empty()) return std::nullopt;
    std::string data = env_or("XDG_DATA_HOME", home + "/.local/share");
    std::string config = env_or("XDG_CONFIG_HOME", home + "/.config");
    std::string cache = env_or("XDG_CACHE_HOME", home + "/.cache");
    if (name == "home") return home;
    if (name == "data" || name == "localData") return data;
    if (name == "config") return config;
    if (name == "cache") return cache;
    if (name == "appData" || name == "appLocalData") return data + "/" + identifier;
    if (name == "appConfig") return config + "/" + identifier;
    if (name == "appCache") return cache + "/" + identifier;
    if (name == "temp") return env_or("TMPDIR", "/tmp");
    // This folder has no fallback: when the variable is unset, the name ends as unknown and the
    // page gets not_found.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); name == "runtime" && runtime)
        return std::string(runtime);
    return std::nullopt;
}

CommandReply path_reply(const fs::path& path) {
    return json(path.string());
}

} // namespace

void add_path_operations(OperationTable& table) {
    Handlers<path_service> handlers(table);
    handlers["basename"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto path = WEFT_TRY(string_arg(call, "path"));
        auto ext = WEFT_TRY(optional_string_arg(call, "ext"));
        fs::path p(path);
        // A trailing slash leaves the path without a file name, so "/a/b/" is first cut to "/a/b"
        // and answers "b". The root stays as it is and is refused below for its empty name.
        if (!p.has_filename()) p = p.parent_path();
        std::string base = p.filename().string();
        if (base.empty())
            return fail(ErrorKind::invalid_input, "the path has no base name: " + path);
        // The extension is compared as a plain suffix: "a.txt" loses ".txt" to become "a", but
        // with "txt" it becomes "a.". The size test keeps a name that is nothing but the suffix,
        // so the answer is never empty.
        if (ext && !ext->empty() && base.ends_with(*ext) && base.size() > ext->size())
            base.resize(base.size() - ext->size());
        return json(base);
    });
    handlers["dirname"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto path = WEFT_TRY(string_arg(call, "path"));
        fs::path p(path);
        if (!p.has_filename()) p = p.parent_path();
        // A bare name such as "a" has no parent part, and the root is its own parent, so both are
        // refused. "/a/b/" was cut to "/a/b" above and answers "/a".
        if (!p.has_parent_path() || p == p.root_path())
            return fail(ErrorKind::invalid_input, "the path has no parent: " + path);
        return path_reply(p.parent_path());
    });
    handlers["extname"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto path = WEFT_TRY(string_arg(call, "path"));
        std::string ext = fs::path(path).extension().string();
        // The extension comes with its dot, so one character means a name that ends in a dot, such
        // as "a.". A dotfile like ".bashrc" has none at all, while "a.tar.gz" answers "gz".
        if (ext.size() < 2)
            return fail(ErrorKind::invalid_input, "the path has no extension: " + path);
        return json(ext.substr(1));
    });
    handlers["is_absolute"] =
        at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
            auto path = WEFT_TRY(string_arg(call, "path"));
            return json(fs::path(path).is_absolute());
        });
    handlers["join"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto paths = WEFT_TRY(strings_arg(call, "paths"));
        fs::path joined;
        // An absolute part replaces what was joined before it: "a", "/b", "c" give "/b/c". An
        // empty list gives an empty path.
        for (const auto& part : paths)
            joined /= part;
        return path_reply(joined.lexically_normal());
    });
    handlers["normalize"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto path = WEFT_TRY(string_arg(call, "path"));
        // Works on the text alone: the path need not exist and symbolic links are not followed.
        // "a/./b/../c" becomes "a/c".
        return path_reply(fs::path(path).lexically_normal());
    });
    handlers["resolve"] = at_once([](OperationContext&, const CommandCall& call) -> CommandReply {
        auto paths = WEFT_TRY(strings_arg(call, "paths"));
        std::error_code error;
        // Relative parts are placed under the process's current folder, and an absolute part
        // discards it. With the error code, a folder that cannot be read becomes a reply instead
        // of an exception.
        fs::path resolved = fs::current_path(error);
        if (error)
            return fail(ErrorKind::system, "cannot read the current folder: " + error.message());
        for (const auto& part : paths)
            resolved /= part;
        return path_reply(resolved.lexically_normal());
    });
    handlers["resolve_directory"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto directory = WEFT_TRY(string_arg(call, "directory"));
            auto path = WEFT_TRY(optional_string_arg(call, "path"));
            auto base = well_known_directory(directory, c.app.definition().identifier);
            if (!base)
                return fail(ErrorKind::not_found,
                            "the folder \"" + directory + "\" is not known on this platform");
            // With HOME=/home/u and no XDG override, "config" and the path "x/../y" give
            // "/home/u/.config/y".
            fs::path out(*base);
            if (path) out /= *path;
            return path_reply(out.lexically_normal());
        });
}

} // namespace weft::bridge
