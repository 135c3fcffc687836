#include "instance.hpp"

#include "chrome/user_texts.hpp"

#include <memory>

namespace weft::detail {
namespace {

// One decision: the steps follow one another through the backend's answers.
class Decision : public std::enable_shared_from_this<Decision> {
  public:
    Decision(Backend& backend, std::string app_id, InstanceBounds bounds,
             std::function<void(InstanceVerdict)> done)
        : backend_(backend), app_id_(std::move(app_id)), bounds_(bounds), done_(std::move(done)),
          claims_left_(bounds.claims) {}

    void claim() {
        --claims_left_;
        backend_.claim_name(app_id_, bounds_.claim,
                            [self = shared_from_this()](NameClaim claim) { self->claimed(claim); });
    }

  private:
    void claimed(NameClaim claim) {
        switch (claim) {
        case NameClaim::owned:
        case NameClaim::no_bus:
            return lock();
        case NameClaim::taken:
            return ask();
        }
    }

    void ask() {
        backend_.ask_owner_to_present(
            app_id_, bounds_.present,
            [self = shared_from_this()](PresentReply reply) { self->answered(reply); });
    }

    void answered(PresentReply reply) {
        switch (reply) {
        case PresentReply::presented:
            return done_(InstanceVerdict::handed_over);
        case PresentReply::no_answer:
            return done_(InstanceVerdict::not_responding);
        // The owner ended before it answered: the name may be free now.
        case PresentReply::gone:
            if (claims_left_ > 0) return claim();
            return lock();
        // Something that is not this program owns the name: the folder's lock still decides.
        case PresentReply::refused:
            return lock();
        }
    }

    void lock() {
        switch (backend_.lock_data_folder()) {
        case FolderLock::taken:
            return done_(InstanceVerdict::sole);
        case FolderLock::held:
            return done_(InstanceVerdict::in_use);
        // A folder that cannot hold a lock cannot hold the engine's data either: nothing is
        // shared there, and the start goes on.
        case FolderLock::unavailable:
            return done_(InstanceVerdict::sole);
        }
    }

    Backend& backend_;
    std::string app_id_;
    InstanceBounds bounds_;
    std::function<void(InstanceVerdict)> done_;
    int claims_left_;
};

} // namespace

void decide_instance(Backend& backend, const std::string& app_id, const InstanceBounds& bounds,
                     std::function<void(InstanceVerdict)> done) {
    std::make_shared<Decision>(backend, app_id, bounds, std::move(done))->claim();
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
