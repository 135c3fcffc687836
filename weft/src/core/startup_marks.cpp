/*
 * Appends a line per startup step, with the milliseconds since the process's exec time, to a file
 * named by the environment. Without the build macro, mark_startup does nothing.
 */
#include "weft/startup_marks.hpp"

#ifdef WEFT_STARTUP_MARKS
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace weft {
namespace {

// Both variables must be set, or `fd` stays -1 and marks are skipped. WEFT_EXEC_NS has to be a
// CLOCK_MONOTONIC time, as marks are measured against it.
struct MarksFile {
    MarksFile() {
        const char* path = std::getenv("WEFT_STARTUP_MARKS");
        const char* exec_ns = std::getenv("WEFT_EXEC_NS");
        if (!path || !exec_ns) return;
        exec = std::strtoll(exec_ns, nullptr, 10);
        fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // The exec time itself, so that readers can place other clocks' events beside the marks.
        char line[64];
        const int n = std::snprintf(line, sizeof line, "# exec_ns %lld\n", exec);
        if (fd >= 0 && n > 0) (void)::write(fd, line, static_cast<std::size_t>(n));
    }
    int fd = -1;
    long long exec = 0;
};

} // namespace

void mark_startup(const char* step) {
    static const MarksFile file;
    if (file.fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // An exec time of 5000000000 and a reading of 5012500000 print as 12.500.
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%.3f %s\n", (ns - file.exec) / 1e6, step);
    if (n > 0)
        (void)::write(file.fd, line,
                      static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

} // namespace weft

#else

namespace weft {

void mark_startup(const char*) {}

} // namespace weft

#endif
