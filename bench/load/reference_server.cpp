// kevra_reference: the least a server must do to keep the promise of an OK
// reply: read a request, store it with one durable SQLite INSERT in
// write-ahead-log mode with synchronous=FULL (one sync of the log per commit,
// the same settings as the server's database), then answer "KEVRA" TAB "OK"
// TAB. One thread, like the server.
//
//   kevra_reference <database file> [port]
//
// Prints "listening PORT" when ready; runs until SIGTERM or SIGINT.
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

bool Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "kevra_reference: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kevra_reference <database file> [port]\n", stderr);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 5000);
    if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA synchronous=FULL") ||
        !Exec(db, "CREATE TABLE IF NOT EXISTS tbJob (Id INTEGER NOT NULL PRIMARY KEY, PrinterId INTEGER, Job TEXT)"))
        return 1;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO tbJob (PrinterId, Job) VALUES (1, ?1)", -1, &insert, nullptr) != SQLITE_OK)
        return 1;

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(argc > 2 ? uint16_t(std::atoi(argv[2])) : 0);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("kevra_reference");
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening %u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::vector<char> buffer(65536);
    const std::string reply = "KEVRA\tOK\t";
    while (!gStop) {
        if (poll(fds.data(), fds.size(), 200) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int client = accept(listener, nullptr, nullptr);
            if (client >= 0) fds.push_back({client, POLLIN, 0});
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            // One arrival is one request, as in the server.
            sqlite3_bind_text(insert, 1, buffer.data(), int(n), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (rc == SQLITE_DONE) (void)!write(fds[i].fd, reply.data(), reply.size());
        }
        std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
        for (pollfd& p : fds) p.revents = 0;
    }
    for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
    close(listener);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return 0;
}
