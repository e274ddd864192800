// kevra_reference_server <database file> [port]
//
// One thread, one poll loop over the listener and up to 32 clients, as the
// real server is one event loop. Each arrival is one request: it is stored in
// tbJob with one INSERT under the same settings as the server's database layer
// (rollback journal, synchronous=EXTRA, busy timeout), and only then
// answered. Prints "listening PORT" when ready; runs until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

constexpr int kClients = 32;
const char kReply[] = "KEVRA\tOK\t";

bool Store(sqlite3* db, sqlite3_stmt* insert, const std::string& request) {
    // Field 4 is the printer number, as the real server stores it.
    long printer = -1;
    size_t tab = 0;
    for (int field = 1; field < 4 && tab != std::string::npos; ++field) tab = request.find('\t', tab + (field > 1));
    if (tab != std::string::npos) printer = std::strtol(request.c_str() + tab + 1, nullptr, 10);
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, printer);
    sqlite3_bind_text(insert, 2, request.data(), int(request.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) std::fprintf(stderr, "reference: insert failed: %s\n", sqlite3_errmsg(db));
    return rc == SQLITE_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: kevra_reference_server <database file> [port]\n", stderr);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "reference: cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO tbJob (PrinterId, Job) VALUES (?1, ?2)", -1, &insert, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(db));
        return 1;
    }

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(argc == 3 ? uint16_t(std::atoi(argv[2])) : 0);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        std::perror("reference: listen");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening %d\n", int(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::vector<char> buffer(1 << 16);
    while (!gStop) {
        if (::poll(fds.data(), fds.size(), 200) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = fds.size(); i-- > 1;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + long(i));
                continue;
            }
            if (Store(db, insert, std::string(buffer.data(), size_t(n))))
                ::send(fds[i].fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0 && fds.size() > kClients) {
                ::close(client);
            } else if (client >= 0) {
                fds.push_back({client, POLLIN, 0});
            }
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return 0;
}
