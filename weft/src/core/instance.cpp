#include "instance.hpp"

#include "chrome/user_texts.hpp"

namespace weft::detail {
namespace {

InstanceVerdict by_lock(Backend& backend, const std::string& app_id) {
    switch (backend.lock_data_folder(app_id)) {
    case FolderLock::taken:
        return InstanceVerdict::sole;
    case FolderLock::held:
        return InstanceVerdict::in_use;
    // A folder that cannot hold a lock cannot hold the engine's data either: nothing is shared
    // there, and the start goes on.
    case FolderLock::unavailable:
        return InstanceVerdict::sole;
    }
    return InstanceVerdict::sole;
}

} // namespace

InstanceVerdict decide_instance(Backend& backend, const std::string& app_id,
                                const InstanceBounds& bounds) {
    for (int claims = 1;; ++claims) {
        if (backend.claim_name(app_id, bounds.claim) != NameClaim::taken)
            return by_lock(backend, app_id);
        switch (backend.ask_owner_to_present(app_id, bounds.present)) {
        case PresentReply::presented:
            return InstanceVerdict::handed_over;
        case PresentReply::no_answer:
            return InstanceVerdict::not_responding;
        // Something that is not this program owns the name: the folder's lock still decides.
        case PresentReply::refused:
            return by_lock(backend, app_id);
        // The owner ended before it answered: the name may be free now.
        case PresentReply::gone:
            if (claims >= bounds.claims) return by_lock(backend, app_id);
            break;
        }
    }
}

InstanceEnding instance_ending(InstanceVerdict verdict, const std::string& product_name) {
    auto told = [&](const char* pattern) {
        return InstanceEnding{
            .status = 1,
            .message = {.title = product_name,
                        .message = texts::fill(pattern, {product_name, product_name}),
                        .kind = MessageKind::warning},
            .tells_user = true};
    };
    switch (verdict) {
    case InstanceVerdict::sole:
    case InstanceVerdict::handed_over:
        return {};
    case InstanceVerdict::not_responding:
        return told(texts::instance_not_responding);
    case InstanceVerdict::in_use:
        return told(texts::instance_in_use);
    }
    return {};
}

PresentChoice choose_presented(const std::vector<std::string>& windows_oldest_first) {
    if (windows_oldest_first.empty()) return {};
    return {windows_oldest_first.front()};
}

} // namespace weft::detail
