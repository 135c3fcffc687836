// Link opening for pages: the scope of the permission set decides which URLs a page may open.
#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"
#include "weft/services/opener.hpp"

namespace weft::bridge {

using nlohmann::json;

void add_opener_operations(OperationTable& table) {
    table[{"opener", "open_url"}] = at_once([](OperationContext& c,
                                               const CommandCall& call) -> CommandReply {
        auto url = WEFT_TRY(string_arg(call, "url"));
        auto with = WEFT_TRY(optional_string_arg(call, "with"));
        if (with)
            return fail(ErrorKind::unsupported, "opening with a named program is not supported");
        if (!url_in_scope(scopes_for(c.permissions, {"opener", "open_url"}, c.caller), url))
            return fail(ErrorKind::not_allowed, "Not allowed to open URL " + url);
        auto opener = c.app.service<Opener>();
        if (!opener)
            return fail(ErrorKind::unavailable, "the link-opening service is not registered");
        WEFT_TRY(opener->open_url(url));
        return json();
    });
    table[{"opener", "reveal_path"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto path = WEFT_TRY(string_arg(call, "path"));
            auto opener = c.app.service<Opener>();
            if (!opener)
                return fail(ErrorKind::unavailable, "the link-opening service is not registered");
            WEFT_TRY(opener->reveal_path(path));
            return json();
        });
}

} // namespace weft::bridge
