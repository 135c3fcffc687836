// Images held for pages as resources: made from encoded bytes, a file or raw RGBA pixels, read
// back as pixels and size, and released through the resources service.
#include "core/bridge/operations.hpp"
#include "weft/command_args.hpp"

namespace weft::bridge {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Bytes from a raw-bytes payload, or from the member `key` as a list of numbers 0..255.
ArgResult<Bytes> bytes_arg(const CommandCall& call, std::string_view key) {
    if (const auto* raw = std::get_if<Bytes>(&call.payload)) return *raw;
    auto value = arg_value(call, key);
    if (!value) return std::unexpected(value.error());
    const json& list = **value;
    auto invalid = [&](const json& found) {
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + call.name +
                               "`: " + invalid_type(found, "a sequence of bytes"));
    };
    if (!list.is_array()) return invalid(list);
    Bytes out;
    out.reserve(list.size());
    for (const auto& item : list) {
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
            item.get<std::int64_t>() > 255)
            return invalid(item);
        out.push_back(std::uint8_t(item.get<std::int64_t>()));
    }
    return out;
}

CommandReply hold(OperationContext& c, Result<Icon> image) {
    if (!image) return std::unexpected(image.error().message);
    std::uint32_t rid = c.state.take_id();
    c.state.resources.emplace(rid, std::move(*image));
    return json(rid);
}

ArgResult<const Icon*> held_image(OperationContext& c, const CommandCall& call) {
    auto rid = u32_arg(call, "rid");
    if (!rid) return std::unexpected(rid.error());
    auto found = c.state.resources.find(*rid);
    if (found == c.state.resources.end())
        return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
    return &found->second;
}

} // namespace

void add_image_operations(OperationTable& table) {
    table[{"image", "from_bytes"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto bytes = bytes_arg(call, "bytes");
            if (!bytes) return std::unexpected(bytes.error());
            if (!c.platform) return std::unexpected("no display: images cannot be decoded");
            return hold(c, c.platform->decode_image(*bytes));
        });
    table[{"image", "from_path"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto path = string_arg(call, "path");
            if (!path) return std::unexpected(path.error());
            if (!c.platform) return std::unexpected("no display: images cannot be decoded");
            return hold(c, c.platform->load_image(*path));
        });
    table[{"image", "new"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto rgba = bytes_arg(call, "rgba");
            if (!rgba) return std::unexpected(rgba.error());
            auto width = u32_arg(call, "width");
            if (!width) return std::unexpected(width.error());
            auto height = u32_arg(call, "height");
            if (!height) return std::unexpected(height.error());
            if (rgba->size() != std::uint64_t(*width) * *height * 4)
                return std::unexpected("the RGBA data holds " + std::to_string(rgba->size()) +
                                       " bytes, not width x height x 4");
            return hold(c, Icon{*width, *height, std::move(*rgba)});
        });
    table[{"image", "rgba"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto image = held_image(c, call);
            if (!image) return std::unexpected(image.error());
            return json((*image)->rgba);
        });
    table[{"image", "size"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto image = held_image(c, call);
            if (!image) return std::unexpected(image.error());
            return json{{"width", (*image)->width}, {"height", (*image)->height}};
        });
    table[{"resources", "close"}] =
        at_once([](OperationContext& c, const CommandCall& call) -> CommandReply {
            auto rid = u32_arg(call, "rid");
            if (!rid) return std::unexpected(rid.error());
            if (c.state.resources.erase(*rid) == 0)
                return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
            return json();
        });
}

} // namespace weft::bridge
