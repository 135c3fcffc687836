#include "runtime.hpp"

#include <algorithm>
#include <thread>

namespace tevlora {

asio::thread_pool& runtime() {
    // Never destroyed: a transfer's own thread may still post its completion here while the
    // process exits, and a pool torn down by the static destructors would be used after free.
    static auto* pool = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
    return *pool;
}

} // namespace tevlora
