#pragma once

// How a service declares its page operations, once: each operation's name, whether the
// service's default permission set grants it, and whether this shell carries it out. Both the
// catalogue (weft/catalogue.hpp, which the build-time capability resolver reads too) and the
// bridge's operation table (Handlers, operations.hpp) come from these declarations. They are
// constant data without JSON, so that the resolver builds them without the bridge.

#include <span>
#include <string_view>

namespace weft::bridge {

// Default sets grant what a page may safely read or do to itself; changes to windows, web views
// and the application are left out of them.
enum class Grant : bool {
    on_request, // granted only where the program's capabilities name it
    by_default, // in the service's default permission set
};

enum class CarriedOut : bool {
    not_yet, // declared, but without a handler: pages are told it is not supported here
    here,    // the service's operation file binds a handler to it
};

struct DeclaredOperation {
    std::string_view name;
    Grant grant;
    CarriedOut carried_out = CarriedOut::here;
};

struct DeclaredService {
    std::string_view name;
    std::span<const DeclaredOperation> operations;
    // The URL patterns that the default permission set's scope allows.
    std::span<const std::string_view> default_urls = {};
    // The service exists only when the program registers it.
    bool registered_by_program = false;
};

// Shorthands for the declaration tables.
constexpr DeclaredOperation by_default(std::string_view name,
                                       CarriedOut carried_out = CarriedOut::here) {
    return {name, Grant::by_default, carried_out};
}
constexpr DeclaredOperation on_request(std::string_view name,
                                       CarriedOut carried_out = CarriedOut::here) {
    return {name, Grant::on_request, carried_out};
}
inline constexpr CarriedOut not_yet = CarriedOut::not_yet;

// Whether `service` declares `operation`, carried out as `carried`.
constexpr bool declares(const DeclaredService& service, std::string_view operation,
                        CarriedOut carried) {
    for (const auto& declared : service.operations)
        if (declared.name == operation) return declared.carried_out == carried;
    return false;
}

// The name of an operation that `service` declares, carried out as `carried`. Made from a
// literal at compile time: any other name does not compile, so no handler can be bound to an
// operation that the catalogue does not know or says is not carried out, and no special case
// names an operation that is not there.
template <const DeclaredService& service, CarriedOut carried> struct DeclaredName {
    consteval DeclaredName(const char* operation) : name(operation) {
        if (!declares(service, name, carried))
            throw "the service does not declare this operation so";
    }
    std::string_view name;
};

// The name of an operation that `service` carries out: what a handler is bound to.
template <const DeclaredService& service>
using CarriedOutName = DeclaredName<service, CarriedOut::here>;

} // namespace weft::bridge
