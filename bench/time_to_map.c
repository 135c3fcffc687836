/* time_to_map PROGRAM [ARGS...]
 * Starts PROGRAM and prints, in milliseconds, the time from just before exec to the first
 * top-level window being mapped on the display (a MapNotify on the root window, which the
 * window manager's frame produces). The program is left running; its pid is printed too. */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 3;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    struct timespec exec_time;
    clock_gettime(CLOCK_MONOTONIC, &exec_time);
    double start = exec_time.tv_sec * 1e3 + exec_time.tv_nsec / 1e6;
    pid_t pid = fork();
    if (pid == 0) {
        /* The bench builds note their start's steps against this time (WEFT_STARTUP_MARKS). */
        char exec_ns[32];
        snprintf(exec_ns, sizeof exec_ns, "%lld",
                 (long long)exec_time.tv_sec * 1000000000LL + exec_time.tv_nsec);
        setenv("WEFT_EXEC_NS", exec_ns, 1);
        /* The program must not hold our output open once we have reported. */
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                printf("%.1f %d\n", now_ms() - start, (int)pid);
                return 0;
            }
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "the program ended before mapping a window\n");
            return 1;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
}
