/*
 * Runs the builder on one pthread and joins it before returning, which is why the job can live in
 * this stack frame and point at the caller's builder.
 */
#include "definition_thread.hpp"

#include <cstring>
#include <optional>
#include <pthread.h>
#include <string>

namespace tevlora {
namespace {

struct Job {
    const std::function<weft::Result<weft::AppDefinition>()>* build;
    std::optional<weft::Result<weft::AppDefinition>> result;
};

void* run_job(void* data) {
    auto* job = static_cast<Job*>(data);
    job->result = (*job->build)();
    return nullptr;
}

} // namespace

weft::Result<weft::AppDefinition>
build_on_thread(std::size_t stack_size,
                const std::function<weft::Result<weft::AppDefinition>()>& build) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, stack_size);
    Job job{&build, std::nullopt};
    pthread_t thread;
    // Skipped when the stack size was refused, so status keeps the first failure and one check
    // below covers both calls.
    if (status == 0) status = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        return weft::fail(weft::ErrorKind::system, "unable to create thread with " +
                                                       std::to_string(stack_size >> 20) +
                                                       "MiB stack: " + std::strerror(status));
    pthread_setname_np(thread, "definition");
    pthread_join(thread, nullptr);
    // The join makes the thread's write to result visible here, and run_job returns only after
    // storing it, so the optional is filled. The star opens the optional; the negation tests the
    // builder's own outcome.
    if (!*job.result)
        return weft::fail(job.result->error().kind,
                          "error while creating the application definition: " +
                              job.result->error().message);
    return std::move(*job.result);
}

} // namespace tevlora
