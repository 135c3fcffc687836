#pragma once

#include "weft/permissions.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace weft {

// One service in Weft's catalogue, the one table of what pages can address: every operation,
// the default permission set (the operations it grants and the service scope it brings), whether
// the service exists only when the program registers it, and which operations this shell does
// not carry out yet. Each service declares its operations once, in the bridge; the catalogue and
// the bridge's operation table both come from that declaration, and a test holds every operation
// carried out to a handler. The others answer "... is not supported on this platform".
struct CatalogueService {
    std::string name;
    std::vector<std::string> operations;
    std::vector<std::string> default_operations;
    ServiceScope default_scope;
    bool registered_by_program = false;
    // The operations that are declared but not carried out yet.
    std::vector<std::string> not_carried_out = {};

    bool has_operation(std::string_view operation) const;
    // Whether the bridge carries out `operation` of this service.
    bool carries_out(std::string_view operation) const;
};

// Every service Weft knows: the built-in ones and those that programs may register.
const std::vector<CatalogueService>& catalogue();

// The catalogue entry of a service, or null.
const CatalogueService* find_service(std::string_view name);

// The name pages use for a service operation: "plugin:<service>|<operation>". Application
// commands are called by their plain name.
std::string full_operation_name(const OperationKey& key);

// Splits a called name into its service and operation; a name without the "plugin:" form is
// an application command (empty service).
OperationKey parse_operation_name(std::string_view name);

} // namespace weft
