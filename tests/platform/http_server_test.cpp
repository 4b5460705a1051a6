// The test HTTP server itself, fetched with plain libcurl: routes, answer
// sequences, matchers, counts, and the ways it can misbehave on purpose.
#include "tests/support/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace sky::test {
namespace {

using namespace std::chrono_literals;

// Outcome of one fetch. The status stays 0 when no response line arrived, and retry_after stays
// empty when the header was absent.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string retry_after;
};

// libcurl may deliver a body in several pieces, so each is appended by length, which also keeps
// NUL bytes. Returning anything but the full size would make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl calls this once per header line. The name and colon take 12 characters and the blank one
// more, so the value starts at 13: in "Retry-After: 2\r\n" the \r is at 14, which leaves one
// character, "2".
size_t Header(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    if (line.rfind("Retry-After:", 0) == 0) {
        *static_cast<std::string*>(user) = line.substr(13, line.find('\r') - 13);
    }
    return size * count;
}

// Every call has its own handle and result, so several threads can fetch at once. The timeout
// covers the whole transfer, and its default keeps a server that never answers from hanging the
// test.
Fetched Fetch(const std::string& url, long timeout_ms = 20000) {
    Fetched f;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.retry_after);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for timeouts, which do not mix with the threads that call
    // Fetch below.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    f.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(curl);
    return f;
}

TEST(HttpServer, RoutesSequencesMatchersAndFallback) {
    HttpServer server;
    // The explicit length of 3 keeps the NUL and the b after it; a plain literal would end at the
    // a.
    server.Route("/tile?x=1&y=2", HttpAnswer::Ok(std::string("a\0b", 3)));
    server.RouteSequence("/fw.bin", {HttpAnswer::Status(503).With("Retry-After", "2"),
                                     HttpAnswer::Status(429), HttpAnswer::Ok("image")});
    // A matcher returns nullopt to decline a request, and a target that nothing accepts gets the
    // 404 checked below.
    server.RouteMatching([](const HttpRequest& r) -> std::optional<HttpAnswer> {
        if (r.target.rfind("/kh/", 0) != 0) return std::nullopt;
        return HttpAnswer::Ok("tile " + r.target.substr(4));
    });

    const Fetched tile = Fetch(server.Url("/tile?x=1&y=2"));
    EXPECT_EQ(tile.status, 200);
    EXPECT_EQ(tile.body, std::string("a\0b", 3));

    struct Step {
        long status;
        std::string retry_after, body;
    };
    // Three answers but four fetches: the last answer of a sequence repeats once the others are
    // used up.
    for (const Step& step :
         {Step{503, "2", ""}, Step{429, "", ""}, Step{200, "", "image"}, Step{200, "", "image"}}) {
        const Fetched f = Fetch(server.Url("/fw.bin"));
        EXPECT_EQ(f.status, step.status);
        EXPECT_EQ(f.retry_after, step.retry_after);
        EXPECT_EQ(f.body, step.body);
    }

    EXPECT_EQ(Fetch(server.Url("/kh/v=1&x=5")).body, "tile v=1&x=5");
    const Fetched missing = Fetch(server.Url("/nothing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.body.empty());
    // The query is part of the route.
    EXPECT_EQ(Fetch(server.Url("/tile?x=1")).status, 404);

    EXPECT_EQ(server.Requests("/fw.bin"), 4);
    EXPECT_EQ(server.Requests("/tile?x=1&y=2"), 1);
    // 1 tile, 4 firmware, 1 matched and 2 unanswered targets: requests that end in 404 count too.
    EXPECT_EQ(server.TotalRequests(), 8);
    EXPECT_EQ(server.RequestLog().front().method, "GET");
    EXPECT_EQ(server.host(), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(HttpServer, StalledDroppedAndShortAnswersFailTheClient) {
    HttpServer server;
    HttpAnswer short_body = HttpAnswer::Ok("12345");
    // Promises 50 bytes but sends 5, so the client sees the connection end early and reports a
    // partial file.
    short_body.content_length = 50;
    server.Route("/stall", HttpAnswer::Stall());
    server.Route("/drop", HttpAnswer::Drop());
    server.Route("/short", short_body);

    EXPECT_EQ(Fetch(server.Url("/stall"), 300).code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Fetch(server.Url("/drop")).code, CURLE_GOT_NOTHING);
    EXPECT_EQ(Fetch(server.Url("/short")).code, CURLE_PARTIAL_FILE);

    // Everything stalls until told otherwise.
    server.StallAll(true);
    // StallAll overrides the routes, so even a target with an answer of its own times out.
    EXPECT_EQ(Fetch(server.Url("/short"), 300).code, CURLE_OPERATION_TIMEDOUT);
    server.StallAll(false);
    server.Route("/short", HttpAnswer::Ok("fine"));
    EXPECT_EQ(Fetch(server.Url("/short")).body, "fine");
}

TEST(HttpServer, TrickledBodyArrivesWholeButNotAtOnce) {
    HttpServer server;
    std::string body;
    // Multiplying by 7 runs through all 256 byte values, so NUL and line ends must survive the
    // trickling as well.
    for (int i = 0; i < 1000; ++i) body += static_cast<char>(i * 7);
    server.Route("/slow.bin", HttpAnswer::Ok(body).Trickle(100, 60ms));
    EXPECT_EQ(Fetch(server.Url("/slow.bin")).body, body);
    // Ten pieces with a pause before each but the first take at least 540 ms.
    EXPECT_EQ(Fetch(server.Url("/slow.bin"), 300).code, CURLE_OPERATION_TIMEDOUT);
}

TEST(HttpServer, ServesOthersWhileOneAnswerIsDelayedOrStalled) {
    // Declared before the futures, whose destructors wait for their threads, so the server
    // outlives every fetch that refers to it.
    HttpServer server;
    server.Route("/slow", HttpAnswer::Ok("slow").After(400ms));
    server.Route("/stall", HttpAnswer::Stall());
    server.Route("/fast", HttpAnswer::Ok("fast"));
    auto stalled =
        std::async(std::launch::async, [&] { return Fetch(server.Url("/stall"), 1000); });
    auto slow = std::async(std::launch::async, [&] { return Fetch(server.Url("/slow")); });
    // Without this wait the fast fetches could finish before the slow and stalled requests had
    // reached the server, and the test would prove nothing.
    ASSERT_TRUE(server.WaitForRequests(2, 20s));
    // Four at once, as the offline downloader runs them.
    std::vector<std::future<Fetched>> fast;
    for (int i = 0; i < 4; ++i) {
        fast.push_back(std::async(std::launch::async, [&] { return Fetch(server.Url("/fast")); }));
    }
    for (auto& f : fast) EXPECT_EQ(f.get().body, "fast");
    EXPECT_EQ(slow.get().body, "slow");
    EXPECT_EQ(stalled.get().code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(server.Requests("/fast"), 4);
}

}  // namespace
}  // namespace sky::test
