#include "glib_handles.hpp"
#include "weft/gtk_backend.hpp"

#include <gio/gio.h>

namespace weft {

ProxyAnswer lookup_desktop_proxy(const std::string& url) {
    // The default resolver, the one WebKitGTK's network process uses, follows the desktop's
    // settings (GNOME's org.gnome.system.proxy, libproxy, or the environment), whichever GIO
    // picked for this session. It answers synchronous lookups from any thread; the asynchronous
    // form would answer on the main loop, which may not run yet.
    gtk::GErrorSlot error;
    gtk::GStrvHandle proxies(
        g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, error.out()));
    if (!proxies) return error.fail(ErrorKind::system, "the proxy lookup failed");
    std::vector<std::string> answer;
    for (gchar** proxy = proxies.get(); *proxy; ++proxy)
        answer.emplace_back(*proxy);
    return answer;
}

void prepare_desktop_proxy() {
    g_proxy_resolver_get_default();
}

} // namespace weft
