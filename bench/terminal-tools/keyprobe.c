/* keyprobe: what a person waits for at the keyboard, measured the way a camera-less typometer
 * would. It presses a key with XTest and waits for the first XDamage event on the terminal's
 * window: the moment the X server got the terminal's drawing of the echoed letter.
 *
 *   keyprobe latency WINDOW COUNT   one line per key: milliseconds from press to damage
 *                                   ("miss" when nothing was drawn within a second)
 *   keyprobe ctrlc WINDOW QUIET_MS  presses Ctrl+C into streaming output and prints the
 *                                   milliseconds from the press to the last drawing before the
 *                                   window stayed still for QUIET_MS
 *
 * WINDOW is an X window id (decimal or 0x hex); it should have the keyboard focus.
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
static Damage damage;

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Waits up to `timeout_ms` for drawing on the window; returns when it came, or -1. */
static double next_damage(double timeout_ms)
{
    double deadline = now_ms() + timeout_ms;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event_base + XDamageNotify) {
                double at = now_ms();
                XDamageSubtract(display, damage, None, None);
                XFlush(display);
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

/* Waits until the window has not been drawn on for `quiet_ms` (or `cap_ms` passed); returns
 * when it was last drawn on, or -1 when it was not drawn on at all. */
static double settle(double quiet_ms, double cap_ms)
{
    double last = -1, start = now_ms();
    for (;;) {
        double at = next_damage(quiet_ms);
        if (at < 0 || at - start > cap_ms)
            return at < 0 ? last : at;
        last = at;
    }
}

static void press(KeySym symbol, int down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
}

static int latency(int count)
{
    int missed = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % 40 == 0) {
            press(XK_Return, True);
            press(XK_Return, False);
            XFlush(display);
        }
        settle(120, 2000);
        KeySym letter = XK_a + i % 26;
        press(letter, True);
        double pressed = now_ms();
        XFlush(display);
        double drawn = next_damage(1000);
        press(letter, False);
        XFlush(display);
        if (drawn < 0) {
            printf("miss\n");
            ++missed;
        } else {
            printf("%.3f\n", drawn - pressed);
        }
        fflush(stdout);
    }
    return missed == count ? 1 : 0;
}

static int interrupt(double quiet_ms)
{
    settle(0, 0);
    press(XK_Control_L, True);
    press(XK_c, True);
    double pressed = now_ms();
    XFlush(display);
    press(XK_c, False);
    press(XK_Control_L, False);
    XFlush(display);
    double last = settle(quiet_ms, 60000);
    printf("%.3f\n", last < 0 ? 0.0 : last - pressed);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[1], "latency") != 0 && strcmp(argv[1], "ctrlc") != 0)) {
        fprintf(stderr, "usage: keyprobe latency WINDOW COUNT | keyprobe ctrlc WINDOW QUIET_MS\n");
        return 64;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "keyprobe: no display\n");
        return 1;
    }
    int error_base, major, minor;
    if (!XDamageQueryExtension(display, &damage_event_base, &error_base) || !XTestQueryExtension(display, &error_base, &error_base, &major, &minor)) {
        fprintf(stderr, "keyprobe: the X server lacks DAMAGE or XTEST\n");
        return 1;
    }
    Window window = (Window)strtoul(argv[2], NULL, 0);
    damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    int status = strcmp(argv[1], "latency") == 0 ? latency(atoi(argv[3])) : interrupt(atof(argv[3]));
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return status;
}
