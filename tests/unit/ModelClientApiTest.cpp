/*
 * Exercises the format service client without leaving the machine: request addresses and status
 * names are checked directly, everything else through real HTTP exchanges with a loopback server.
 * Such a test gives the server a handler that produces the reply, points a client at the server's
 * address, and sends the request through Fetch, which waits for the result. What comes back is
 * either bytes or an exception, and the tests tell failures apart by exception type as well as by
 * message. The server also records the request targets and the bytes it sent, so the tests can
 * check what went over the wire.
 */
#include "formats/ModelClientApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttpServer.h"
#include "formats/AsyncHelper.h"
#include "formats/Failures.h"

using namespace Rov::Uridodu;
using namespace std::chrono_literals;

namespace {

// The same text is written out in the expected request addresses below, so changing it here means
// changing those strings too. The failure tests also search messages for it, which works only
// while it is not a fragment of ordinary message wording.
constexpr const char* Key = "5ec7e7k3y0f7e57";

// The final true allows plain HTTP. The constructor throws for an http address without it, as the
// address test below shows. The timeout defaults to the server's own Patience so that a slow
// machine does not turn an unrelated test into a time-out; only the time-out test passes a shorter
// one.
ModelClientApi LoopbackClient(const LoopbackHttpServer& server,
                              std::chrono::milliseconds timeout = LoopbackHttpServer::Patience) {
    return ModelClientApi(Key, "aot", server.Address(), timeout, true);
}

// Built from the iterator range, not from a C string, so a zero byte in a body would not cut the
// comparison short.
std::string Text(const FormatBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Varies only the model, since the other four parts of the query are the same for each caller. An
// empty model leaves the model parameter out of the address altogether. Failures come out of
// RunSync as exceptions, so callers wrap this call in their try blocks.
FormatBytes Fetch(const ModelClientApi& client, const char* model = "") {
    return AsyncHelper::RunSync([&] { return client.GetFormat("X12", "ASC", "004010", "850", model); });
}

}  // namespace

TEST(ModelClientApiTest, RequestAddressJoinsTheQueryInOrder) {
    // The base address ends in a slash and the path is appended to it directly, giving the base,
    // then aot, then /v1/format. No request is sent here, so the host need not exist.
    const ModelClientApi client(Key, "aot", "https://svc.example.invalid/", 60s, false);
    struct Case {
        const char *agency, *version, *message, *model, *expected;
    } cases[] = {
        {"ASC", "004010", "850", "",
         "https://svc.example.invalid/aot/v1/format?format=X12&agency=ASC&version=004010&message=850"
         "&subscription-key=5ec7e7k3y0f7e57"},
        {"ASC", "004010", "850", "M1",
         "https://svc.example.invalid/aot/v1/format?format=X12&agency=ASC&version=004010&message=850"
         "&subscription-key=5ec7e7k3y0f7e57&model=M1"},
        // Query syntax inside a value stays inside it.
        {"ASC", "0040&x=1", "8 5#0", "a+b=c",
         "https://svc.example.invalid/aot/v1/format?format=X12&agency=ASC&version=0040%26x%3D1&message=8%205%230"
         "&subscription-key=5ec7e7k3y0f7e57&model=a%2Bb%3Dc"},
        // Absent values are sent empty; non-ASCII text as its UTF-8 bytes.
        {"", "", "\xC3\xA9-._~", "",
         "https://svc.example.invalid/aot/v1/format?format=X12&agency=&version=&message=%C3%A9-._~"
         "&subscription-key=5ec7e7k3y0f7e57"},
    };
    // The order of the parameters is part of the expectation: the key comes after the message, and
    // the model, when there is one, comes last.
    for (const Case& c : cases)
        EXPECT_EQ(client.RequestAddress("X12", c.agency, c.version, c.message, c.model), c.expected);
}

TEST(ModelClientApiTest, AddressMustBeHttpsUnlessPlainHttpIsAllowed) {
    EXPECT_THROW(ModelClientApi(Key, "aot", "http://127.0.0.1:1/", 1s, false), std::invalid_argument);
    // Allowing plain HTTP admits http in addition to https, not other schemes.
    EXPECT_THROW(ModelClientApi(Key, "aot", "ftp://127.0.0.1/", 1s, true), std::invalid_argument);
    // The address is https and still refused: it lacks the closing slash that the path is joined
    // to.
    EXPECT_THROW(ModelClientApi(Key, "aot", "https://svc.example.invalid", 1s, false), std::invalid_argument);
    // The scheme is compared without regard to case.
    EXPECT_NO_THROW(ModelClientApi(Key, "aot", "HTTPS://svc.example.invalid/", 1s, false));
    // The default address and limits must themselves pass the constructor's checks.
    EXPECT_NO_THROW(ModelClientApi(Key, "aot"));
}

TEST(ModelClientApiTest, StatusNames) {
    EXPECT_EQ(ModelClientApi::StatusName(400), "BadRequest");
    EXPECT_EQ(ModelClientApi::StatusName(401), "Unauthorized");
    EXPECT_EQ(ModelClientApi::StatusName(403), "Forbidden");
    EXPECT_EQ(ModelClientApi::StatusName(404), "NotFound");
    EXPECT_EQ(ModelClientApi::StatusName(500), "InternalServerError");
    EXPECT_EQ(ModelClientApi::StatusName(503), "ServiceUnavailable");
    // A status without a known name is given as its number in text.
    EXPECT_EQ(ModelClientApi::StatusName(499), "499");
}

TEST(ModelClientApiTest, SendsTheRequestToTheService) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Reply{200, "OK", "{}"}; });
    const ModelClientApi client = LoopbackClient(server);
    Fetch(client);
    Fetch(client, "M1");
    // The two fetches run one after the other, so the recorded targets have a fixed order: first
    // without a model, then with M1.
    const std::vector<std::string> expected = {
        "/aot/v1/format?format=X12&agency=ASC&version=004010&message=850&subscription-key=5ec7e7k3y0f7e57",
        "/aot/v1/format?format=X12&agency=ASC&version=004010&message=850&subscription-key=5ec7e7k3y0f7e57"
        "&model=M1",
    };
    EXPECT_EQ(server.Targets(), expected);
}

// Each answer of the service, taken through RunSync as the parser does: the
// failure must keep its type across the wait.
TEST(ModelClientApiTest, AnswersByStatus) {
    // Each value stands for one way out of Fetch: a normal return, FormatNotFoundError or
    // FormatServiceError. Each branch below compares the row's outcome with its own value, so a
    // failure of the wrong type is reported even if its message happens to match.
    enum class Outcome { Bytes, NotFound, ServiceFailure };
    struct Case {
        int status;
        const char* reason;
        const char* body;
        const char* model;
        Outcome outcome;
        const char* expected;  // body or failure message
        const char* line;      // printed on standard output
    } cases[] = {
        {200, "OK", "{\"FSet\":1}", "", Outcome::Bytes, "{\"FSet\":1}", ""},
        {204, "No Content", "", "", Outcome::Bytes, "", ""},
        {400, "Bad Request", "", "", Outcome::NotFound,
         "Format not found in Pellavine for format=X12 agency=ASC version=004010 message=850", "BadRequest\n"},
        {400, "Bad Request", "", "M1", Outcome::NotFound, "Format not found in Pellavine for model=M1 message=850.",
         "BadRequest\n"},
        {401, "Unauthorized", "", "", Outcome::ServiceFailure, "Invalid API key", "Unauthorized\n"},
        {404, "Not Found", "", "", Outcome::ServiceFailure, "Can't connect to Pellavine API. HTTP code 404",
         "NotFound\n"},
        {429, "Too Many Requests", "", "", Outcome::ServiceFailure, "Can't connect to Pellavine API. HTTP code 429",
         "TooManyRequests\n"},
        // A failing service is a service failure, not a missing format.
        {500, "Internal Server Error", "oops", "", Outcome::ServiceFailure,
         "Can't connect to Pellavine API. HTTP code 500", "InternalServerError\n"},
        {503, "Service Unavailable", "", "", Outcome::ServiceFailure, "Can't connect to Pellavine API. HTTP code 503",
         "ServiceUnavailable\n"},
        // A redirect is not followed and yields no bytes.
        {302, "Found", "", "", Outcome::Bytes, "", "Found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh server for each row, so no connection or recorded request carries over from the
        // row before.
        LoopbackHttpServer server([&](const std::string&) { return LoopbackHttpServer::Reply{c.status, c.reason, c.body}; });
        const ModelClientApi client = LoopbackClient(server);
        // Capturing starts before the request because the status line is printed while the answer
        // is handled. GoogleTest allows one capture of standard output at a time, so each row must
        // end its own before the next begins.
        testing::internal::CaptureStdout();
        try {
            const FormatBytes bytes = Fetch(client, c.model);
            EXPECT_EQ(c.outcome, Outcome::Bytes);
            EXPECT_EQ(Text(bytes), c.expected);
        } catch (const FormatNotFoundError& e) {
            EXPECT_EQ(c.outcome, Outcome::NotFound);
            EXPECT_STREQ(e.what(), c.expected);
        } catch (const FormatServiceError& e) {
            EXPECT_EQ(c.outcome, Outcome::ServiceFailure);
            EXPECT_STREQ(e.what(), c.expected);
        }
        // Checked after both a return and a failure: the 302 row yields empty bytes and still
        // prints a line, while the 200 and 204 rows print nothing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

// An answer's body is bounded like a map entry's file: a successful answer
// that would pass the bound fails with a general failure (recorded as 501)
// naming the bound, and reading stops there. A refusal's body is not read at
// all. The bound is made small here; the last row holds the real one.
TEST(ModelClientApiTest, BodiesPastTheBoundAreRefused) {
    enum class Outcome { Bytes, TooLarge, ServiceFailure };
    // The number 4096 also appears in the expected message below, so the two must change together.
    constexpr std::size_t Bound = 4096;
    constexpr std::size_t Endless = std::size_t{1} << 30;  // what the server would send if let
    // At 16384 bytes the block is four times the bound, so the 503 row passes the bound with its
    // plain body, without any streaming.
    const std::string block(16384, 'x');
    struct Case {
        const char* what;
        LoopbackHttpServer::Reply reply;
        std::size_t bound;
        Outcome outcome;
        std::string expected;  // the failure's message, or the body's size
    };
    // Fills in only what a row needs: by default nothing is streamed and no separate length is
    // announced.
    auto reply = [](int status, const char* reason, std::string body, std::size_t stream = 0,
                    std::optional<std::size_t> announced = std::nullopt) {
        LoopbackHttpServer::Reply r{status, reason, std::move(body)};
        r.StreamBytes = stream;
        r.AnnouncedLength = announced;
        return r;
    };
    const std::string tooLarge =
        "The format web service answered with more than 4096 bytes, the most a format set may hold.";
    // The first two rows fix the edge: 4096 bytes pass and 4097 fail. The last row sends a
    // two-byte body but announces 67108865 bytes, one past the real bound, so the refusal is
    // provoked without moving 64 MB.
    const std::vector<Case> cases = {
        {"a body of the bound's size", reply(200, "OK", std::string(Bound, 'a')), Bound, Outcome::Bytes, "4096"},
        {"an announced body a byte past the bound", reply(200, "OK", std::string(Bound + 1, 'a')), Bound,
         Outcome::TooLarge, tooLarge},
        {"a body without a length that does not end", reply(200, "OK", block, Endless), Bound, Outcome::TooLarge,
         tooLarge},
        {"a refusal whose body does not end", reply(404, "Not Found", block, Endless), Bound,
         Outcome::ServiceFailure, "Can't connect to Pellavine API. HTTP code 404"},
        {"a refusal announcing a body past the bound", reply(503, "Service Unavailable", block), Bound,
         Outcome::ServiceFailure, "Can't connect to Pellavine API. HTTP code 503"},
        {"the real bound, announced past", reply(200, "OK", "{}", 0, ModelClientApi::MaxFormatSetSize + 1),
         ModelClientApi::MaxFormatSetSize, Outcome::TooLarge,
         "The format web service answered with more than 67108864 bytes (64 MB), the most a format set may hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server([&](const std::string&) { return c.reply; });
        const ModelClientApi client(Key, "aot", server.Address(), LoopbackHttpServer::Patience, true, c.bound);
        testing::internal::CaptureStdout();
        try {
            const FormatBytes bytes = Fetch(client);
            EXPECT_EQ(c.outcome, Outcome::Bytes);
            EXPECT_EQ(std::to_string(bytes.size()), c.expected);
        } catch (const FormatServiceError& e) {
            EXPECT_EQ(c.outcome, Outcome::ServiceFailure);
            EXPECT_STREQ(e.what(), c.expected.c_str());
        } catch (const FormatNotFoundError& e) {
            ADD_FAILURE() << "not found: " << e.what();
        } catch (const TimeoutError& e) {
            ADD_FAILURE() << "timed out: " << e.what();
        } catch (const std::runtime_error& e) {
            // Reached only by a failure that is none of the three types caught above, which is
            // what a body past the bound must raise. This handler has to stay last, or it could
            // take failures meant for the more specific ones.
            EXPECT_EQ(c.outcome, Outcome::TooLarge);
            EXPECT_STREQ(e.what(), c.expected.c_str());
        }
        // The text is dropped, since this test is not about printed lines, but the call is needed
        // to end the capture before the next row starts one.
        testing::internal::GetCapturedStdout();
        // The client hung up long before an endless body was out.
        if (c.reply.StreamBytes > 0) {
            std::vector<std::size_t> sent;
            const auto giveUp = std::chrono::steady_clock::now() + LoopbackHttpServer::Patience;
            // The client can return before the server has noted how much it sent, so the count is
            // polled every 50 ms until it appears or Patience runs out.
            while ((sent = server.BytesSent()).empty() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(50ms);
            // Stops the test if no count arrived, because the next line reads the first element.
            ASSERT_EQ(sent.size(), 1u);
            // The limit is 64 MiB, a sixteenth of the 1 GiB on offer. It is far above the
            // 4096-byte bound because socket buffers can accept data the client never reads.
            EXPECT_LT(sent[0], Endless / 16);
        }
    }
}

TEST(ModelClientApiTest, RefusedConnectionIsAServiceFailureThatHidesTheAddress) {
    const std::string address = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/";
    const ModelClientApi client(Key, "aot", address, LoopbackHttpServer::Patience, true);
    try {
        Fetch(client);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const FormatServiceError& e) {
        const std::string message = e.what();
        // An empty message would pass both searches below without proving anything.
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find(Key), std::string::npos);
        EXPECT_EQ(message.find("127.0.0.1"), std::string::npos);
    }
}

TEST(ModelClientApiTest, HttpsAddressRefusesAPlainHttpServer) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Reply{200, "OK", "{}"}; });
    // Uses the plain server's port under an https address, so the connection opens but the TLS
    // handshake cannot complete.
    const ModelClientApi client(Key, "aot", "https://127.0.0.1:" + std::to_string(server.Port()) + "/",
                                LoopbackHttpServer::Patience, false);
    try {
        Fetch(client);
        FAIL() << "a TLS handshake with a plain HTTP server succeeded";
    } catch (const FormatServiceError& e) {
        EXPECT_EQ(std::string(e.what()).find(Key), std::string::npos);
    }
}

TEST(ModelClientApiTest, SlowAnswerTimesOutWithAGeneralFailure) {
    // The answer would come long after the client's limit, however slow the
    // machine; the server lets go of it when the test ends.
    LoopbackHttpServer server([](const std::string&) {
        // The reply is held back for the whole of Patience, while the client created below waits
        // only one second.
        return LoopbackHttpServer::Reply{200, "OK", "{}", LoopbackHttpServer::Patience};
    });
    const ModelClientApi client = LoopbackClient(server, 1s);
    try {
        Fetch(client);
        FAIL() << "no time-out";
    } catch (const FormatServiceError&) {
        // A time-out has its own type, so callers can tell a slow service from one that answered
        // with a failure.
        FAIL() << "a time-out must not be a service failure";
    } catch (const TimeoutError& e) {
        EXPECT_EQ(std::string(e.what()).find(Key), std::string::npos);
    }
}

TEST(ModelClientApiTest, ConcurrentRequestsShareOneClient) {
    // The body names the message asked for, so crossed answers show.
    LoopbackHttpServer server([](const std::string& target) {
        // For a target holding &message=102&subscription-key=..., the value starts 9 characters
        // after the match, the length of the marker. Searching from at + 1 skips the marker's own
        // ampersand and finds the one that ends the value; the key parameter after the message
        // guarantees there is one.
        const auto at = target.find("&message=");
        const auto end = target.find('&', at + 1);
        return LoopbackHttpServer::Reply{200, "OK", target.substr(at + 9, end - at - 9), 20ms};
    });
    const ModelClientApi client = LoopbackClient(server);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The client
        // and the counter are shared by reference, which holds because the threads are joined
        // before either goes out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                // Gives each request its own message: thread 0 asks for 0 to 3, thread 7 for 700
                // to 703. An answer delivered to the wrong request therefore cannot match by
                // chance.
                const std::string message = std::to_string(t * 100 + i);
                const FormatBytes bytes = AsyncHelper::RunSync(
                    [&] { return client.GetFormat("X12", "ASC", "004010", message, ""); });
                if (Text(bytes) != message) ++wrong;
            }
        });
    }
    // Replacing the shared client meanwhile leaves requests under way alone.
    for (int i = 0; i < 4; ++i) {
        // Four replacements 10 ms apart fall among replies that are each delayed by 20 ms, so some
        // are likely to happen while requests are waiting.
        std::this_thread::sleep_for(10ms);
        ModelClientApi::Init();
    }
    // Joining comes before the checks, so the counter and the list of targets are final when read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Eight threads with four requests each make 32, so none was lost or sent twice.
    EXPECT_EQ(server.Targets().size(), 32u);
}
