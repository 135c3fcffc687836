// Link opening for pages: the scope of the permission set decides which URLs a page may open.
#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"
#include "weft/services/opener.hpp"

namespace weft::bridge {

using nlohmann::json;

void add_opener_operations(OperationTable& table) {
    table[{"opener", "open_url"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto url = WEFT_TRY(string_arg(call, "url"));
            auto with = WEFT_TRY(optional_string_arg(call, "with"));
            if (with) return std::unexpected("opening with a named program is not supported");
            if (!url_in_scope(scopes_for(c.permissions, {"opener", "open_url"}, c.caller), url))
                return std::unexpected("Not allowed to open URL " + url);
            auto opener = c.app.service<Opener>();
            if (!opener) return std::unexpected("the link-opening service is not registered");
            if (auto opened = opener->open_url(url); !opened)
                return std::unexpected(opened.error().message);
            return json();
        });
    table[{"opener", "reveal_path"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto path = WEFT_TRY(string_arg(call, "path"));
            auto opener = c.app.service<Opener>();
            if (!opener) return std::unexpected("the link-opening service is not registered");
            if (auto revealed = opener->reveal_path(path); !revealed)
                return std::unexpected(revealed.error().message);
            return json();
        });
}

} // namespace weft::bridge
