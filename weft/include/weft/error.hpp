#pragma once

#include <expected>
#include <string>

namespace weft {

// A failure with a text that can be shown or written to standard error.
struct Error {
    std::string message;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

} // namespace weft
