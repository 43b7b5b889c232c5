// The least a client can do: JSON-RPC lines written and read with plain system calls, no SDK.
// Initialises, then makes COUNT sequential requests of one kind and prints the mean
// microseconds a request, the time from writing a request to reading its answer's last byte.
//
//   rawcall COUNT unix:SOCKET [REQUEST]
//   rawcall COUNT COMMAND [ARGUMENT…] -- [REQUEST]     (the server on standard input and output)
//
// REQUEST is the text of a request after its id, such as
// "method":"tools/call","params":{"name":"read_lines","arguments":{}}; by default a ping.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

static int input = -1, output = -1;
static char *buffer;
static size_t held, capacity = 1 << 16;

static void write_all(const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(output, text, length);
        if (written <= 0) {
            perror("rawcall: write");
            exit(1);
        }
        text += written;
        length -= (size_t)written;
    }
}

// Reads up to the end of the next line and drops it.
static void read_line(void)
{
    for (;;) {
        const char *end = memchr(buffer, '\n', held);
        if (end) {
            const size_t used = (size_t)(end - buffer) + 1;
            memmove(buffer, buffer + used, held - used);
            held -= used;
            return;
        }
        if (held == capacity && !(buffer = realloc(buffer, capacity *= 2)))
            exit(1);
        const ssize_t count = read(input, buffer + held, capacity - held);
        if (count <= 0) {
            fputs("rawcall: the server closed before answering\n", stderr);
            exit(1);
        }
        held += (size_t)count;
    }
}

static void connect_socket(const char *path)
{
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0 || connect(descriptor, (struct sockaddr *)&address, sizeof address) != 0) {
        perror("rawcall: connect");
        exit(1);
    }
    input = output = descriptor;
}

static void start_command(char **command)
{
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0)
        exit(1);
    if (fork() == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        close(to[1]);
        close(from[0]);
        execvp(command[0], command);
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    output = to[1];
    input = from[0];
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: rawcall COUNT unix:SOCKET [REQUEST] | rawcall COUNT COMMAND [ARGUMENT…] -- [REQUEST]\n", stderr);
        return 2;
    }
    const int count = atoi(argv[1]);
    const char *request = "\"method\":\"ping\"";
    if (!(buffer = malloc(capacity)))
        return 1;
    if (strncmp(argv[2], "unix:", 5) == 0) {
        connect_socket(argv[2] + 5);
        if (argc > 3)
            request = argv[3];
    } else {
        int end = 2;
        while (end < argc && strcmp(argv[end], "--") != 0)
            ++end;
        if (end + 1 < argc)
            request = argv[end + 1];
        argv[end < argc ? end : argc] = NULL;
        start_command(argv + 2);
    }
    const char initialize[] = "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
                              "\"2025-06-18\",\"capabilities\":{},\"clientInfo\":{\"name\":\"rawcall\",\"version\":\"1\"}}}\n"
                              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n";
    write_all(initialize, sizeof initialize - 1);
    read_line();

    const size_t size = strlen(request) + 64;
    char *line = malloc(size);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int id = 1; id <= count; ++id) {
        const int length = snprintf(line, size, "{\"jsonrpc\":\"2.0\",\"id\":%d,%s}\n", id, request);
        write_all(line, (size_t)length);
        read_line();
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double microseconds = (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
    printf("%.1f\n", microseconds / count);
    return 0;
}
