#include "proxy_lookup.hpp"

#include "glib_handles.hpp"

#include <gio/gio.h>
#include <memory>

namespace weft::gtk {
namespace {

struct PendingLookup {
    ProxyLookupDone done;
};

void on_looked_up(GObject* resolver, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingLookup> pending(static_cast<PendingLookup*>(data));
    GErrorSlot error;
    GStrvHandle proxies(
        g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, error.out()));
    if (!proxies) {
        pending->done(error.fail(ErrorKind::system, "the proxy lookup failed"));
        return;
    }
    std::vector<std::string> answer;
    for (gchar** proxy = proxies.get(); *proxy; ++proxy)
        answer.emplace_back(*proxy);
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
