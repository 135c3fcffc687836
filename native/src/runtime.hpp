#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

namespace tevlora {

// The background task runtime: a multi-threaded pool, created on first use and shared by the
// whole program.
asio::thread_pool& runtime();

// Starts a task on the runtime and returns at once. The task is detached: nothing waits for it.
inline void spawn(asio::awaitable<void> task) {
    asio::co_spawn(runtime(), std::move(task), asio::detached);
}

} // namespace tevlora
