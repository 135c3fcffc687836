#pragma once

#include "weft/permissions.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace weft {

// One service in Weft's catalogue: every operation that pages can address, and its default
// permission set (the operations it grants and the service scope it brings).
struct CatalogueService {
    std::string name;
    std::vector<std::string> operations;
    std::vector<std::string> default_operations;
    ServiceScope default_scope;

    bool has_operation(std::string_view operation) const;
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
