#include "proxy_lookup.hpp"

#include <gio/gio.h>
#include <memory>

namespace weft::gtk {
namespace {

struct PendingLookup {
    ProxyLookupDone done;
};

void on_looked_up(GObject* resolver, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingLookup> pending(static_cast<PendingLookup*>(data));
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, &error);
    if (!proxies) {
        std::string message = error ? error->message : "the proxy lookup failed";
        g_clear_error(&error);
        pending->done(fail(ErrorKind::system, std::move(message)));
        return;
    }
    std::vector<std::string> answer;
    for (gchar** proxy = proxies; *proxy; ++proxy)
        answer.emplace_back(*proxy);
    g_strfreev(proxies);
    pending->done(std::move(answer));
}

} // namespace

void lookup_system_proxy(const std::string& url, ProxyLookupDone done) {
    // The default resolver follows the desktop's settings (GNOME's org.gnome.system.proxy,
    // libproxy, or the environment), whichever GIO picked for this session.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    g_proxy_resolver_lookup_async(resolver, url.c_str(), nullptr, on_looked_up,
                                  new PendingLookup{std::move(done)});
}

} // namespace weft::gtk
