// Link opening for pages: the scope of the permission set decides which URLs a page may open.
#include "core/bridge/opener_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"
#include "weft/services/opener.hpp"

#include <memory>
#include <utility>

namespace weft::bridge {

using nlohmann::json;

void add_opener_operations(OperationTable& table) {
    Handlers<opener_service> handlers(table);
    // Answered once the desktop has started the handler, or with why it did not: a handler
    // that never answers gets the page an error when the platform's bound passes.
    handlers["open_url"] = [](OperationContext& c, const CommandCall& call, PageReply reply) {
        auto url = string_arg(call, "url");
        if (!url) return reply(std::unexpected(url.error()));
        auto with = optional_string_arg(call, "with");
        if (!with) return reply(std::unexpected(with.error()));
        if (*with)
            return reply(
                fail(ErrorKind::unsupported, "opening with a named program is not supported"));
        if (!url_in_scope(scopes_for(c.permissions, {"opener", "open_url"}, c.caller), *url))
            return reply(fail(ErrorKind::not_allowed, "Not allowed to open URL " + *url));
        auto opener = c.app.service<Opener>();
        if (!opener)
            return reply(
                fail(ErrorKind::unavailable, "the link-opening service is not registered"));
        // The reply is kept by whichever of the two answers comes: the refusal or the outcome.
        auto answer = std::make_shared<PageReply>(std::move(reply));
        auto started = opener->open_url(*url, [answer](Result<void> outcome) {
            if (!outcome) return (*answer)(std::unexpected(outcome.error()));
            (*answer)(json());
        });
        if (!started) (*answer)(std::unexpected(started.error()));
    };
    handlers["reveal_path"] =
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
