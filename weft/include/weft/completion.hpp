#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace weft {

// The outcome of an operation that ends once, on whatever thread, and the one way the shell and
// the program hand such an outcome over. Copies share one outcome: whoever holds a copy may
// complete it, and the first value wins; later ones are dropped, so that racing sources (an
// answer and a deadline, say) need no bookkeeping of their own. One receiver takes the value,
// whether it is set before the value arrives or after: it runs on the completing thread, or at
// once on its own thread when the value is already in. No thread ever waits for it.
//
// Dropped by all its holders without a value, the outcome never arrives and the receiver is
// destroyed uncalled. A receiver must not hold a copy of the completion it receives from.
template <class T> class Completion {
  public:
    using Receiver = std::move_only_function<void(T)>;

    Completion() : shared_(std::make_shared<Shared>()) {}

    // Any thread: delivers `value` unless the outcome is in already. True when this call
    // decided it.
    bool complete(T value) const {
        Receiver receiver;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->settled) return false;
            shared_->settled = true;
            if (!shared_->receiver) {
                shared_->value.emplace(std::move(value));
                return true;
            }
            receiver = std::move(shared_->receiver);
        }
        receiver(std::move(value));
        return true;
    }

    // Any thread, once per outcome: hands the value to `receiver` when it is in.
    void receive(Receiver receiver) const {
        std::optional<T> value;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->value) {
                shared_->receiver = std::move(receiver);
                return;
            }
            value = std::move(shared_->value);
            shared_->value.reset();
        }
        receiver(std::move(*value));
    }

  private:
    struct Shared {
        std::mutex mutex;
        bool settled = false;
        std::optional<T> value; // in, and not received yet
        Receiver receiver;      // waiting for the value
    };

    std::shared_ptr<Shared> shared_;
};

} // namespace weft
