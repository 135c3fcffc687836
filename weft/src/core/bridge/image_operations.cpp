// Images held for pages as resources: made from encoded bytes, a file or raw RGBA pixels, read
// back as pixels and size. Resources of every kind, tray icons included, are released through
// the resources service.
#include "core/bridge/image_operations.hpp"

#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"

namespace weft::bridge {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Bytes from a raw-bytes payload, or from the member `key` as a list of numbers 0..255.
Result<Bytes> bytes_arg(const CommandCall& call, std::string_view key) {
    // A raw payload is taken whole, and `key` plays no part in it.
    if (const auto* raw = std::get_if<Bytes>(&call.payload)) return *raw;
    auto value = WEFT_TRY(arg_value(call, key));
    const json& list = *value;
    auto invalid = [&](const json& found) {
        return invalid_args(call, key, invalid_type(found, "a sequence of bytes"));
    };
    if (!list.is_array()) return invalid(list);
    Bytes out;
    out.reserve(list.size());
    for (const auto& item : list) {
        // The type is tested first, because get would throw on a string. 256, -1 and 1.0 are all
        // refused, and an unsigned number beyond the int64 range turns negative and fails the same
        // way. The error describes the offending item, not the list.
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
            item.get<std::int64_t>() > 255)
            return invalid(item);
        out.push_back(std::uint8_t(item.get<std::int64_t>()));
    }
    return out;
}

// Takes the Result itself, so that a failed decode or load returns its error here, before an id is
// used up. The image is recorded under the calling web view, which held_image later compares with
// the caller.
CommandReply hold(OperationContext& c, Result<Icon> image) {
    auto held = std::make_shared<const Icon>(WEFT_TRY(std::move(image)));
    std::uint32_t rid = c.state.take_id();
    c.state.resources.emplace(rid, Resource{c.caller.webview, std::move(held)});
    return json(rid);
}

// The pointer is good only while the resource is held, so a handler must finish with it within the
// call and not store it.
Result<const Icon*> image_of_call(OperationContext& c, const CommandCall& call) {
    auto rid = WEFT_TRY(u32_arg(call, "rid"));
    auto image = WEFT_TRY(bridge::held_image(c, rid));
    return image.get(); // the resource keeps the image while the call runs
}

} // namespace

Result<std::shared_ptr<const Icon>> held_image(OperationContext& c, std::uint32_t rid) {
    auto found = c.state.resources.find(rid);
    // An id that does not exist and one that belongs to another web view get the same answer.
    if (found == c.state.resources.end() || found->second.owner != c.caller.webview)
        return fail(ErrorKind::not_found, "resource id " + std::to_string(rid) + " is invalid");
    // get_if gives null when the resource holds another kind of value, which is told apart from an
    // unknown id.
    const auto* image = std::get_if<std::shared_ptr<const Icon>>(&found->second.value);
    if (!image)
        return fail(ErrorKind::invalid_input,
                    "resource id " + std::to_string(rid) + " is not an image");
    // The copy shares ownership, so a caller that keeps it can go on using the image after the
    // resource is released.
    return *image;
}

void add_image_operations(OperationTable& table) {
    Handlers<image_service> image_handlers(table);
    Handlers<resources_service> resource_handlers(table);
    image_handlers["from_bytes"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            // The arguments are read before the platform is checked, so a malformed call gets its
            // own error even without a display.
            auto bytes = WEFT_TRY(bytes_arg(call, "bytes"));
            if (!c.platform)
                return fail(ErrorKind::unavailable, "no display: images cannot be decoded");
            return hold(c, c.platform->decode_image(bytes));
        });
    image_handlers["from_path"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto path = WEFT_TRY(string_arg(call, "path"));
            if (!c.platform)
                return fail(ErrorKind::unavailable, "no display: images cannot be decoded");
            return hold(c, c.platform->load_image(path));
        });
    image_handlers["new"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto rgba = WEFT_TRY(bytes_arg(call, "rgba"));
            auto width = WEFT_TRY(u32_arg(call, "width"));
            auto height = WEFT_TRY(u32_arg(call, "height"));
            // Four bytes per pixel: a 2 x 3 image needs 2 * 3 * 4 = 24. This comes before the move
            // below, which empties `rgba`. No platform is needed, since nothing is decoded.
            if (rgba.size() != std::uint64_t(width) * height * 4)
                return fail(ErrorKind::invalid_input, "the RGBA data holds " +
                                                          std::to_string(rgba.size()) +
                                                          " bytes, not width x height x 4");
            return hold(c, Icon{width, height, std::move(rgba)});
        });
    image_handlers["rgba"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto image = WEFT_TRY(image_of_call(c, call));
            // The pixels go back as a JSON array of numbers, four for each pixel, and not as raw
            // bytes.
            return json(image->rgba);
        });
    image_handlers["size"] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto image = WEFT_TRY(image_of_call(c, call));
            return json{{"width", image->width}, {"height", image->height}};
        });
    resource_handlers["close"] = at_once([](OperationContext& c,
                                            const CommandCall& call) -> CommandReply {
        auto rid = WEFT_TRY(u32_arg(call, "rid"));
        // Resources are tried first, and the tray is asked only when none was released. The first
        // lookup goes by the calling web view, the second by the calling window; not found is
        // answered only when both fail.
        if (!c.state.release(rid, c.caller.webview) &&
            !c.state.tray.release(c.platform, c.caller.window, rid))
            return fail(ErrorKind::not_found, "resource id " + std::to_string(rid) + " is invalid");
        return json();
    });
}

} // namespace weft::bridge
