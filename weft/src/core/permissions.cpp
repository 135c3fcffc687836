/*
 * Answers whether a page may call an operation, and with which scopes, from a set of permitted and
 * denied entries. An entry counts for a caller when its origin fits and a window or webview
 * pattern matches; is_allowed and scopes_for both build on that test, and url_in_scope judges an
 * address against a list of scopes.
 */
#include "weft/permissions.hpp"

#include "weft/glob.hpp"

#include <algorithm>

namespace weft {

namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
    return std::ranges::any_of(
        patterns, [&](const std::string& pattern) { return glob_match(pattern, text); });
}

// A remote page is identified by its origin; patterns may be written with or without the
// trailing "/" of the site root.
bool origin_matches(const OriginKind& kind, const Caller& caller) {
    if (kind.local) return caller.local;
    // A remote entry does not cover a local page, and a caller without an origin fits no remote
    // pattern, however wide.
    if (caller.local || caller.origin.empty()) return false;
    return any_matches(kind.remote_urls, caller.origin) ||
           any_matches(kind.remote_urls, caller.origin + "/");
}

} // namespace

bool entry_matches(const PermittedOperation& entry, const Caller& caller) {
    if (!origin_matches(entry.origin, caller)) return false;
    return any_matches(entry.windows, caller.window) || any_matches(entry.webviews, caller.webview);
}

static bool any_entry_matches(const std::map<OperationKey, std::vector<PermittedOperation>>& map,
                              const OperationKey& key, const Caller& caller) {
    auto found = map.find(key);
    if (found == map.end()) return false;
    return std::ranges::any_of(
        found->second, [&](const PermittedOperation& e) { return entry_matches(e, caller); });
}

// Refuses by default: a key with no matching permitted entry is not allowed, and one matching
// denied entry outweighs any number of permitted ones.
bool is_allowed(const PagePermissionSet& set, const OperationKey& key, const Caller& caller) {
    return any_entry_matches(set.permitted, key, caller) &&
           !any_entry_matches(set.denied, key, caller);
}

std::vector<ServiceScope> scopes_for(const PagePermissionSet& set, const OperationKey& key,
                                     const Caller& caller) {
    std::vector<ServiceScope> out;
    // The service's own scope is added whoever calls; an operation's scope is added only through a
    // permitted entry that matches the caller.
    if (auto service = set.service_scopes.find(key.service); service != set.service_scopes.end())
        out.push_back(service->second);
    if (auto entries = set.permitted.find(key); entries != set.permitted.end()) {
        for (const auto& entry : entries->second) {
            if (!entry.scope || !entry_matches(entry, caller)) continue;
            if (auto scope = set.operation_scopes.find(*entry.scope);
                scope != set.operation_scopes.end())
                out.push_back(scope->second);
        }
    }
    return out;
}

bool url_in_scope(const std::vector<ServiceScope>& scopes, std::string_view url) {
    auto matches = [&](const std::vector<ScopeEntry>& entries) {
        return std::ranges::any_of(entries, [&](const ScopeEntry& entry) {
            return entry.url && glob_match(*entry.url, url);
        });
    };
    // A match in `allow` cannot end the loop, as a later scope may still deny the address. With no
    // scopes the answer is false.
    bool allowed = false;
    for (const auto& scope : scopes) {
        if (matches(scope.deny)) return false;
        allowed = allowed || matches(scope.allow);
    }
    return allowed;
}

} // namespace weft
