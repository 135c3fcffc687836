/*
 * Builds the run-time catalogue of services from the compile-time declarations, and converts
 * operation names between a key and a single text. catalogue() builds the list on its first call,
 * and find_service searches that same list.
 */
#include "weft/catalogue.hpp"

#include "core/bridge/declared_services.hpp"

#include <algorithm>

namespace weft {

bool CatalogueService::has_operation(std::string_view operation) const {
    return std::ranges::find(operations, operation) != operations.end();
}

// Also false for a name the service does not have, so false alone does not mean "declared but not
// yet carried out".
bool CatalogueService::carries_out(std::string_view operation) const {
    return has_operation(operation) &&
           std::ranges::find(not_carried_out, operation) == not_carried_out.end();
}

namespace {

CatalogueService from_declaration(const bridge::DeclaredService& declared) {
    CatalogueService service;
    service.name = std::string(declared.name);
    for (const auto& operation : declared.operations) {
        std::string name(operation.name);
        service.operations.push_back(name);
        if (operation.grant == bridge::Grant::by_default)
            service.default_operations.push_back(name);
        if (operation.carried_out == bridge::CarriedOut::not_yet)
            service.not_carried_out.push_back(name);
    }
    for (auto url : declared.default_urls)
        service.default_scope.allow.push_back({.url = std::string(url)});
    service.registered_by_program = declared.registered_by_program;
    return service;
}

std::vector<CatalogueService> build_catalogue() {
    std::vector<CatalogueService> out;
    for (const auto* declared : bridge::declared_services)
        out.push_back(from_declaration(*declared));
    return out;
}

} // namespace

const std::vector<CatalogueService>& catalogue() {
    // Initialised once, even when several threads call at the same time, and const from then on,
    // so the pointers find_service returns stay valid while the program runs.
    static const std::vector<CatalogueService> services = build_catalogue();
    return services;
}

const CatalogueService* find_service(std::string_view name) {
    for (const auto& service : catalogue())
        if (service.name == name) return &service;
    return nullptr;
}

std::string full_operation_name(const OperationKey& key) {
    if (key.service.empty()) return key.operation;
    return "plugin:" + key.service + "|" + key.operation;
}

// "plugin:window|title" gives service "window" and operation "title". Without the prefix the whole
// text is an operation with an empty service; without a bar the operation is empty.
OperationKey parse_operation_name(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return {"", std::string(name)};
    auto rest = name.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return {std::string(rest), ""};
    return {std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

} // namespace weft
