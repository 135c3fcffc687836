#include "proxy_lookup.hpp"

#include "glib_handles.hpp"

#include <gio/gio.h>
#include <memory>

namespace weft::gtk {
namespace {

struct PendingLookup {
    ProxyLookupDone done;
};

ProxyAnswer to_answer(GStrvHandle proxies, GErrorSlot& error) {
    if (!proxies) return error.fail(ErrorKind::system, "the proxy lookup failed");
    std::vector<std::string> answer;
    for (gchar** proxy = proxies.get(); *proxy; ++proxy)
        answer.emplace_back(*proxy);
    return answer;
}

void on_looked_up(GObject* resolver, GAsyncResult* result, gpointer data) {
    auto pending = take_user_data<PendingLookup>(data);
    GErrorSlot error;
    GStrvHandle proxies(
        g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, error.out()));
    pending->done(to_answer(std::move(proxies), error));
}

} // namespace

void lookup_system_proxy(const std::string& url, ProxyLookupDone done) {
    // The default resolver follows the desktop's settings (GNOME's org.gnome.system.proxy,
    // libproxy, or the environment), whichever GIO picked for this session.
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    g_proxy_resolver_lookup_async(resolver, url.c_str(), nullptr, on_looked_up,
                                  user_data<PendingLookup>(std::move(done)));
}

ProxyAnswer lookup_system_proxy_now(const std::string& url) {
    // GIO's resolvers answer synchronous lookups from any thread; the asynchronous form would
    // need the main loop, which may not run yet.
    GErrorSlot error;
    GStrvHandle proxies(
        g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, error.out()));
    return to_answer(std::move(proxies), error);
}

} // namespace weft::gtk

namespace weft {

ProxyAnswer lookup_desktop_proxy(const std::string& url) {
    return gtk::lookup_system_proxy_now(url);
}

void prepare_desktop_proxy() {
    g_proxy_resolver_get_default();
}

} // namespace weft
