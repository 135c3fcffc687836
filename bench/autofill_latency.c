/* autofill_latency X Y WIDTH HEIGHT ROUNDS
 * Measures, ROUNDS times, the time from a key press to the autofill list being on the screen.
 * The keyboard focus must be in an empty field whose remembered values start with "a", and the
 * list must appear in the screen region X, Y, WIDTH, HEIGHT (below the field). Each round
 * presses "a" through XTEST and polls the region's pixels until they change, then presses
 * BackSpace, which empties the field and takes the list away, and waits for the region to be as
 * before. Prints one time in milliseconds per line; a round whose list never comes prints
 * "timeout". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static XImage* grab(Display* display, int x, int y, int width, int height) {
    return XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width,
                     (unsigned)height, AllPlanes, ZPixmap);
}

static int same(XImage* a, XImage* b) {
    return a->bytes_per_line == b->bytes_per_line && a->height == b->height &&
           memcmp(a->data, b->data, (size_t)a->bytes_per_line * (size_t)a->height) == 0;
}

static void press(Display* display, KeySym keysym) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

/* Polls until the region differs from (changed) or equals (!changed) `before`; the time it
 * happened, or a negative number after `limit_ms`. */
static double wait_region(Display* display, XImage* before, int x, int y, int width, int height,
                          int changed, double limit_ms) {
    double start = now_ms();
    while (now_ms() - start < limit_ms) {
        XImage* current = grab(display, x, y, width, height);
        int equal = current && same(current, before);
        double at = now_ms();
        if (current) XDestroyImage(current);
        if (equal != changed) return at;
        usleep(200);
    }
    return -1;
}

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
    int rounds = atoi(argv[5]);
    Display* display = XOpenDisplay(NULL);
    if (!display) return 3;
    for (int round = 0; round < rounds; ++round) {
        usleep(300 * 1000);
        XImage* before = grab(display, x, y, width, height);
        if (!before) return 4;
        double start = now_ms();
        press(display, XK_a);
        double shown = wait_region(display, before, x, y, width, height, 1, 2000);
        if (shown < 0)
            printf("timeout\n");
        else
            printf("%.2f\n", shown - start);
        fflush(stdout);
        press(display, XK_BackSpace);
        wait_region(display, before, x, y, width, height, 0, 2000);
        XDestroyImage(before);
    }
    XCloseDisplay(display);
    return 0;
}
