#pragma once

#include <optional>
#include <string>

namespace weft {

enum class MessageKind { info, warning, error };

// A native message dialog with one button and no owner window.
struct MessageDialog {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    // The label of the one button; none gives the system's OK button.
    std::optional<std::string> button_label;
};

} // namespace weft
