#pragma once

#include "weft/completion.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace weft::testing {

// The value of `completion`, waiting for it on the calling thread at most `limit`; nothing when
// it did not arrive in time. For tests only: the calling thread blocks. On the main thread of a
// running application only for outcomes that the main thread has completed already.
template <class T>
std::optional<T> outcome_of(const Completion<T>& completion,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    struct Slot {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> value;
    };
    auto slot = std::make_shared<Slot>();
    completion.receive([slot](T value) {
        std::lock_guard lock(slot->mutex);
        slot->value.emplace(std::move(value));
        slot->arrived.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    slot->arrived.wait_for(lock, limit, [&] { return slot->value.has_value(); });
    return std::move(slot->value);
}

} // namespace weft::testing
