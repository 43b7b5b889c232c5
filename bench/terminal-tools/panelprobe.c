/* panelprobe: the clocks bench/terminal-panel reads on the X server, in epoch milliseconds
 * (CLOCK_REALTIME, so that they line up with bash's $EPOCHREALTIME and the program's stall log).
 *
 *   panelprobe press CHORD            presses and releases a chord such as super+shift+n with
 *                                     XTest and prints when the X server had the press (after
 *                                     XSync); the key names are resolved before the clock starts
 *   panelprobe damage WINDOW SECONDS  prints "ready", then one line per rectangle drawn on the
 *                                     window (XDamage, raw rectangles): the time it arrived and
 *                                     x y width height, until SECONDS passed or it gets SIGTERM.
 *                                     The rectangles of one flush of the window's picture come
 *                                     in one read, well under a millisecond apart
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

static double epoch_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static KeySym keysym_of(const char *name)
{
    static const struct {
        const char *name;
        KeySym sym;
    } modifiers[] = {{"super", XK_Super_L}, {"shift", XK_Shift_L}, {"ctrl", XK_Control_L},
                     {"control", XK_Control_L}, {"alt", XK_Alt_L}, {"meta", XK_Meta_L}};
    for (size_t i = 0; i < sizeof modifiers / sizeof *modifiers; ++i)
        if (strcasecmp(name, modifiers[i].name) == 0)
            return modifiers[i].sym;
    return XStringToKeysym(name);
}

static int press(Display *display, char *chord)
{
    KeyCode codes[8];
    int count = 0;
    for (char *name = strtok(chord, "+"); name && count < 8; name = strtok(NULL, "+")) {
        KeySym sym = keysym_of(name);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (!code) {
            fprintf(stderr, "panelprobe: no key for %s\n", name);
            return 1;
        }
        codes[count++] = code;
    }
    XSync(display, False);
    double at = 0;
    for (int i = 0; i < count; ++i) {
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
        if (i == count - 1) {
            XSync(display, False);
            at = epoch_ms();
        }
    }
    for (int i = count - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XSync(display, False);
    printf("%.3f\n", at);
    return 0;
}

static volatile sig_atomic_t stopping;
static void stop(int signal_number)
{
    (void)signal_number;
    stopping = 1;
}

static int record_damage(Display *display, Window window, double seconds)
{
    int event_base, error_base;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "panelprobe: no XDamage\n");
        return 1;
    }
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    printf("ready\n");
    fflush(stdout);
    double deadline = epoch_ms() + seconds * 1e3;
    while (!stopping) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify) {
                const XDamageNotifyEvent *drawn = (const XDamageNotifyEvent *)&event;
                printf("%.3f %d %d %d %d\n", epoch_ms(), drawn->area.x, drawn->area.y, drawn->area.width,
                       drawn->area.height);
            }
        }
        double left = deadline - epoch_ms();
        if (left <= 0)
            break;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, left < 100 ? (int)left + 1 : 100);
    }
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    int pressing = argc == 3 && strcmp(argv[1], "press") == 0;
    int damaging = argc == 4 && strcmp(argv[1], "damage") == 0;
    if (!pressing && !damaging) {
        fprintf(stderr, "usage: panelprobe press CHORD | panelprobe damage WINDOW SECONDS\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "panelprobe: no display\n");
        return 1;
    }
    int status = pressing ? press(display, argv[2])
                          : record_damage(display, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]));
    XCloseDisplay(display);
    return status;
}
