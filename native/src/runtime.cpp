#include "runtime.hpp"

#include <algorithm>
#include <thread>

namespace tevlora {

asio::thread_pool& runtime() {
    static asio::thread_pool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

} // namespace tevlora
