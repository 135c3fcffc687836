#include "definition_thread.hpp"

#include <cstring>
#include <optional>
#include <pthread.h>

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

weft::Result<weft::Result<weft::AppDefinition>>
build_on_thread(std::size_t stack_size,
                const std::function<weft::Result<weft::AppDefinition>()>& build) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, stack_size);
    Job job{&build, std::nullopt};
    pthread_t thread;
    if (status == 0) status = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0) return weft::fail(weft::ErrorKind::system, std::strerror(status));
    pthread_setname_np(thread, "definition");
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

} // namespace tevlora
