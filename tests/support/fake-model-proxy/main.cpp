// A stand-in for the model proxy that the tests start as the program would: run with
// "-config <file>", it reads "port:" and "mode:" from the file and behaves as the mode says.
//   listen       listens on 127.0.0.1 at the port (the default) and ends on SIGTERM
//   listen6      the same on ::1 only
//   ignore-term  listens, and ignores SIGTERM
//   bad-key      writes "bad key\n\n" to standard error and exits with status 1
//   exit1        exits with status 1 and writes nothing
//   never        never listens, and ends on SIGTERM
//   flood        writes 64 MiB to standard error, then "last words\n", and exits with status 2

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string valueOf(const std::string &line, const char *key)
{
    const std::size_t length = std::strlen(key);
    if (line.compare(0, length, key) != 0)
        return {};
    std::string value = line.substr(length);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r") + 1);
    return value;
}

int listenOn(int family, int port)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(uint16_t(port));
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, 16) != 0) {
        std::fprintf(stderr, "cannot listen on port %d\n", port);
        std::exit(3);
    }
    return fd;
}

[[noreturn]] void serve(int fd)
{
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client >= 0)
            ::close(client);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-config") != 0)
        return 64;
    std::ifstream config(argv[2]);
    int port = 8317;
    std::string mode = "listen";
    for (std::string line; std::getline(config, line);) {
        if (const std::string value = valueOf(line, "port:"); !value.empty())
            port = std::atoi(value.c_str());
        if (const std::string value = valueOf(line, "mode:"); !value.empty())
            mode = value;
    }
    if (mode == "bad-key") {
        std::fputs("bad key\n\n", stderr);
        return 1;
    }
    if (mode == "exit1")
        return 1;
    if (mode == "flood") {
        static char block[65536];
        std::memset(block, 'x', sizeof block);
        for (int index = 0; index < 1024; ++index)
            if (::write(2, block, sizeof block) < 0)
                return 4;
        std::fputs("\nlast words\n", stderr);
        return 2;
    }
    if (mode == "never")
        for (;;)
            ::pause();
    if (mode == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);
    serve(listenOn(mode == "listen6" ? AF_INET6 : AF_INET, port));
}
