#pragma once

#include "weft/catalogue.hpp"
#include "weft/error.hpp"
#include "weft/permissions.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace weft {

// Resolves capability declarations into the permission set, against a catalogue of services.
//
// A declaration is a JSON object:
//   "identifier":  a name for messages,
//   "windows":     glob patterns of the window labels it grants to,
//   "webviews":    glob patterns of web-view labels (optional),
//   "remote":      {"urls": [patterns]} to grant to remote pages; absent: local pages only,
//   "permissions": entries, each one of
//       "<service>:default"              the service's default set and default scope,
//       "<service>:allow-<operation>"    one operation (dashes for underscores),
//       "<service>:deny-<operation>"     a denial of one operation,
//       "allow-<command>" / "deny-<command>"  an application command,
//       {"identifier": "<service>:allow-<operation>", "allow": [..], "deny": [..]}
//                                        one operation with a scope of its own; scope entries
//                                        are {"url": pattern} or {"path": pattern}.
// Identical entries are merged, so each operation holds one entry per distinct grant.
Result<PagePermissionSet> resolve_capabilities(const std::vector<nlohmann::json>& declarations,
                                               const std::vector<CatalogueService>& services);

// C++ source of a function `qualified_name` (e.g. "app::permissions") that returns `set`.
std::string permission_set_source(const PagePermissionSet& set, std::string_view qualified_name);

} // namespace weft
