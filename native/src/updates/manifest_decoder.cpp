/*
 * Turns a received manifest body into a release with a parsed version, or into the first error
 * met. The text is read as a stream of events, without building a document tree: the JSON reader
 * calls the handler class for each event, and a handler that returns false ends the parse. The
 * nesting depth and the current slot, shared by the handlers, decide whether a value is kept,
 * refused or passed over. A byte-order mark must be skipped before decoding, since the decoder
 * refuses one.
 */
#include "updates/manifest_decoder.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

namespace tevlora::updates {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Receives the reader's events and keeps only what a manifest may hold. Any deviation stops the
// reader with a message.
class ReleaseReader {
  public:
    using json = nlohmann::json;

    bool null() { return value(Kind::null); }
    bool boolean(bool) { return value(Kind::boolean); }
    bool number_integer(json::number_integer_t) { return value(Kind::number); }
    bool number_unsigned(json::number_unsigned_t) { return value(Kind::number); }
    bool number_float(json::number_float_t, const std::string&) { return value(Kind::number); }
    bool binary(json::binary_t&) { return value(Kind::binary); }

    bool string(std::string& text) {
        // value() must run first: in the array form it picks the slot that this text is then moved
        // into.
        if (!value(Kind::string)) return false;
        if (depth_ == 1 && slot_ == Slot::version) release_.version = std::move(text);
        if (depth_ == 1 && slot_ == Slot::notes) release_.notes = std::move(text);
        return true;
    }

    bool start_object(std::size_t) {
        if (depth_ == 0)
            form_ = Form::object;
        else if (!value(Kind::object))
            return false;
        // Raised only after the check, so that a nested container is judged as a value of its
        // parent, at the parent's depth.
        ++depth_;
        return true;
    }

    bool start_array(std::size_t) {
        if (depth_ == 0)
            form_ = Form::array;
        else if (!value(Kind::array))
            return false;
        ++depth_;
        return true;
    }

    bool key(std::string& name) {
        // Keys of nested objects are neither recorded nor matched:
        // {"version":"1.0.0","x":{"a":1,"a":2}} passes, while a second top-level "version" is
        // refused.
        if (depth_ != 1) return true;
        if (!keys_.insert(name).second) return stop("duplicate key \"" + name + "\"");
        slot_ = name == "version" ? Slot::version : name == "notes" ? Slot::notes : Slot::ignored;
        return true;
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        if (message_.empty()) message_ = error.what();
        return false;
    }

    // Moves the message or the release out, hence callable only on an rvalue; the reader is spent
    // afterwards.
    weft::Result<Release> result(bool parsed) && {
        if (!parsed) {
            if (message_.empty()) message_ = "invalid update manifest";
            return weft::fail(weft::ErrorKind::invalid_input, std::move(message_));
        }
        return std::move(release_);
    }

  private:
    enum class Form { object, array };
    enum class Slot { version, notes, ignored };
    enum class Kind { null, boolean, number, string, binary, object, array };

    static const char* name_of(Kind kind) {
        switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "a boolean";
        case Kind::number:
            return "a number";
        case Kind::string:
            return "a string";
        case Kind::binary:
            return "binary data";
        case Kind::object:
            return "an object";
        case Kind::array:
            return "an array";
        }
        return "a value";
    }

    // A value begins. At the top it must be an object or an array; directly inside, it must
    // fit the slot of its key or position; deeper down it belongs to an ignored value.
    bool value(Kind kind) {
        if (depth_ == 0)
            return stop(std::string("invalid type: ") + name_of(kind) +
                        ", expected a manifest object or array");
        if (depth_ != 1) return true;
        if (form_ == Form::array) {
            // Refuses a third element before its kind is looked at: in ["1.2.0", null, 3] the
            // first two take the version and notes slots, and the 3 arrives with elements_ at 2.
            if (elements_ == 2) return stop("invalid length: expected an array of two elements");
            slot_ = elements_ == 0 ? Slot::version : Slot::notes;
            ++elements_;
        }
        switch (slot_) {
        case Slot::version:
            if (kind != Kind::string)
                return stop(std::string("invalid type: ") + name_of(kind) +
                            ", expected a string for \"version\"");
            has_version_ = true;
            return true;
        case Slot::notes:
            // A null leaves the notes empty, just as a missing key does.
            if (kind == Kind::null)
                release_.notes.reset();
            else if (kind != Kind::string)
                return stop(std::string("invalid type: ") + name_of(kind) +
                            ", expected a string or null for \"notes\"");
            return true;
        case Slot::ignored:
            return true;
        }
        return true;
    }

    bool close() {
        // Only the close that brings the depth back to 0 ends the manifest and runs the
        // completeness checks. With ["1.2.0"] elements_ is 1 there, which gives an invalid length
        // error; {} fails on the missing version.
        if (--depth_ != 0) return true;
        if (form_ == Form::array && elements_ < 2)
            return stop("invalid length " + std::to_string(elements_) +
                        ": expected an array of two elements");
        if (!has_version_) return stop("missing field \"version\"");
        return true;
    }

    bool stop(std::string message) {
        message_ = std::move(message);
        return false;
    }

    Release release_;
    std::set<std::string> keys_;
    std::string message_;
    Form form_ = Form::object;
    Slot slot_ = Slot::ignored;
    // Number of containers now open: 0 before the manifest begins, 1 directly inside it, where
    // values are checked against slots.
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    bool has_version_ = false;
};

} // namespace

std::string_view skip_byte_order_mark(std::string_view body) {
    // Removes one mark only. A second one leaves 0xEF in front, which decode_release refuses.
    if (body.starts_with(BYTE_ORDER_MARK)) body.remove_prefix(BYTE_ORDER_MARK.size());
    return body;
}

weft::Result<Release> decode_release(std::string_view json) {
    // The reader would skip a byte-order mark of its own accord; a manifest has at most one,
    // and it is gone by now.
    if (json.starts_with('\xEF'))
        return weft::fail(weft::ErrorKind::invalid_input,
                          "syntax error at byte 0: unexpected byte-order mark or byte 0xEF");
    // The reader also takes a NUL byte for the end of its input; in a JSON text it is an error
    // wherever it stands.
    if (const auto nul = json.find('\0'); nul != std::string_view::npos)
        return weft::fail(weft::ErrorKind::invalid_input,
                          "syntax error at byte " + std::to_string(nul) + ": unexpected NUL byte");
    ReleaseReader reader;
    // A false return covers both a syntax error, reported through parse_error, and a handler's own
    // stop; result() then uses the message that either one left.
    const bool parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &reader,
                                                  nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/false);
    return std::move(reader).result(parsed);
}

ManifestResult read_manifest(std::string_view body) {
    auto release = decode_release(skip_byte_order_mark(body));
    if (!release) return std::unexpected(std::move(release.error()));
    // Valid JSON is not enough: a version string that does not parse fails the whole manifest,
    // even when the notes were read.
    auto version = weft::parse_version(release->version);
    if (!version) return std::unexpected(std::move(version.error()));
    return LatestRelease{std::move(*version), std::move(release->notes)};
}

} // namespace tevlora::updates
