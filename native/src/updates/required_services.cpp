/*
 * Looks up services in the app handle and ends the process when one is absent, so callers can use
 * the pointer unchecked.
 */
#include "updates/required_services.hpp"

#include <cstdio>
#include <cstdlib>

namespace tevlora::updates {
namespace {

constexpr int fatal_exit_status = 101;

template <class S> std::shared_ptr<S> required(const weft::AppHandle& app, const char* what) {
    auto service = app.service<S>();
    if (service) return service;
    std::fprintf(stderr, "the %s service is not registered\n", what);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and may leave stdio buffers unwritten,
    // hence the flush before it.
    std::_Exit(fatal_exit_status);
}

} // namespace

std::shared_ptr<weft::Dialogs> dialog_service(const weft::AppHandle& app) {
    return required<weft::Dialogs>(app, "dialog");
}

std::shared_ptr<weft::Opener> link_opening_service(const weft::AppHandle& app) {
    return required<weft::Opener>(app, "link-opening");
}

} // namespace tevlora::updates
