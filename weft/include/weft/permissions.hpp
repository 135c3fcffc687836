#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weft {

// Which pages an entry applies to: the program's own pages on the private origin, or remote
// pages whose origin matches one of the address patterns.
struct OriginKind {
    bool local = true;
    std::vector<std::string> remote_urls;

    static OriginKind local_pages() { return {true, {}}; }
    static OriginKind remote_pages(std::vector<std::string> urls) {
        return {false, std::move(urls)};
    }
    bool operator==(const OriginKind&) const = default;
};

// One grant (or denial) of an operation.
struct PermittedOperation {
    OriginKind origin;
    std::vector<std::string> windows;  // glob patterns over window labels
    std::vector<std::string> webviews; // glob patterns over web-view labels
    std::optional<std::size_t> scope;  // index into PagePermissionSet::operation_scopes
    bool operator==(const PermittedOperation&) const = default;
};

// One scope entry: a URL pattern or a path pattern.
struct ScopeEntry {
    std::optional<std::string> url = std::nullopt;
    std::optional<std::string> path = std::nullopt;
    bool operator==(const ScopeEntry&) const = default;
};

struct ServiceScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    bool operator==(const ServiceScope&) const = default;
};

// An operation addressed by its service and name. Application commands have an empty service.
struct OperationKey {
    std::string service;
    std::string operation;

    auto operator<=>(const OperationKey&) const = default;
    bool operator==(const OperationKey&) const = default;
};

// The resolved set of what pages may call. Fixed when the program is built.
struct PagePermissionSet {
    std::map<OperationKey, std::vector<PermittedOperation>> permitted;
    std::map<OperationKey, std::vector<PermittedOperation>> denied;
    std::map<std::size_t, ServiceScope> operation_scopes;
    std::map<std::string, ServiceScope> service_scopes;

    bool operator==(const PagePermissionSet&) const = default;
};

// Who is calling, as the engine reports it: never anything the page can set.
struct Caller {
    bool local = false;
    std::string origin; // the request's Origin, e.g. "weft://localhost" or "https://x.example"
    std::string window;
    std::string webview;
};

// Whether an entry applies to the caller: its origin kind matches, and its window patterns match
// the caller's window or its web-view patterns match the caller's web view.
bool entry_matches(const PermittedOperation& entry, const Caller& caller);

// Whether a call of `key` by `caller` is carried out: a matching permitted entry and no matching
// denied entry.
bool is_allowed(const PagePermissionSet& set, const OperationKey& key, const Caller& caller);

// The scopes that apply to a call: the service's scope, then the per-operation scopes of the
// permitted entries that match the caller.
std::vector<ServiceScope> scopes_for(const PagePermissionSet& set, const OperationKey& key,
                                     const Caller& caller);

// Whether a URL passes the scopes: it matches at least one allow pattern and no deny pattern.
bool url_in_scope(const std::vector<ServiceScope>& scopes, std::string_view url);

} // namespace weft
