#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the web service client.
// Each connection gets one answer and is closed; the handler decides the
// answer from the request target.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    struct Reply {
        int Status = 200;
        std::string Reason = "OK";
        std::string Body;
        // How long to wait before answering.
        std::chrono::milliseconds Delay{0};
        // When set, the body is Body repeated until this many bytes have gone
        // or the client hangs up, with no Content-Length: the client cannot
        // know the size before it has read the bytes.
        std::size_t StreamBytes = 0;
        // When set, the Content-Length announced instead of the body's own.
        // Initialized like the others, so that a reply given by its first
        // members alone (Reply{200, "OK", "{}"}) names every member.
        std::optional<std::size_t> AnnouncedLength{};
    };
    using Handler = std::function<Reply(const std::string& target)>;

    // The limit on an exchange whose limit is not what a test checks: it only
    // bounds a hang, so it leaves room for a slow machine, such as an
    // emulated one under load, where a refusal or an answer that is fast
    // natively can take seconds.
    static constexpr std::chrono::seconds Patience{60};

    explicit LoopbackHttpServer(Handler handler) : _handler(std::move(handler)) {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_listener < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listener, 64) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(_listener);
            throw std::runtime_error("cannot listen on loopback");
        }
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpServer() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _acceptor.join();
        for (std::thread& worker : _workers) worker.join();
        ::close(_listener);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }
    int Port() const { return _port; }

    // The request targets received so far, in arrival order.
    std::vector<std::string> Targets() const {
        std::lock_guard lock(_mutex);
        return _targets;
    }

    // The bytes of each answer that reached the client's socket (a body the
    // client stopped reading ends short), in the order the answers ended.
    std::vector<std::size_t> BytesSent() const {
        std::lock_guard lock(_mutex);
        return _sent;
    }

    // A loopback port on which nothing listens (it was free a moment ago).
    static int UnusedPort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

private:
    void AcceptLoop() {
        for (;;) {
            {
                std::lock_guard lock(_mutex);
                if (_stopping) return;
            }
            pollfd waiting{_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::lock_guard lock(_mutex);
            _workers.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection) {
        // Never hang on a client that neither speaks nor closes.
        timeval limit{static_cast<time_t>(Patience.count()), 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string request;
        char block[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::recv(connection, block, sizeof block, 0);
            if (count <= 0) break;
            request.append(block, static_cast<std::size_t>(count));
            // Not HTTP (a TLS handshake, say): hang up at once.
            if (request[0] < 'A' || request[0] > 'Z') {
                ::close(connection);
                return;
            }
        }
        std::string target;
        const auto firstBlank = request.find(' ');
        if (firstBlank != std::string::npos) {
            const auto secondBlank = request.find(' ', firstBlank + 1);
            target = request.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        }
        {
            std::lock_guard lock(_mutex);
            _targets.push_back(target);
        }
        const Reply reply = _handler(target);
        if (reply.Delay.count() > 0) {
            std::unique_lock lock(_mutex);
            if (_wake.wait_for(lock, reply.Delay, [this] { return _stopping; })) {
                ::close(connection);
                return;
            }
        }
        std::string answer = "HTTP/1.1 " + std::to_string(reply.Status) + " " + reply.Reason + "\r\n";
        if (reply.Status != 204 && reply.Status >= 200 && reply.StreamBytes == 0)
            answer += "Content-Length: " + std::to_string(reply.AnnouncedLength.value_or(reply.Body.size())) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        if (reply.Status != 204 && reply.StreamBytes == 0) answer += reply.Body;
        std::size_t sent = Send(connection, answer);
        // A stream goes on until its bytes are out or the client hangs up.
        for (std::size_t streamed = 0; streamed < reply.StreamBytes && !reply.Body.empty();) {
            const std::size_t count = Send(connection, std::string_view(reply.Body).substr(
                                                           0, std::min(reply.Body.size(), reply.StreamBytes - streamed)));
            sent += count;
            streamed += count;
            if (count == 0) break;
        }
        {
            std::lock_guard lock(_mutex);
            _sent.push_back(sent);
        }
        ::shutdown(connection, SHUT_WR);
        // Drain until the client closes, so it sees the whole answer.
        while (::recv(connection, block, sizeof block, 0) > 0) {
        }
        ::close(connection);
    }

    // All of bytes or as many as the client took before it hung up.
    static std::size_t Send(int connection, std::string_view bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) break;
            sent += static_cast<std::size_t>(count);
        }
        return sent;
    }

    Handler _handler;
    int _listener = -1;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::vector<std::string> _targets;
    std::vector<std::size_t> _sent;
    std::thread _acceptor;
    std::vector<std::thread> _workers;
};
