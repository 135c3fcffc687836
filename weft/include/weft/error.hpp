#pragma once

#include <expected>
#include <string>
#include <utility>

namespace weft {

// What kind of failure an error is, for callers that branch on it; the message is for people.
enum class ErrorKind {
    invalid_input, // a text, argument or declaration is malformed
    not_found,     // what was named does not exist
    not_allowed,   // a permission or a scope refuses it
    too_large,     // a request, text or value exceeds a limit
    unsupported,   // this platform or build cannot do it
    unavailable,   // the application, the display or a desktop service is not there to do it
    system,        // the system or a platform library reported a failure
};

// A failure with a kind and a text that can be shown or written to standard error.
struct Error {
    ErrorKind kind = ErrorKind::system;
    std::string message;

    bool operator==(const Error&) const = default;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error{kind, std::move(message)});
}

} // namespace weft

// Evaluates `expression`, a std::expected; on failure returns its error from the enclosing
// function, otherwise gives its value:
//   auto version = WEFT_TRY(parse_version(text));
// Works for any error type the enclosing function's std::expected can take.
#define WEFT_TRY(expression)                                                                       \
    ({                                                                                             \
        auto&& weft_try_result_ = (expression);                                                    \
        if (!weft_try_result_) return std::unexpected(std::move(weft_try_result_).error());        \
        std::move(weft_try_result_).value();                                                       \
    })
