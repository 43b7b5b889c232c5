/* menuprobe: how long a menu opened from the keyboard takes to appear. It presses a menu's
 * mnemonic (Alt + a letter) with XTest into the window that has the keyboard focus and waits for
 * the menu's window (a top-level override-redirect window) to be mapped, and for the first
 * drawing on it (XDamage); then closes the menu with Escape, waits until it is unmapped and the
 * program has been still for a while, and opens it again.
 *
 *   menuprobe LETTER COUNT      one line per opening: "<mapped ms> <drawn ms>" from the press of
 *                               the letter; "miss" for what did not come within two seconds
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *display;
static int damage_event_base;

/* Every top-level window created while the probe watches gets a damage object at once, so that
 * the first drawing on a menu is seen even when it comes right after its mapping. */
enum { most_watched = 256 };
static Window watched[most_watched];
static int watched_count;

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void watch(Window window)
{
    if (watched_count == most_watched)
        return;
    watched[watched_count++] = window;
    XDamageCreate(display, window, XDamageReportNonEmpty);
}

static int is_override_redirect(Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.override_redirect;
}

enum wanted { mapped_menu, drawn_menu, unmapped_menu };

/* Waits up to `timeout_ms` for `what` (on `menu`, for drawing and unmapping); returns when it
 * came, or -1. Sets `*menu` on a mapping. */
static double wait_for(enum wanted what, Window *menu, double timeout_ms)
{
    double deadline = now_ms() + timeout_ms;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            double at = now_ms();
            if (event.type == CreateNotify) {
                watch(event.xcreatewindow.window);
            } else if (event.type == MapNotify && what == mapped_menu && is_override_redirect(event.xmap.window)) {
                *menu = event.xmap.window;
                return at;
            } else if (event.type == UnmapNotify && what == unmapped_menu && event.xunmap.window == *menu) {
                return at;
            } else if (event.type == damage_event_base + XDamageNotify) {
                XDamageNotifyEvent *damage = (XDamageNotifyEvent *)&event;
                XDamageSubtract(display, damage->damage, None, None);
                if (what == drawn_menu && damage->drawable == *menu)
                    return at;
            }
        }
        double left = deadline - now_ms();
        if (left <= 0)
            return -1;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)left + 1);
    }
}

static void key(KeySym symbol, int down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
}

static void pause_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int main(int argc, char **argv)
{
    if (argc != 3 || strlen(argv[1]) != 1) {
        fprintf(stderr, "usage: menuprobe LETTER COUNT\n");
        return 64;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "menuprobe: no display\n");
        return 1;
    }
    int error_base, major, minor;
    if (!XDamageQueryExtension(display, &damage_event_base, &error_base)
        || !XTestQueryExtension(display, &error_base, &error_base, &major, &minor)) {
        fprintf(stderr, "menuprobe: the X server lacks DAMAGE or XTEST\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    /* The windows already there: a menu made before the probe started is reused. */
    Window root, parent, *children;
    unsigned int child_count;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &child_count)) {
        for (unsigned int i = 0; i < child_count; ++i)
            watch(children[i]);
        XFree(children);
    }
    XSync(display, False);
    KeySym letter = XStringToKeysym(argv[1]);
    int count = atoi(argv[2]), missed = 0;
    for (int i = 0; i < count; ++i) {
        Window menu = None;
        key(XK_Alt_L, True);
        XFlush(display);
        pause_ms(30);
        key(letter, True);
        double pressed = now_ms();
        XFlush(display);
        double mapped = wait_for(mapped_menu, &menu, 2000);
        double drawn = mapped < 0 ? -1 : wait_for(drawn_menu, &menu, 2000);
        key(letter, False);
        key(XK_Alt_L, False);
        XFlush(display);
        if (mapped < 0)
            printf("miss miss\n"), ++missed;
        else if (drawn < 0)
            printf("%.3f miss\n", mapped - pressed);
        else
            printf("%.3f %.3f\n", mapped - pressed, drawn - pressed);
        fflush(stdout);
        pause_ms(300);
        if (menu != None) {
            key(XK_Escape, True);
            key(XK_Escape, False);
            XFlush(display);
            wait_for(unmapped_menu, &menu, 2000);
            /* The menu bar keeps its highlight after one Escape. */
            key(XK_Escape, True);
            key(XK_Escape, False);
            XFlush(display);
        }
        pause_ms(500);
    }
    XCloseDisplay(display);
    return missed == count ? 1 : 0;
}
