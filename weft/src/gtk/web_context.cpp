/*
 * Builds the web context and content manager in one pass: folders from the identifier, a data
 * manager over them, the context with its scheme, extension and cookie file, then the page
 * scripts.
 */
#include "web_context.hpp"

#include "asset_scheme.hpp"
#include "glib_handles.hpp"
#include "web_process_extension.hpp"
#include "weft/startup_marks.hpp"

namespace weft::gtk {

WebContext WebContext::create(const std::string& identifier,
                              const std::vector<std::string>& page_scripts,
                              const AssetTable& assets) {
    // With the default XDG folders, the identifier "weft" gives ~/.local/share/weft here and
    // ~/.cache/weft below.
    const std::string data_dir =
        take_string(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    const std::string cache_dir =
        take_string(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    // The folders can only be given at construction, so this precedes the context, which keeps its
    // own reference after this handle goes.
    auto data =
        adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                              "base-cache-directory", cache_dir.c_str(), nullptr));

    WebContext out;
    mark_startup("web context: data manager made");
    out.context = webkit_web_context_new_with_website_data_manager(data.get());
    mark_startup("web context: context object made");
    register_asset_scheme(out.context, assets);
    load_web_process_extension(out.context);
    mark_startup("web context: schemes and extension set");

    // Without this call WebKit keeps cookies in memory only, despite the data folder.
    const std::string cookies =
        take_string(g_build_filename(data_dir.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(out.context),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    mark_startup("web context: cookie storage set");
    out.content = webkit_user_content_manager_new();
    // Null allow and block lists inject each script into pages of every address, subframes
    // included.
    for (const auto& source : page_scripts) {
        WebKitHandle<WebKitUserScript> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(out.content, script.get());
    }
    // The struct has no destructor: both references pass to the caller.
    return out;
}

} // namespace weft::gtk
