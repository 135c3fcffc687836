#pragma once

#include "error_pages.hpp"
#include "recovery.hpp"
#include "weft/chrome_presenter.hpp"

#include <string>
#include <string_view>

namespace weft::chrome {

// Keeps a window's page on the screen when things go wrong:
// - when its web process ends, the page is reloaded at once; when it ends again within a
//   minute, an error page with a reload button is shown instead;
// - when the main frame cannot load a web address, an error page with the address, the reason
//   and a retry button is shown, and the load is retried after a back-off (2 s doubling to
//   60 s) and as soon as the network is reported back;
// - a certificate the engine does not trust gets a page of its own, with no way past it.
// `home` is loaded when the page has no address of its own to reload.
class PageRecovery {
  public:
    PageRecovery(ChromePresenter& presenter, RecoveringPage& page, std::string home)
        : presenter_(presenter), page_(page), home_(std::move(home)) {}
    ~PageRecovery() { stop(); }
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // The page's web process ended, as `end` says.
    void process_ended(ProcessEnd end);
    // The main frame could not load `address`. True when an error page stands in for it;
    // false for a failure that shows nothing.
    bool load_failed(const std::string& address, LoadFailure failure, std::string_view message);
    // The server of `address` has a certificate the engine does not trust.
    void certificate_failed(const std::string& address);
    // A document was committed: an error page of ours, or a page of its own, after which the
    // next failure starts the back-off over.
    void committed();
    // The user asked for the page again: a page that failed to load is retried at once, any
    // other is reloaded (past the cache when `bypass_cache`).
    void reload_requested(bool bypass_cache);
    // The network monitor reports the network available or not.
    void network_changed(bool available);
    // The window is gone: nothing is retried from here on, even while the engine still holds
    // the page.
    void stop();

    // The address that failed to load and that a retry loads, or "".
    const std::string& failed_address() const { return failed_; }

  private:
    void show_error(const std::string& address, const std::string& reason);
    void stop_retrying();
    void retry_now();

    ChromePresenter& presenter_;
    RecoveringPage& page_;
    std::string home_;
    CrashLoopGuard crashes_;
    RetryBackoff backoff_;
    // The web address that last failed to load, while its error page stands in for it.
    std::string failed_;
    bool error_page_pending_ = false;
    bool stopped_ = false;
    ChromePresenter::Handle retry_timer_ = 0;
};

} // namespace weft::chrome
