// socketcand_hub: a stand-in for a socketcand server with one CAN bus, for tests that run
// several programs on one bus over loopback TCP. Each client is greeted with "< hi >",
// opens any bus and switches to raw mode; from then on every frame a client sends reaches
// every other client in raw mode (not the sender), as on a CAN bus.
//
//   socketcand_hub            listens on 127.0.0.1, any free port, and prints the port
//   socketcand_hub PORT       on that port
//
// It ends when its standard input closes (the test that started it ended) or on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "socketcand_proto.h"

namespace {

struct Client {
    int fd = -1;
    bool raw = false;
    ScdStream stream;
};

void say(Client& c, const std::string& text) {
    for (size_t done = 0; done < text.size() && c.fd >= 0;) {
        const ssize_t n = send(c.fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            close(c.fd);
            c.fd = -1;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// "send ID LEN B0 B1 ..." -> "frame ID SEC.USEC B0B1..."; "sendrtr ID LEN" -> "rtr ID SEC.USEC LEN".
// An empty text for anything else.
std::string as_frame(const std::string& msg) {
    std::vector<std::string> words;
    for (size_t i = 0; i < msg.size();) {
        const size_t end = msg.find(' ', i);
        const std::string w = msg.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!w.empty()) words.push_back(w);
        if (end == std::string::npos) break;
        i = end + 1;
    }
    if (words.size() < 3 || (words[0] != "send" && words[0] != "sendrtr")) return "";
    timeval tv{};
    gettimeofday(&tv, nullptr);
    char when[32];
    std::snprintf(when, sizeof when, "%ld.%06ld", static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec));
    if (words[0] == "sendrtr") return "< rtr " + words[1] + " " + when + " " + words[2] + " >";
    std::string data;
    for (size_t i = 3; i < words.size(); ++i) data += words[i];
    return "< frame " + words[1] + " " + when + " " + data + " >";
}

void on_message(std::vector<std::unique_ptr<Client>>& clients, Client& from, const std::string& msg) {
    if (msg.rfind("open ", 0) == 0) {
        say(from, "< ok >");
    } else if (msg == "rawmode") {
        from.raw = true;
        say(from, "< ok >");
    } else if (from.raw) {
        const std::string frame = as_frame(msg);
        if (frame.empty()) return;
        for (auto& c : clients)
            if (c.get() != &from && c->raw && c->fd >= 0) say(*c, frame);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int listen_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0));
    if (bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd, 8) != 0) {
        std::perror("socketcand_hub");
        return 1;
    }
    socklen_t len = sizeof a;
    getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::printf("%d\n", ntohs(a.sin_port));
    std::fflush(stdout);

    std::vector<std::unique_ptr<Client>> clients;
    while (true) {
        std::vector<pollfd> fds = {{STDIN_FILENO, POLLIN, 0}, {listen_fd, POLLIN, 0}};
        for (auto& c : clients) fds.push_back({c->fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) {
            char b;
            if (read(STDIN_FILENO, &b, 1) <= 0) break;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept(listen_fd, nullptr, nullptr);
            if (fd >= 0) {
                // Frames leave at once, as on a bus, not when Nagle's algorithm sees fit.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back(std::make_unique<Client>());
                clients.back()->fd = fd;
                say(*clients.back(), "< hi >");
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Client& c = *clients[i - 2];
            char buf[4096];
            const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                close(c.fd);
                c.fd = -1;
                continue;
            }
            scd_feed(
                c.stream, buf, static_cast<size_t>(n), [&](const std::string& msg) { on_message(clients, c, msg); },
                [](const std::string&) {});
        }
        for (size_t i = 0; i < clients.size();) {
            if (clients[i]->fd < 0)
                clients.erase(clients.begin() + static_cast<long>(i));
            else
                ++i;
        }
    }
    return 0;
}
