/*
 * Starts a program and reports what its window shows, from the X server's side.
 *
 *   frames <title> <settle ms> <timeout ms> -- <program> [args...]
 *
 * Prints, with times in milliseconds since the program was executed:
 *   pid <pid>
 *   mapped <ms>                     the window named <title> became viewable
 *   frame <ms> <hash> <uniform>     its contents changed (uniform 1: one colour only)
 *   settled <ms> | timeout <ms>     nothing changed for <settle ms>, or the time ran out
 * then waits for its input to close and ends the program.
 *
 * With FRAMES_DUMP set to a folder, every frame read is written there as frame-NN.ppm.
 *
 * The contents are read when the DAMAGE extension says they changed, so an idle window costs
 * nothing and no frame is missed between polls.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static struct timespec started;

static double elapsed_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - started.tv_sec) * 1e3 + (now.tv_nsec - started.tv_nsec) / 1e6;
}

static Window find_named(Display* dpy, Window at, const char* title) {
    char* name = NULL;
    if (XFetchName(dpy, at, &name) && name) {
        int same = strcmp(name, title) == 0;
        XFree(name);
        if (same) return at;
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(dpy, at, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; i++) found = find_named(dpy, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

static int ignore_errors(Display* dpy, XErrorEvent* error) {
    (void)dpy;
    (void)error;
    return 0;
}

/* Reads the window's pixels; answers 0 when it cannot be read (not viewable yet). */
static int read_frame(Display* dpy, Window win, uint64_t* hash, int* uniform, const char* dump, int number) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, win, &attrs) || attrs.map_state != IsViewable) return 0;
    XImage* image = XGetImage(dpy, win, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t h = 1469598103934665603ULL;
    unsigned long first = XGetPixel(image, 0, 0) & 0xffffff;
    int same = 1;
    for (int y = 0; y < image->height; y++) {
        const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line);
        for (int x = 0; x < image->width; x++) {
            uint32_t pixel = row[x] & 0xffffff;
            same &= pixel == first;
            h = (h ^ pixel) * 1099511628211ULL;
        }
    }
    if (dump) {
        char path[4096];
        snprintf(path, sizeof path, "%s/frame-%02d.ppm", dump, number);
        FILE* out = fopen(path, "wb");
        if (out) {
            fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
            for (int y = 0; y < image->height; y++)
                for (int x = 0; x < image->width; x++) {
                    unsigned long pixel = XGetPixel(image, x, y);
                    unsigned char rgb[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
                    fwrite(rgb, 1, 3, out);
                }
            fclose(out);
        }
    }
    XDestroyImage(image);
    *hash = h;
    *uniform = same;
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 6 || strcmp(argv[4], "--") != 0) {
        fprintf(stderr, "usage: frames <title> <settle ms> <timeout ms> -- <program> [args...]\n");
        return 2;
    }
    const char* title = argv[1];
    const char* dump = getenv("FRAMES_DUMP");
    double settle_ms = atof(argv[2]), timeout_ms = atof(argv[3]);
    Display* dpy = XOpenDisplay(NULL);
    int damage_event, damage_error;
    if (!dpy || !XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        fprintf(stderr, "frames: no X display with the DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    setvbuf(stdout, NULL, _IOLBF, 0);

    clock_gettime(CLOCK_MONOTONIC, &started);
    pid_t child = fork();
    if (child == 0) {
        /* The program's own start-up marks count from the same moment as these times. */
        char exec_ns[32];
        snprintf(exec_ns, sizeof exec_ns, "%lld", (long long)started.tv_sec * 1000000000LL + started.tv_nsec);
        setenv("VELLORAN_EXEC_NS", exec_ns, 1);
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    printf("pid %d\n", (int)child);

    Window win = None;
    int mapped = 0, frames = 0;
    uint64_t last_hash = 0;
    double last_change = 0;
    const char* end = "timeout";
    while (elapsed_ms() < timeout_ms) {
        if (win == None) {
            win = find_named(dpy, DefaultRootWindow(dpy), title);
            if (win == None) {
                usleep(2000);
                continue;
            }
            XSelectInput(dpy, win, StructureNotifyMask);
            XDamageCreate(dpy, win, XDamageReportNonEmpty);
        }
        int changed = 0;
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == damage_event + XDamageNotify) {
                XDamageSubtract(dpy, ((XDamageNotifyEvent*)&event)->damage, None, None);
                changed = 1;
            } else if (event.type == MapNotify) {
                changed = 1;
            }
        }
        if (!mapped) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(dpy, win, &attrs) && attrs.map_state == IsViewable) {
                mapped = 1;
                changed = 1;
                printf("mapped %.1f\n", elapsed_ms());
            }
        }
        uint64_t hash;
        int uniform;
        if (changed && read_frame(dpy, win, &hash, &uniform, dump, frames) && (frames == 0 || hash != last_hash)) {
            last_change = elapsed_ms();
            printf("frame %.1f %016llx %d\n", last_change, (unsigned long long)hash, uniform);
            last_hash = hash;
            frames++;
        }
        if (frames > 0 && elapsed_ms() - last_change >= settle_ms) {
            end = "settled";
            break;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(dpy), &readable);
        struct timeval wait = {0, 20000};
        select(ConnectionNumber(dpy) + 1, &readable, NULL, NULL, &wait);
    }
    printf("%s %.1f\n", end, elapsed_ms());

    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(dpy);
    return 0;
}
