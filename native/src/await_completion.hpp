#pragma once

#include "weft/completion.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace tevlora {

// How a coroutine of the background runtime awaits a weft::Completion, the one way the program
// hands over an outcome between threads: resumes the awaiting coroutine on its own executor
// with the value. Until then the executor counts the operation as outstanding work, so a
// runtime or context does not run out of work while it is pending. An outcome that never
// arrives (every holder dropped it) never resumes the coroutine, which is destroyed with its
// executor's work.
template <class T> asio::awaitable<T> await_completion(weft::Completion<T> outcome) {
    auto executor = co_await asio::this_coro::executor;
    auto initiation = [&outcome, &executor](auto handler) {
        auto resume_on = asio::prefer(asio::get_associated_executor(handler, executor),
                                      asio::execution::outstanding_work.tracked);
        outcome.receive([handler = std::move(handler),
                         resume_on = std::move(resume_on)](T value) mutable {
            auto target = resume_on;
            asio::post(target, [handler = std::move(handler), value = std::move(value)]() mutable {
                std::move(handler)(std::move(value));
            });
        });
    };
    // Built in statements of their own: GCC 12 mishandles temporaries that live across a
    // co_await in the same full-expression.
    auto completion = asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        std::move(initiation), asio::use_awaitable);
    co_return co_await std::move(completion);
}

} // namespace tevlora
