/*
 * Turns capability declarations in JSON into a PagePermissionSet, and writes such a set out as C++
 * source that rebuilds it. resolve_capabilities feeds the declarations to one Resolver, which
 * reads windows, web views and origin into a Grant, then adds entries for the permitted and denied
 * operations to a shared set. The first error ends the work and is returned in place of a set.
 * permission_set_source walks a finished set and emits one statement for each entry and scope.
 */
#include "weft/capabilities.hpp"

#include <algorithm>
#include <cstdio>

namespace weft {
namespace {

using nlohmann::json;

// Whom one declaration applies to. It is read once per declaration and copied into the entries of
// each of its permissions; the origin keeps its default unless the declaration has a "remote"
// object.
struct Grant {
    OriginKind origin;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

// A missing key gives an empty list and no error, so the caller decides whether empty is
// acceptable: add() refuses it for "urls", and for "windows" only when "webviews" is empty too.
// One item that is not text fails the whole list.
Result<std::vector<std::string>> string_list(const json& object, const char* key,
                                             const std::string& where) {
    std::vector<std::string> out;
    if (!object.contains(key)) return out;
    const json& list = object.at(key);
    if (!list.is_array())
        return fail(ErrorKind::invalid_input, where + ": \"" + key + "\" must be a list of texts");
    for (const auto& item : list) {
        if (!item.is_string())
            return fail(ErrorKind::invalid_input,
                        where + ": \"" + key + "\" must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Each entry gets either a url or a path, not both: the url is tested first, so an item with both
// texts is read as a url. A missing key gives an empty list.
Result<std::vector<ScopeEntry>> scope_entries(const json& object, const char* key,
                                              const std::string& where) {
    std::vector<ScopeEntry> out;
    if (!object.contains(key)) return out;
    const json& list = object.at(key);
    if (!list.is_array())
        return fail(ErrorKind::invalid_input, where + ": \"" + key + "\" must be a list");
    for (const auto& item : list) {
        ScopeEntry entry;
        if (item.is_object() && item.contains("url") && item.at("url").is_string())
            entry.url = item.at("url").get<std::string>();
        else if (item.is_object() && item.contains("path") && item.at("path").is_string())
            entry.path = item.at("path").get<std::string>();
        else
            return fail(ErrorKind::invalid_input,
                        where + ": scope entries are {\"url\": text} or {\"path\": text}");
        out.push_back(std::move(entry));
    }
    return out;
}

// Keeps the order in which entries were first seen and skips equal ones, so two capabilities that
// name the same default set do not double its scope.
void add_unique(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& from) {
    for (const auto& entry : from)
        if (std::ranges::find(to, entry) == to.end()) to.push_back(entry);
}

// The list for a key is created on first use. An entry equal to one already there is dropped, so
// repeating a plain permission in a declaration changes nothing.
void add_entry(std::map<OperationKey, std::vector<PermittedOperation>>& map, OperationKey key,
               PermittedOperation entry) {
    auto& entries = map[std::move(key)];
    if (std::ranges::find(entries, entry) == entries.end()) entries.push_back(std::move(entry));
}

// Capabilities spell operations with dashes and the catalogue with underscores: "set-title"
// becomes "set_title".
std::string dashes_to_underscores(std::string text) {
    std::ranges::replace(text, '-', '_');
    return text;
}

// Collects the declarations into one set: add() for each, then take() once, as it moves the set
// out. After a failed add() the set may already hold entries of the permissions before the bad
// one, so it must not be taken. The services are held by reference and must outlive the resolver.
class Resolver {
  public:
    explicit Resolver(const std::vector<CatalogueService>& services) : services_(services) {}

    Result<void> add(const json& declaration) {
        if (!declaration.is_object())
            return fail(ErrorKind::invalid_input, "a capability declaration must be an object");
        std::string where = "capability";
        if (declaration.contains("identifier") && declaration.at("identifier").is_string())
            where += " \"" + declaration.at("identifier").get<std::string>() + "\"";

        Grant grant;
        auto windows = WEFT_TRY(string_list(declaration, "windows", where));
        auto webviews = WEFT_TRY(string_list(declaration, "webviews", where));
        if (windows.empty() && webviews.empty())
            return fail(ErrorKind::invalid_input, where + ": names no window and no web view");
        grant.windows = std::move(windows);
        grant.webviews = std::move(webviews);
        // Leaving "remote" out keeps the default origin, but a "remote" that is present must list
        // at least one pattern: an empty object is an error and does not fall back to the default
        // origin.
        if (declaration.contains("remote")) {
            const json& remote = declaration.at("remote");
            if (!remote.is_object())
                return fail(ErrorKind::invalid_input, where + ": \"remote\" must be an object");
            auto urls = WEFT_TRY(string_list(remote, "urls", where));
            if (urls.empty())
                return fail(ErrorKind::invalid_input, where + ": \"remote\" lists no URL pattern");
            grant.origin = OriginKind::remote_pages(std::move(urls));
        }

        // Unlike the window lists, this key must be present. An empty list is accepted and adds
        // nothing.
        if (!declaration.contains("permissions") || !declaration.at("permissions").is_array())
            return fail(ErrorKind::invalid_input, where + ": \"permissions\" must be a list");
        for (const auto& permission : declaration.at("permissions"))
            if (auto added = add_permission(permission, grant, where); !added) return added;
        return {};
    }

    PagePermissionSet take() { return std::move(set_); }

  private:
    // Adds the entries for one permission. For example "window:deny-set-title" splits into service
    // "window" and rule "deny-set-title", loses "deny-" to give operation "set_title", and is
    // stored in set_.denied under the key of "window" and "set_title". With "allow-" the same key
    // goes to set_.permitted.
    Result<void> add_permission(const json& permission, const Grant& grant,
                                const std::string& where) {
        std::string identifier;
        std::optional<ServiceScope> own_scope;
        if (permission.is_string()) {
            identifier = permission.get<std::string>();
        } else if (permission.is_object() && permission.contains("identifier") &&
                   permission.at("identifier").is_string()) {
            identifier = permission.at("identifier").get<std::string>();
            auto allow = WEFT_TRY(scope_entries(permission, "allow", where + ", " + identifier));
            auto deny = WEFT_TRY(scope_entries(permission, "deny", where + ", " + identifier));
            // The object form has a scope of its own even when both lists are absent, so it takes
            // up a scope index, and naming a default set this way is refused below.
            own_scope = ServiceScope{std::move(allow), std::move(deny)};
        } else {
            return fail(ErrorKind::invalid_input,
                        where + ": a permission is a text or an object with an identifier");
        }
        std::string what = where + ", permission \"" + identifier + "\"";

        // The first colon divides service from rule. Without one the service is empty, which marks
        // an application command: "allow-save" has service "" and rule "allow-save".
        auto colon = identifier.find(':');
        std::string service_name = colon == std::string::npos ? "" : identifier.substr(0, colon);
        std::string rule = colon == std::string::npos ? identifier : identifier.substr(colon + 1);

        const CatalogueService* service = nullptr;
        if (!service_name.empty()) {
            auto found = std::ranges::find(services_, service_name, &CatalogueService::name);
            if (found == services_.end())
                return fail(ErrorKind::invalid_input, what + ": unknown service");
            service = &*found;
        }

        if (rule == "default") {
            if (!service)
                return fail(ErrorKind::invalid_input,
                            what + ": application commands have no default set");
            if (own_scope)
                return fail(ErrorKind::invalid_input,
                            what + ": a default set takes no scope of its own");
            for (const auto& operation : service->default_operations)
                add_entry(set_.permitted, {service->name, operation}, entry_for(grant));
            // A default scope belongs to the whole service, not to single entries, so it is merged
            // into service_scopes and the entries above carry no index. The test keeps services
            // with an empty default scope out of the map, as the lookup would create one.
            if (!service->default_scope.allow.empty() || !service->default_scope.deny.empty()) {
                auto& scope = set_.service_scopes[service->name];
                add_unique(scope.allow, service->default_scope.allow);
                add_unique(scope.deny, service->default_scope.deny);
            }
            return {};
        }

        bool allow = rule.starts_with("allow-");
        bool deny = rule.starts_with("deny-");
        if (!allow && !deny)
            return fail(ErrorKind::invalid_input,
                        what + ": expected default, allow-... or deny-...");
        std::string operation = dashes_to_underscores(rule.substr(allow ? 6 : 5));
        if (operation.empty()) return fail(ErrorKind::invalid_input, what + ": names no operation");
        // Only a catalogue service has a list to check against; the name of an application command
        // is accepted as written.
        if (service && !service->has_operation(operation))
            return fail(ErrorKind::invalid_input, what + ": the service has no such operation");

        OperationKey key{service ? service->name : "", operation};
        PermittedOperation entry = entry_for(grant);
        if (own_scope) {
            // The size before the insertion is the next free index, so scopes are numbered 0, 1, 2
            // in the order met. Removing scopes from the map while resolving would break this,
            // since a later index could then collide with one in use.
            std::size_t index = set_.operation_scopes.size();
            set_.operation_scopes.emplace(index, std::move(*own_scope));
            entry.scope = index;
        }
        add_entry(allow ? set_.permitted : set_.denied, std::move(key), std::move(entry));
        return {};
    }

    // Copies the grant, as one grant serves many entries. The scope starts empty; add_permission
    // fills it in for a permission that brings its own.
    static PermittedOperation entry_for(const Grant& grant) {
        return {grant.origin, grant.windows, grant.webviews, std::nullopt};
    }

    const std::vector<CatalogueService>& services_;
    PagePermissionSet set_;
};

// Writes text as a C++ string literal. Bytes outside printable ASCII become octal escapes of
// exactly three digits, the most such an escape can take, so a digit that follows is not drawn
// into it: a newline and "1" become \0121, read back as \012 and 1. The unsigned char keeps high
// bytes positive: 0xE9 gives \351.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string literal_list(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + literal(items[i]);
    return out + "}";
}

// Names both fields in each initialiser, so the generated code shows which one is set. An entry
// without a url is written as a path, and as an empty path if it has neither.
std::string scope_entries_source(const std::vector<ScopeEntry>& entries) {
    std::string out = "{";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += i ? ", " : "";
        if (entries[i].url)
            out += "{.url = " + literal(*entries[i].url) + ", .path = std::nullopt}";
        else
            out += "{.url = std::nullopt, .path = " + literal(entries[i].path.value_or("")) + "}";
    }
    return out + "}";
}

std::string scope_source(const ServiceScope& scope) {
    return "weft::ServiceScope{" + scope_entries_source(scope.allow) + ", " +
           scope_entries_source(scope.deny) + "}";
}

// `member` is pasted into the generated statement, so it must be the name of the map passed beside
// it. The values are written by position, origin, windows, web views, scope, the same order
// entry_for uses; a change to the fields of PermittedOperation has to be followed here too.
std::string entries_source(const char* member,
                           const std::map<OperationKey, std::vector<PermittedOperation>>& map) {
    std::string out;
    for (const auto& [key, entries] : map) {
        for (const auto& entry : entries) {
            std::string origin = entry.origin.local
                                     ? "weft::OriginKind::local_pages()"
                                     : "weft::OriginKind::remote_pages(" +
                                           literal_list(entry.origin.remote_urls) + ")";
            std::string scope =
                entry.scope ? std::to_string(*entry.scope) + "u" : std::string("std::nullopt");
            out += "    set." + std::string(member) + "[{" + literal(key.service) + ", " +
                   literal(key.operation) + "}].push_back({" + origin + ", " +
                   literal_list(entry.windows) + ", " + literal_list(entry.webviews) + ", " +
                   scope + "});\n";
        }
    }
    return out;
}

} // namespace

// One resolver serves all declarations, so scope indexes run on from one to the next and equal
// entries from different declarations are stored once.
Result<PagePermissionSet> resolve_capabilities(const std::vector<json>& declarations,
                                               const std::vector<CatalogueService>& services) {
    Resolver resolver(services);
    for (const auto& declaration : declarations)
        WEFT_TRY(resolver.add(declaration));
    return resolver.take();
}

// The last "::" divides namespace from function: "app::security::permissions" gives a function
// permissions in namespace app::security. A name without "::" gives a function in the global
// namespace.
std::string permission_set_source(const PagePermissionSet& set, std::string_view qualified_name) {
    auto split = qualified_name.rfind("::");
    std::string space =
        split == std::string_view::npos ? "" : std::string(qualified_name.substr(0, split));
    std::string function = std::string(
        split == std::string_view::npos ? qualified_name : qualified_name.substr(split + 2));

    std::string out = "// Generated when the program is built from its capability declarations.\n"
                      "#include \"weft/permissions.hpp\"\n\n";
    if (!space.empty()) out += "namespace " + space + " {\n\n";
    out += "weft::PagePermissionSet " + function + "() {\n    weft::PagePermissionSet set;\n";
    out += entries_source("permitted", set.permitted);
    out += entries_source("denied", set.denied);
    // Indexes are written as they are and not renumbered, because the entries emitted above refer
    // to them by number.
    for (const auto& [index, scope] : set.operation_scopes)
        out += "    set.operation_scopes.emplace(" + std::to_string(index) + "u, " +
               scope_source(scope) + ");\n";
    for (const auto& [service, scope] : set.service_scopes)
        out += "    set.service_scopes.emplace(" + literal(service) + ", " + scope_source(scope) +
               ");\n";
    out += "    return set;\n}\n";
    if (!space.empty()) out += "\n} // namespace " + space + "\n";
    return out;
}

} // namespace weft
