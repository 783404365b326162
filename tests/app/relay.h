// A TCP relay on loopback between the program and a test server, which a test stops (every
// link through it cut, new ones refused, as a server gone away) and starts again on the same
// port. It runs on a thread of its own, so the program's blocking calls on the test's thread
// go through it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace apptest {

class TcpRelay {
public:
    explicit TcpRelay(int target) : target_(target) {
        // A port of its own, kept for every start.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = Loopback(0);
        socklen_t length = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        ::close(fd);
        port_ = ntohs(addr.sin_port);
    }
    ~TcpRelay() { Stop(); }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return port_; }

    void Start() {
        if (thread_.joinable()) return;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr = Loopback(port_);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
            throw std::runtime_error("the relay cannot listen");
        if (::pipe(wake_) != 0) throw std::runtime_error("no pipe for the relay");
        stopping_ = false;
        thread_ = std::thread([this] { Pump(); });
    }

    // Every link through the relay is cut, and new ones are refused until the next Start.
    void Stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::close(listener_);
    }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }

    void Pump() {
        std::vector<std::pair<int, int>> links;  // client, server
        while (!stopping_) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& [client, server] : links) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
            // Only the links polled above have their entries in fds; one accepted now waits
            // for the next round.
            std::vector<std::pair<int, int>> kept;
            for (std::size_t i = 0; i < links.size(); ++i) {
                const auto [client, server] = links[i];
                bool open = Pass(fds[2 + 2 * i], client, server) && Pass(fds[3 + 2 * i], server, client);
                if (open) {
                    kept.emplace_back(client, server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            links = std::move(kept);
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to = Loopback(target_);
                if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                    links.emplace_back(client, server);
                } else {
                    if (client >= 0) ::close(client);
                    ::close(server);
                }
            }
        }
        for (const auto& [client, server] : links) {
            ::close(client);
            ::close(server);
        }
    }

    // Passes what `from` has to `to`; false once either end is closed.
    static bool Pass(const pollfd& polled, int from, int to) {
        if (!(polled.revents & (POLLIN | POLLHUP | POLLERR))) return true;
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t sent = 0; sent < n;) {
            // A closed end is a lost link, not a signal that ends the test.
            const ssize_t k = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
            if (k <= 0) return false;
            sent += k;
        }
        return true;
    }

    int target_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace apptest
