#pragma once
// A small HTTP/1.1 server of our own for tests: it listens on 127.0.0.1 on an
// ephemeral port and serves canned answers from its own thread, one answer
// per connection ("Connection: close"), many connections at once.
//
//   HttpServer server;
//   server.Route("/kh/v=123&x=5", HttpAnswer::Ok(jpeg));
//   server.RouteSequence("/fw.bin", {HttpAnswer::Status(503).With("Retry-After", "1"),
//                                    HttpAnswer::Ok(image)});
//   server.Route("/big.bin", HttpAnswer::Ok(image).Trickle(1024, 100ms));
//   server.RouteMatching([](const HttpRequest& r) -> std::optional<HttpAnswer> { ... });
//   server.Route("/big", HttpAnswer::Endless());
//   ... fetch server.Url("/kh/v=123&x=5") ...
//   EXPECT_EQ(server.Requests("/kh/v=123&x=5"), 1);
//
// A request nobody routes gets the fallback answer (404 with a short page).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sky::test {

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Retry-After", "2"}
    std::string body;                                          // any bytes
    // Accept the request and never answer (until the server stops).
    bool stall = false;
    // Close the connection without a word.
    bool drop = false;
    // Wait this long before answering (the server keeps serving others).
    std::chrono::milliseconds delay{0};
    // Announce this many body bytes instead of body.size(), e.g. more than
    // are sent, for a transfer cut short.
    std::optional<size_t> content_length;
    // A slow but steady server: the body goes out `piece` bytes at a time, one
    // piece per `every`; 0 sends it at once.
    size_t piece = 0;
    std::chrono::milliseconds every{0};
    // Send the body over and over until the client gives up.
    bool endless = false;

    static HttpAnswer Ok(std::string body) { return Status(200, std::move(body)); }
    static HttpAnswer Ok(const std::vector<uint8_t>& bytes) {
        return Ok(std::string(bytes.begin(), bytes.end()));
    }
    static HttpAnswer Status(int status, std::string body = {}) {
        HttpAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        return answer;
    }
    static HttpAnswer Stall() {
        HttpAnswer answer;
        answer.stall = true;
        return answer;
    }
    // 200 with a body that never ends.
    static HttpAnswer Endless() {
        HttpAnswer answer = Ok(std::string(64 * 1024, 'x'));
        answer.endless = true;
        answer.content_length = size_t{1} << 40;
        return answer;
    }
    static HttpAnswer Drop() {
        HttpAnswer answer;
        answer.drop = true;
        return answer;
    }
    HttpAnswer With(std::string name, std::string value) && {
        headers.emplace_back(std::move(name), std::move(value));
        return std::move(*this);
    }
    HttpAnswer After(std::chrono::milliseconds wait) && {
        delay = wait;
        return std::move(*this);
    }
    HttpAnswer Trickle(size_t bytes, std::chrono::milliseconds interval) && {
        piece = bytes;
        every = interval;
        return std::move(*this);
    }
};

struct HttpRequest {
    std::string method;
    std::string target;                          // path with query, as sent
    std::map<std::string, std::string> headers;  // names in lower case
};

class HttpServer {
public:
    using Matcher = std::function<std::optional<HttpAnswer>(const HttpRequest&)>;

    // Listens on 127.0.0.1, port chosen by the system; aborts the test
    // program if no socket can be had.
    HttpServer();
    // Stops the thread and closes every connection (stalled ones included).
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", for host settings.
    std::string host() const;
    // "http://127.0.0.1:<port>" + target.
    std::string Url(const std::string& target) const;

    // The answer for one exact target (path with query); replaces earlier ones.
    void Route(const std::string& target, HttpAnswer answer);
    // One answer per request in order; the last one repeats.
    void RouteSequence(const std::string& target, std::vector<HttpAnswer> answers);
    // Asked, in the order added, for targets without an exact route; runs on
    // the server thread.
    void RouteMatching(Matcher matcher);
    // The answer when nothing matches.
    void SetFallback(HttpAnswer answer);
    // Every later request stalls (true) or is answered again (false).
    void StallAll(bool stall);

    // Requests received for one exact target.
    int Requests(const std::string& target) const;
    int TotalRequests() const;
    // Every request received so far, in order.
    std::vector<HttpRequest> RequestLog() const;
    // Waits until at least count requests arrived; false after the timeout.
    bool WaitForRequests(int count, std::chrono::milliseconds timeout);

private:
    struct Connection;
    void Run();
    HttpAnswer AnswerFor(const HttpRequest& request);
    void Accept();
    bool ReadFrom(Connection& c);
    void Respond(Connection& c);
    bool WriteTo(Connection& c);

    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::list<Connection> connections_;  // server thread only

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, std::vector<HttpAnswer>> routes_;
    std::map<std::string, size_t> next_in_sequence_;
    std::vector<Matcher> matchers_;
    HttpAnswer fallback_;
    bool stall_all_ = false;
    std::vector<HttpRequest> log_;
};

}  // namespace sky::test
