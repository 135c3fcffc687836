#include "worker.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace weft::detail {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool started = false;
    bool stopped = false;

    // The worker thread: shares the queue, so it may outlive the executor.
    static void drain(std::shared_ptr<Queue> queue) {
        std::unique_lock lock(queue->mutex);
        for (;;) {
            queue->wake.wait(lock, [&] { return queue->stopped || !queue->work.empty(); });
            if (queue->stopped) return;
            auto next = std::move(queue->work.front());
            queue->work.pop_front();
            lock.unlock();
            next();
            next = nullptr; // whatever the work held goes here, off the lock
            lock.lock();
        }
    }
};

// Stops the thread when the last copy of the executor goes.
struct Worker {
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();

    ~Worker() {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(queue->mutex);
        queue->stopped = true;
        dropped.swap(queue->work);
        queue->wake.notify_one();
    } // `dropped` goes after the lock: what the work holds may take locks of its own

    void post(std::function<void()> work) {
        std::lock_guard lock(queue->mutex);
        if (!queue->started) {
            queue->started = true;
            std::thread(Queue::drain, queue).detach();
        }
        queue->work.push_back(std::move(work));
        queue->wake.notify_one();
    }
};

} // namespace

Executor worker_executor() {
    return [worker = std::make_shared<Worker>()](std::function<void()> work) {
        worker->post(std::move(work));
    };
}

} // namespace weft::detail
