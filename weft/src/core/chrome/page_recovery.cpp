#include "page_recovery.hpp"

#include <chrono>
#include <utility>

namespace weft::chrome {

void PageRecovery::process_ended(ProcessEnd end) {
    // Ended on the program's own request, or after the window: nothing to recover.
    if (stopped_ || !recovers_from(end)) return;
    std::string address = failed_;
    if (address.empty()) address = page_.address();
    if (address.empty()) address = home_;
    if (address.empty()) return; // nothing was ever loaded: nothing to show again
    stop_retrying();
    if (crashes_.on_crash(Clock::now()) == CrashLoopGuard::Action::reload) {
        page_.load(address);
        return;
    }
    // Kept as the failed address so that a reload key loads it again, though no timer does.
    failed_ = address;
    error_page_pending_ = true;
    page_.show_crash_page(address, crash_reason(end));
}

bool PageRecovery::load_failed(const std::string& address, LoadFailure failure,
                               std::string_view message) {
    std::string reason = load_failure_reason(failure, message);
    if (stopped_ || reason.empty() || !is_web_address(address)) return false;
    show_error(address, reason);
    return true;
}

void PageRecovery::certificate_failed(const std::string& address) {
    stop_retrying();
    error_page_pending_ = true;
    page_.show_certificate_page(address);
}

void PageRecovery::committed() {
    if (error_page_pending_) {
        error_page_pending_ = false;
        return;
    }
    // A page of its own is showing: the next failure starts the back-off over.
    stop_retrying();
    backoff_.reset();
}

void PageRecovery::reload_requested(bool bypass_cache) {
    if (!failed_.empty()) return retry_now();
    page_.reload(bypass_cache);
}

void PageRecovery::network_changed(bool available) {
    if (available && !failed_.empty()) retry_now();
}

void PageRecovery::stop() {
    stopped_ = true;
    stop_retrying();
}

void PageRecovery::show_error(const std::string& address, const std::string& reason) {
    if (retry_timer_) presenter_.stop_timer(std::exchange(retry_timer_, 0));
    failed_ = address;
    page_.watch_network();
    auto wait = std::chrono::duration_cast<std::chrono::seconds>(backoff_.next());
    retry_timer_ = presenter_.start_timer(wait, [this] {
        retry_timer_ = 0;
        retry_now();
    });
    error_page_pending_ = true;
    page_.show_load_failed_page(address, reason, int(wait.count()));
}

void PageRecovery::stop_retrying() {
    failed_.clear();
    if (retry_timer_) presenter_.stop_timer(std::exchange(retry_timer_, 0));
}

void PageRecovery::retry_now() {
    if (failed_.empty()) return;
    std::string address = failed_;
    stop_retrying();
    page_.load(address);
}

} // namespace weft::chrome
