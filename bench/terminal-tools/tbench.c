/* tbench: the command a terminal runs for bench/terminal. It writes a payload file to its
 * standard output as fast as the terminal takes it, then asks for the device attributes
 * (ESC [ c). A terminal answers only once it has parsed everything before the question, so the
 * answer's arrival is the moment the whole payload was consumed.
 *
 *   tbench [-s COLSxROWS] [-g GOFILE] [-h] PAYLOAD RESULT
 *
 * -s  wait (up to 5 s) for the window to reach that size before starting
 * -g  write RESULT.ready (the terminal's pid and size) and wait until GOFILE exists
 * -h  hold on after the result is written (the terminal stays open until killed)
 * RESULT receives "seconds MB/s bytes columns rows terminal-pid".
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static void nap_ms(int ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static void window_size(int *columns, int *rows)
{
    struct winsize size = {0};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    *columns = size.ws_col;
    *rows = size.ws_row;
}

static char *read_payload(const char *path, size_t *length)
{
    int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        perror(path);
        exit(2);
    }
    char *bytes = malloc(info.st_size ? info.st_size : 1);
    size_t done = 0;
    while (done < (size_t)info.st_size) {
        ssize_t n = read(fd, bytes + done, info.st_size - done);
        if (n <= 0) {
            perror(path);
            exit(2);
        }
        done += n;
    }
    close(fd);
    *length = done;
    return bytes;
}

static void write_all(const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length > 65536 ? 65536 : length);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            exit(3);
        }
        bytes += n;
        length -= n;
    }
}

/* Reads the terminal's input until the device-attributes answer ESC [ ? ... c has come whole. */
static int await_attributes(double deadline)
{
    int state = 0; /* 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ ? and parameters */
    while (now_seconds() < deadline) {
        struct pollfd in = {STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 200) <= 0)
            continue;
        char buffer[256];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (c == 27)
                state = 1;
            else if (state == 1)
                state = c == '[' ? 2 : 0;
            else if (state == 2)
                state = c == '?' ? 3 : 0;
            else if (state == 3 && c == 'c')
                return 1;
            else if (state == 3 && !((c >= '0' && c <= '9') || c == ';'))
                state = 0;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    int want_columns = 0, want_rows = 0, hold = 0;
    const char *go_file = NULL;
    int option;
    while ((option = getopt(argc, argv, "s:g:h")) != -1) {
        if (option == 's')
            sscanf(optarg, "%dx%d", &want_columns, &want_rows);
        else if (option == 'g')
            go_file = optarg;
        else if (option == 'h')
            hold = 1;
        else
            return 64;
    }
    if (argc - optind != 2) {
        fprintf(stderr, "usage: tbench [-s COLSxROWS] [-g GOFILE] [-h] PAYLOAD RESULT\n");
        return 64;
    }
    const char *result_path = argv[optind + 1];
    size_t length;
    char *payload = read_payload(argv[optind], &length);

    /* Raw enough to read the answer the moment it comes, without echoing it; output processing
     * stays as a shell would leave it. */
    struct termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_iflag &= ~(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    int columns, rows;
    for (int waited = 0;; waited += 20) {
        window_size(&columns, &rows);
        if (!want_columns || (columns == want_columns && rows == want_rows) || waited >= 5000)
            break;
        nap_ms(20);
    }
    if (go_file) {
        char ready_path[4096], temporary_path[4096];
        snprintf(ready_path, sizeof ready_path, "%s.ready", result_path);
        snprintf(temporary_path, sizeof temporary_path, "%s.ready.tmp", result_path);
        FILE *ready = fopen(temporary_path, "w");
        if (ready) {
            fprintf(ready, "%d %d %d\n", (int)getppid(), columns, rows);
            fclose(ready);
            rename(temporary_path, ready_path);
        }
        while (access(go_file, F_OK) != 0)
            nap_ms(10);
    }
    tcflush(STDIN_FILENO, TCIFLUSH);

    double start = now_seconds();
    write_all(payload, length);
    write_all("\033[c", 3);
    int answered = await_attributes(start + 600);
    double seconds = now_seconds() - start;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);

    char temporary_path[4096];
    snprintf(temporary_path, sizeof temporary_path, "%s.tmp", result_path);
    FILE *result = fopen(temporary_path, "w");
    if (result) {
        if (answered)
            fprintf(result, "%.6f %.3f %zu %d %d %d\n", seconds, length / 1e6 / seconds, length, columns, rows, (int)getppid());
        else
            fprintf(result, "timeout - %zu %d %d %d\n", length, columns, rows, (int)getppid());
        fclose(result);
        rename(temporary_path, result_path);
    }
    if (hold)
        for (;;)
            pause();
    return answered ? 0 : 1;
}
