/* The baseline for start-up and memory: one maximized GTK window with a WebKitGTK web view on
 * the address given as the only argument, and nothing else. With WEFT_STARTUP_MARKS and
 * WEFT_EXEC_NS set (bench/startup_profile.py --bare), it notes the time of each step from exec
 * in that file, as the program does. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <webkit2/webkit2.h>

static FILE* marks;
static long long exec_ns;

static void mark(const char* step) {
    if (!marks) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    fprintf(marks, "%.3f %s\n", (ns - exec_ns) / 1e6, step);
    fflush(marks);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* path = getenv("WEFT_STARTUP_MARKS");
    const char* exec = getenv("WEFT_EXEC_NS");
    if (path && exec && (marks = fopen(path, "a"))) {
        exec_ns = strtoll(exec, NULL, 10);
        fprintf(marks, "# exec_ns %lld\n", exec_ns);
    }
    mark("entry");
    gtk_init(NULL, NULL);
    mark("gtk initialized");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_maximize(GTK_WINDOW(window));
    mark("window: building");
    GtkWidget* view = webkit_web_view_new();
    mark("window: web view made");
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    mark("window: load started");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    mark("window created");
    gtk_main();
    return 0;
}
