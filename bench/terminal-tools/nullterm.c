/* nullterm: the least a terminal can cost on this machine. Runs a command (tbench) on a new
 * pseudo-terminal of the given size, reads everything it writes and throws it away, and answers
 * the device-attributes question (ESC [ c) itself, as a terminal would once it got there.
 *
 *   nullterm COLSxROWS COMMAND ARGS...
 */
#define _GNU_SOURCE
#include <errno.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    struct winsize size = {0};
    int columns = 0, rows = 0;
    if (argc < 3 || sscanf(argv[1], "%dx%d", &columns, &rows) != 2) {
        fprintf(stderr, "usage: nullterm COLSxROWS COMMAND ARGS...\n");
        return 64;
    }
    size.ws_col = columns;
    size.ws_row = rows;
    int master;
    pid_t child = forkpty(&master, NULL, NULL, &size);
    if (child < 0) {
        perror("forkpty");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    /* The question may be split across two reads: match it a byte at a time. */
    static const char question[] = "\033[c";
    size_t matched = 0;
    static char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; /* EIO: the child and everything it started have closed the terminal */
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == question[matched])
                ++matched;
            else
                matched = buffer[i] == question[0] ? 1 : 0;
            if (matched == sizeof question - 1) {
                matched = 0;
                if (write(master, "\033[?62;22c", 9) < 0)
                    perror("write");
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
