/*
 * Runs a small HTTP/1.1 server on a loopback port, with one thread that polls a wake pipe, the
 * listening socket and the open connections. Each connection carries one request: ReadFrom
 * collects the head, Respond has AnswerFor choose the answer, and WriteTo sends it at once, late,
 * in pieces or endlessly. Routes, matchers, the fallback and the request log are shared with the
 * calling threads under mutex_, while the connections are touched by the server thread alone. The
 * destructor wakes that thread and joins it before closing the descriptors it polls.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace sky::test {
namespace {

using Clock = std::chrono::steady_clock;

// A request head larger than this is refused.
constexpr size_t kMaxHead = 64 * 1024;

void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// Reads the flags first so that those already set are kept.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks only ends here, so the search from the back always finds something.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Parses a request head ("GET /x HTTP/1.1\r\nName: value\r\n..."); false when
// the request line is not one.
bool ParseHead(const std::string& head, HttpRequest* request) {
    // Respond cuts the head before the blank line, so the last header has no line end: find gives
    // npos, and substr then takes the rest.
    size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const size_t space1 = line.find(' ');
    const size_t space2 = line.rfind(' ');
    // A line with one space has both searches meet at the same place and is refused. In "GET /x
    // HTTP/1.1" they find 3 and 6, so the target is the 2 characters from 4.
    if (space1 == std::string::npos || space2 == space1) return false;
    request->method = line.substr(0, space1);
    request->target = line.substr(space1 + 1, space2 - space1 - 1);
    while (line_end != std::string::npos && line_end + 2 < head.size()) {
        const size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string field = head.substr(start, line_end - start);
        const size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        // Names are stored in lower case, so a lookup doesn't depend on how the client writes
        // them; a repeated header overwrites the earlier one.
        request->headers[Lower(Trim(field.substr(0, colon)))] = Trim(field.substr(colon + 1));
    }
    return true;
}

std::string Serialize(const HttpAnswer& answer, bool head_only) {
    std::string out =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    // An answer may declare a length other than that of its body. A HEAD request gets the length
    // as well, though the body is left out.
    out += "Content-Length: " + std::to_string(answer.content_length.value_or(answer.body.size())) +
           "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!head_only) out += answer.body;
    return out;
}

}  // namespace

// What the server thread knows of one client. While send_at is unset there is nothing to send,
// either because the head is incomplete or because the answer is to stall.
struct HttpServer::Connection {
    int fd = -1;
    std::string input;
    std::string output;
    size_t sent = 0;
    bool answered = false;                     // the answer is chosen
    bool stalled = false;                      // never answered
    std::optional<Clock::time_point> send_at;  // a delayed answer
    // A trickled answer is sent up to `allowed`, which grows by `piece` every `every`.
    size_t allowed = SIZE_MAX;
    size_t piece = 0;
    std::chrono::milliseconds every{0};
    std::string endless_body;                  // sent again and again after the answer
    bool repeating = false;                    // output is endless_body now
};

HttpServer::HttpServer() {
    fallback_ = HttpAnswer::Status(404, "<html><body>Not found</body></html>");
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
    if (listen(listen_fd_, 64) != 0) Fail("listen");
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Accept loops until no client is waiting; on a blocking socket its last call would hang the
    // thread.
    SetNonBlocking(listen_fd_);
    if (pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) Fail("pipe2");
    // Started last, because Run uses the sockets and the pipe at once.
    thread_ = std::thread(&HttpServer::Run, this);
}

HttpServer::~HttpServer() {
    const char stop = 1;
    (void)!write(wake_fds_[1], &stop, 1);
    // Must come before the closes, as Run may still be polling these descriptors.
    thread_.join();
    close(listen_fd_);
    close(wake_fds_[0]);
    close(wake_fds_[1]);
}

std::string HttpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string HttpServer::Url(const std::string& target) const { return "http://" + host() + target; }

void HttpServer::Route(const std::string& target, HttpAnswer answer) {
    RouteSequence(target, {std::move(answer)});
}

void HttpServer::RouteSequence(const std::string& target, std::vector<HttpAnswer> answers) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(answers);
    // Replacing a route starts its sequence again from the first answer.
    next_in_sequence_[target] = 0;
}

void HttpServer::RouteMatching(Matcher matcher) {
    std::lock_guard lock(mutex_);
    matchers_.push_back(std::move(matcher));
}

void HttpServer::SetFallback(HttpAnswer answer) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(answer);
}

void HttpServer::StallAll(bool stall) {
    // Takes effect on requests answered from now on; one already stalled stays so after the flag
    // is cleared.
    std::lock_guard lock(mutex_);
    stall_all_ = stall;
}

int HttpServer::Requests(const std::string& target) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(
        log_.begin(), log_.end(), [&](const HttpRequest& r) { return r.target == target; }));
}

int HttpServer::TotalRequests() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(log_.size());
}

std::vector<HttpRequest> HttpServer::RequestLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

bool HttpServer::WaitForRequests(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Counts from the server's start, not from this call, so it returns at once when enough
    // requests have already come.
    return arrived_.wait_for(lock, timeout, [&] { return static_cast<int>(log_.size()) >= count; });
}

HttpAnswer HttpServer::AnswerFor(const HttpRequest& request) {
    std::vector<Matcher> matchers;
    {
        std::lock_guard lock(mutex_);
        // Logged before anything is decided, so stalled requests count too, and a waiter may wake
        // before the client has its answer.
        log_.push_back(request);
        arrived_.notify_all();
        if (stall_all_) return HttpAnswer::Stall();
        const auto route = routes_.find(request.target);
        if (route != routes_.end() && !route->second.empty()) {
            size_t& next = next_in_sequence_[request.target];
            // The last answer repeats: with two answers, requests one, two and three get indexes
            // 0, 1 and 1.
            const HttpAnswer& answer = route->second[std::min(next, route->second.size() - 1)];
            ++next;
            return answer;
        }
        matchers = matchers_;
    }
    // Matchers may call back into the server, so they run without the lock.
    for (const Matcher& matcher : matchers) {
        if (auto answer = matcher(request)) return *answer;
    }
    std::lock_guard lock(mutex_);
    return fallback_;
}

void HttpServer::Accept() {
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        connections_.emplace_back().fd = fd;
    }
}

// Reads what arrived; false when the peer closed or the head is too large.
bool HttpServer::ReadFrom(Connection& c) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(c.fd, chunk, sizeof chunk);
        if (n == 0) return false;
        // Nothing more to read for now is no failure; the connection stays for the next poll.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // Later bytes are still read but dropped, so that poll doesn't report them again and again
        // and a close by the peer is noticed.
        if (!c.answered) c.input.append(chunk, static_cast<size_t>(n));
        if (c.input.size() > kMaxHead) return false;
    }
}

void HttpServer::Respond(Connection& c) {
    const size_t head_end = c.input.find("\r\n\r\n");
    // Called after each round, so it must do nothing until the blank line has come and nothing
    // once an answer is chosen.
    if (c.answered || head_end == std::string::npos) return;
    c.answered = true;
    HttpRequest request;
    HttpAnswer answer;
    if (ParseHead(c.input.substr(0, head_end), &request)) {
        answer = AnswerFor(request);
    } else {
        // A request that can't be parsed never reaches AnswerFor, so it is neither logged nor
        // counted.
        answer.status = 400;
    }
    if (answer.stall) {
        c.stalled = true;
        return;
    }
    if (answer.drop) {
        c.output.clear();
        // Empty output that is due now makes WriteTo report the connection finished, so it closes
        // without a byte sent.
        c.send_at = Clock::now();
        return;
    }
    const bool head_only = request.method == "HEAD";
    c.output = Serialize(answer, head_only);
    if (answer.endless && !head_only) c.endless_body = answer.body;
    c.send_at = Clock::now() + answer.delay;
    if (answer.piece > 0 && !head_only) {
        // The headers go out together with the first piece: with 100 bytes of headers, a body of
        // 1000 and pieces of 10, the first limit is 110 and the next 120.
        c.allowed = c.output.size() - answer.body.size() + answer.piece;
        c.piece = answer.piece;
        c.every = answer.every;
    }
}

// Sends what the socket takes; false when the connection is finished.
bool HttpServer::WriteTo(Connection& c) {
    const size_t end = std::min(c.output.size(), c.allowed);
    while (c.sent < end) {
        const ssize_t n = send(c.fd, c.output.data() + c.sent, end - c.sent, MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.sent += static_cast<size_t>(n);
    }
    if (c.sent < c.output.size()) {
        // The next piece of a trickled body, after its pause.
        c.allowed += c.piece;
        // A time in the future also keeps Run from asking for POLLOUT until the pause is over.
        c.send_at = Clock::now() + c.every;
        return true;
    }
    if (c.endless_body.empty()) return false;
    // Once more, after a look at the other connections.
    if (!c.repeating) {
        // From the second pass on only the body is sent, since the status line and headers may
        // appear once.
        c.output = c.endless_body;
        c.repeating = true;
    }
    // send_at stays in the past, so the next round goes on sending.
    c.sent = 0;
    return true;
}

void HttpServer::Run() {
    for (;;) {
        std::vector<pollfd> polls = {{wake_fds_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        int timeout_ms = -1;
        const auto now = Clock::now();
        for (const Connection& c : connections_) {
            short events = POLLIN;
            // Asked for only when an answer is due; an idle socket is nearly always writable, and
            // poll would return at once in a busy loop.
            if (c.send_at && *c.send_at <= now) events |= POLLOUT;
            if (c.send_at && *c.send_at > now) {
                // Rounded up, because 0.4 ms cut to 0 would make poll spin until the answer is
                // due.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*c.send_at - now);
                timeout_ms = timeout_ms < 0 ? static_cast<int>(wait.count())
                                            : std::min(timeout_ms, static_cast<int>(wait.count()));
            }
            polls.push_back({c.fd, events, 0});
        }
        if (poll(polls.data(), polls.size(), timeout_ms) < 0 && errno != EINTR) break;
        // A byte in the wake pipe ends the loop, and answers not yet sent are abandoned.
        if (polls[0].revents != 0) break;
        if (polls[1].revents & POLLIN) Accept();
        size_t index = 2;
        for (auto it = connections_.begin(); it != connections_.end(); ++index) {
            Connection& c = *it;
            bool keep = true;
            // Connections just accepted lie beyond the polled entries and count as having no
            // events. The index advances on erasure too, which keeps it in step with the order in
            // which polls was filled.
            const short revents = index < polls.size() ? polls[index].revents : 0;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = ReadFrom(c);
            if (keep) Respond(c);
            // Tried without looking for POLLOUT, so an immediate answer leaves in the round that
            // read its request; a full socket only gives EAGAIN.
            if (keep && c.send_at && *c.send_at <= Clock::now()) keep = WriteTo(c);
            if (keep) {
                ++it;
            } else {
                close(c.fd);
                it = connections_.erase(it);
            }
        }
    }
    for (const Connection& c : connections_) close(c.fd);
    connections_.clear();
}

}  // namespace sky::test
