#pragma once

#include "weft/command.hpp"
#include "weft/definition.hpp"
#include "weft/error.hpp"
#include "weft/permissions.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft {

// The private origin of the program's own pages, as the engine writes it in a request's Origin.
inline constexpr std::string_view local_origin = "weft://localhost";

// One call of the page command bridge, with the caller as the engine names it.
struct PageCall {
    CommandCall call;
    Caller caller;
};

// Settles the page's promise. Called exactly once, from any thread.
using PageReply = std::function<void(CommandReply)>;

// The bytes of a request's body, or why they could not be read.
using BodyBytes = std::expected<std::vector<std::uint8_t>, std::string>;

// A request to the bridge's transport as the platform's engine hands it over. The core decides
// from its address, method, headers and window whether a call will be carried out, and asks for
// the body only then.
struct BridgeRequest {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers; // as the engine set them, in order
    std::string window; // the label of the window whose web view sent it; "" when none
    // Main thread. Reads the body without blocking and calls `done` once, on the main thread:
    // with the bytes, or with an error when the body holds more than `limit` bytes or cannot be
    // read. Called at most once per request.
    std::function<void(std::size_t limit, std::function<void(BodyBytes)> done)> read_body;
};

// The answer to a transport request.
struct BridgeAnswer {
    unsigned status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Sends the answer. Called exactly once per request, from any thread.
using BridgeResponder = std::function<void(BridgeAnswer)>;

// What the bridge's built-in services need from the platform. Main thread only.
class PagePlatform {
  public:
    virtual ~PagePlatform() = default;

    // Labels of the open windows (each window holds one web view of the same label).
    virtual std::vector<std::string> window_labels() const = 0;

    // Carries out a "window" or "webview" service operation on the window `label`.
    virtual Result<nlohmann::json> window_operation(const std::string& label,
                                                    std::string_view service,
                                                    std::string_view operation,
                                                    const nlohmann::json& args) = 0;

    // Runs a script in the main frame of the web view `label`; no result.
    virtual void run_script(const std::string& label, const std::string& script) = 0;

    // Decodes an encoded image (PNG, JPEG, ICO, ...) or an image file into RGBA pixels.
    virtual Result<Icon> decode_image(std::span<const std::uint8_t> bytes) = 0;
    virtual Result<Icon> load_image(const std::string& path) = 0;
};

} // namespace weft
