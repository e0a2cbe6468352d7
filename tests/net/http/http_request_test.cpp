// HTTP requests through the starters against servers in this process: what
// the server receives, what the request's context holds when its completion
// runs, the eight request threads with the requests that wait for them, and
// failures (no server, an untrusted certificate, no HTTP client).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/servers/local_http_server.h"
#include "tests/net/servers/local_tls_server.h"
#include "platform/http/curl/curl_http.h"
#include "platform/http/http_backend.h"
#include "platform/http/http_platform.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_headers.h"
#include "runner/net/http_request.h"
#include "runner/net/http_thread.h"

namespace {

// What a request's context held when its completion ran.
struct Completed {
    int32_t id = -1;
    int32_t httpStatus = 0;
    int32_t done = 0;
    int32_t contentLength = 0;
    int32_t bufferSize = 0;
    std::string body;
    std::string error;
    std::string xTest;  // the response header "X-Test"
};

// Main thread only.
std::vector<Completed> g_completed;

// Console lines, from any thread.
std::mutex g_linesLock;
std::vector<std::string> g_lines;

std::string MapText(int32_t map, const char* key) {
    CDS_Map* headers = DsMap_FromIndex(map);
    if (headers == nullptr) return "";
    RValue keyValue{};
    RValue_InitUndefined(&keyValue);
    Value_SetString(&keyValue, key);
    const DsMapPair* pair = headers->Find(&keyValue);
    RValue_Free(&keyValue);
    return pair != nullptr ? RValue_GetStringOrEmpty(&pair->value) : "";
}

int32_t RecordCompletion(HTTP_REQ_CONTEXT* context, void*, int32_t*) {
    auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(context);
    Completed record;
    record.id = request->id;
    record.httpStatus = request->httpStatus;
    record.done = request->done;
    record.contentLength = request->contentLength;
    record.bufferSize = request->bufferSize;
    record.body.assign(reinterpret_cast<const char*>(request->data), size_t(request->received.load()));
    record.error = request->errorText != nullptr ? request->errorText : "";
    record.xTest = MapText(request->headersMap, "X-Test");
    g_completed.push_back(record);
    return 0;
}

std::string Pattern(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = char(BodyByte(i));
    return body;
}

// The listed context of a request id, or null. Main thread.
HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
    HttpMutexGuard lock;
    for (HTTP_REQ_CONTEXT* context = HttpRequests_Head(); context != nullptr; context = context->next) {
        if (context->id == id) return context;
    }
    return nullptr;
}

class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_completed.clear();
        {
            std::lock_guard<std::mutex> lock(g_linesLock);
            g_lines.clear();
        }
        Core_SetPrintHooks(
            [](const char* text) {
                std::lock_guard<std::mutex> lock(g_linesLock);
                g_lines.emplace_back(text);
            },
            nullptr);
        PlatformHttp_Install(CurlHttp_CreateBackend());
        ASSERT_TRUE(server_.Listening());
    }

    void TearDown() override {
        server_.Release(1000);
        Async_Shutdown();
        HttpReq_SetErrorsLogged(false);
        PlatformHttp_Install(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
    }

    // Waits until the condition holds (true) or ten seconds of real time
    // pass (false); with dispatch, a dispatch pass runs before each look.
    static bool WaitFor(const std::function<bool()>& condition, bool dispatch = false) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (dispatch) Async_DispatchEvents();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static bool PumpUntil(const std::function<bool()>& condition) { return WaitFor(condition, true); }

    static const Completed* Result(int32_t id) {
        for (const Completed& record : g_completed) {
            if (record.id == id) return &record;
        }
        return nullptr;
    }

    // Dispatches until the request has completed; null when it never did.
    static const Completed* Finish(int32_t id) {
        if (!PumpUntil([id] { return Result(id) != nullptr; })) return nullptr;
        return Result(id);
    }

    int32_t Get(const std::string& url) {
        return LoadSave_HttpGet(url.c_str(), RecordCompletion, nullptr, nullptr, 60000);
    }

    LocalHttpServer server_;
};

TEST_F(HttpRequestTest, GetFillsStatusHeadersAndBodyAndSendsTheAgent) {
    const int32_t id = Get(server_.Url("/text"));
    ASSERT_GE(id, 0);
    const Completed* result = Finish(id);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->done, 1);
    EXPECT_EQ(result->httpStatus, 200);
    EXPECT_EQ(result->body, "hello");
    EXPECT_EQ(result->contentLength, 5);
    EXPECT_EQ(result->xTest, "yes");
    EXPECT_EQ(result->error, "");
    const std::vector<RecordedRequest> seen = server_.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/text");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Vandrel HTTP");
    EXPECT_EQ(HttpRequests_Count(), 0) << "delivered and deleted";
}

TEST_F(HttpRequestTest, BodiesWithAndWithoutAContentLengthGrowTheBuffer) {
    struct Case {
        const char* path;
        size_t size;
        int32_t contentLength;
        int32_t bufferSize;
    };
    const Case cases[] = {
        // Grown once, to the announced length plus one, before reading.
        {"/sized/500000", 500000, 500000, 500001},
        // Grown by halves as the chunks arrive: 131072, 196608, 294912,
        // 442368, 663552.
        {"/unsized/500000", 500000, -1, 663552},
        // Small bodies stay in the first buffer.
        {"/sized/10", 10, 10, kHttpBufferSize},
        {"/unsized/0", 0, -1, kHttpBufferSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Completed* result = Finish(Get(server_.Url(c.path)));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->done, 1);
        EXPECT_EQ(result->contentLength, c.contentLength);
        EXPECT_EQ(result->bufferSize, c.bufferSize);
        EXPECT_TRUE(result->body == Pattern(c.size)) << "body of " << result->body.size() << " bytes";
    }
}

TEST_F(HttpRequestTest, PostsAndFullRequestsSendTheirMethodHeadersAndBody) {
    const std::string url = server_.Url("/echo");
    const uint8_t bytes[] = {'a', 'b', 'c', 0, 'x'};
    struct Case {
        std::function<int32_t()> start;
        const char* method;
        const char* body;
        size_t bodyLength;
        const char* contentType;
        const char* extraHeader;  // "name: value" the server must see, or null
    };
    const Case cases[] = {
        {[&] { return LoadSave_HttpPostString(url.c_str(), "a=1&b=2", RecordCompletion, nullptr, nullptr, 60000); },
         "POST", "a=1&b=2", 7, "application/x-www-form-urlencoded", nullptr},
        // Bytes of a given length, a zero among them; no type made up.
        {[&] {
             return LoadSave_HttpRequest(url.c_str(), "PUT", "X-One: 1\r\nX-Two: 2\r\n", bytes, RecordCompletion,
                                         nullptr, nullptr, 60000, 4, false);
         },
         "PUT", "abc", 4, "", "X-Two: 2"},
        // A negative length sends the text up to its end.
        {[&] {
             return LoadSave_HttpRequest(url.c_str(), "POST", "Content-Type: text/plain",
                                         reinterpret_cast<const uint8_t*>("text body"), RecordCompletion, nullptr,
                                         nullptr, 60000, -1, false);
         },
         "POST", "text body", 9, "text/plain", nullptr},
        {[&] {
             return LoadSave_HttpRequest(url.c_str(), "DELETE", nullptr, nullptr, RecordCompletion, nullptr, nullptr,
                                         60000, 0, false);
         },
         "DELETE", "", 0, "", nullptr},
        // No body with a length: an empty body, never a read of nothing.
        {[&] {
             return LoadSave_HttpRequest(url.c_str(), "PATCH", nullptr, nullptr, RecordCompletion, nullptr, nullptr,
                                         60000, 100, false);
         },
         "PATCH", "", 0, "", nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.method);
        const Completed* result = Finish(c.start());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->done, 1);
        const std::string sent(c.body, c.bodyLength);
        EXPECT_EQ(result->body, std::string(c.method) + "\n" + sent);
        const std::vector<RecordedRequest> seen = server_.Requests();
        ASSERT_EQ(seen.size(), i + 1);
        EXPECT_EQ(seen[i].method, c.method);
        EXPECT_EQ(seen[i].body, sent);
        EXPECT_EQ(seen[i].Header("Content-Type"), c.contentType);
        EXPECT_FALSE(seen[i].HasHeader("Expect"));
        if (c.extraHeader != nullptr) {
            EXPECT_EQ(seen[i].Header("X-One"), "1");
            EXPECT_EQ(seen[i].Header("X-Two"), "2");
        }
    }
}

TEST_F(HttpRequestTest, RedirectsAreFollowedAndCredentialsInTheUrlReachTheServer) {
    const Completed* redirected = Finish(Get(server_.Url("/redirect")));
    ASSERT_NE(redirected, nullptr);
    EXPECT_EQ(redirected->done, 1);
    EXPECT_EQ(redirected->httpStatus, 200);
    EXPECT_EQ(redirected->body, "hello");
    EXPECT_EQ(redirected->xTest, "yes") << "the headers are the final response's";

    const std::string withUser = "http://user:p%40ss@127.0.0.1:" + std::to_string(server_.Port()) + "/echo";
    ASSERT_NE(Finish(Get(withUser)), nullptr);

    const std::vector<RecordedRequest> seen = server_.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/redirect");
    EXPECT_EQ(seen[1].path, "/text");
    EXPECT_EQ(seen[2].Header("Authorization"), "Basic dXNlcjpwQHNz") << "user:p@ss";
}

TEST_F(HttpRequestTest, CookiesAreSharedButANoCookiesRequestNeitherSendsNorStoresThem) {
    // A no-cookies request does not keep the cookie it is given...
    ASSERT_NE(Finish(LoadSave_HttpRequest(server_.Url("/cookie").c_str(), "GET", nullptr, nullptr, RecordCompletion,
                                          nullptr, nullptr, 60000, 0, true)),
              nullptr);
    ASSERT_NE(Finish(Get(server_.Url("/echo"))), nullptr);
    // ...an ordinary one does, and the next request sends it...
    ASSERT_NE(Finish(Get(server_.Url("/cookie"))), nullptr);
    ASSERT_NE(Finish(Get(server_.Url("/echo"))), nullptr);
    // ...but not a no-cookies one.
    ASSERT_NE(Finish(LoadSave_HttpRequest(server_.Url("/echo").c_str(), "GET", nullptr, nullptr, RecordCompletion,
                                          nullptr, nullptr, 60000, 0, true)),
              nullptr);
    const std::vector<RecordedRequest> seen = server_.Requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_FALSE(seen[1].HasHeader("Cookie"));
    EXPECT_EQ(seen[3].Header("Cookie"), "session=abc");
    EXPECT_FALSE(seen[4].HasHeader("Cookie"));
}

TEST_F(HttpRequestTest, FailuresEndTheRequestWithTheCallNameAndTheClientsMessage) {
    LocalTlsServer tls;
    ASSERT_TRUE(tls.Listening());
    HttpReq_SetErrorsLogged(true);
    struct Case {
        std::string url;
        const char* error;  // the whole text, or its start when it ends in "*"
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/", "HttpSendRequest: Couldn't connect to server\n"},
        // TLS to a port that is not 443, and a certificate nobody trusts.
        {"https://127.0.0.1:" + std::to_string(tls.Port()) + "/", "HttpSendRequest: SSL*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const int32_t id = Get(c.url);
        const Completed* result = Finish(id);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->done, 0);
        EXPECT_EQ(result->httpStatus, 0) << "no response came";
        const std::string expected = c.error;
        if (expected.back() == '*') {
            EXPECT_EQ(result->error.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << result->error;
        } else {
            EXPECT_EQ(result->error, expected);
        }
        std::lock_guard<std::mutex> lock(g_linesLock);
        ASSERT_FALSE(g_lines.empty());
        EXPECT_EQ(g_lines.back(), "HttpError:" + result->error + "\n");
    }
}

TEST_F(HttpRequestTest, WithTheNullClientEveryRequestFailsCleanly) {
    PlatformHttp_Install(nullptr);
    const Completed* result = Finish(Get(server_.Url("/text")));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->done, 0);
    EXPECT_EQ(result->error, "HttpSendRequest: no HTTP client in this build\n");
    EXPECT_TRUE(server_.Requests().empty());
}

// A client whose set-up fails.
class UnopenableBackend final : public HttpBackend {
public:
    int32_t Open(const char*) override { return 1; }
    int32_t CrackUrl(const char*, HttpUrlParts*, HttpUrlStep*) override { return 0; }
    HttpTransferResult Perform(const HttpTransferRequest&, HttpTransferSink&) override { return {1, HttpStage::Send}; }
    std::string ErrorText(int32_t) override { return "cannot start"; }
};

TEST_F(HttpRequestTest, AClientThatCannotBeSetUpStartsNothingAndIsTriedAgain) {
    PlatformHttp_Install(std::make_unique<UnopenableBackend>());
    const std::string url = server_.Url("/text");
    EXPECT_EQ(Get(url), -1);
    EXPECT_EQ(LoadSave_HttpPostString(url.c_str(), "a", RecordCompletion, nullptr, nullptr, 60000), -1);
    EXPECT_EQ(LoadSave_HttpRequest(url.c_str(), "PUT", nullptr, nullptr, RecordCompletion, nullptr, nullptr, 60000, 0,
                                   false),
              -1);
    EXPECT_EQ(HttpRequests_Count(), 0);
    EXPECT_EQ(HttpThread_Count(), 0);
    {
        std::lock_guard<std::mutex> lock(g_linesLock);
        EXPECT_EQ(g_lines, std::vector<std::string>(3, "InternetOpen: cannot start\n"));
    }
    PlatformHttp_Install(CurlHttp_CreateBackend());
    const Completed* result = Finish(Get(url));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->done, 1);
}

// Splits URLs as the real client does, then records what each transfer
// asks for and the request's status once it is opened, and fails it.
class ProbeBackend final : public HttpBackend {
public:
    struct Seen {
        bool secure;
        std::string method;
        int32_t openedStatus;
    };
    int32_t Open(const char* agent) override { return real_->Open(agent); }
    int32_t CrackUrl(const char* url, HttpUrlParts* parts, HttpUrlStep* failed) override {
        return real_->CrackUrl(url, parts, failed);
    }
    HttpTransferResult Perform(const HttpTransferRequest& request, HttpTransferSink& sink) override {
        sink.Opened();
        HttpMutexGuard lock;
        // The request under test is the only one listed.
        seen_ = {request.secure, request.method, HttpRequests_Head()->status};
        return {1, HttpStage::Send};
    }
    std::string ErrorText(int32_t) override { return "probed"; }
    const Seen& Last() const { return seen_; }

private:
    std::unique_ptr<HttpBackend> real_ = CurlHttp_CreateBackend();
    Seen seen_{};
};

TEST_F(HttpRequestTest, OpeningSetsTheStatusByMethodAndTlsByPortOrScheme) {
    auto probe = std::make_unique<ProbeBackend>();
    ProbeBackend* backend = probe.get();
    PlatformHttp_Install(std::move(probe));
    auto full = [](const char* url, const char* method) {
        return LoadSave_HttpRequest(url, method, nullptr, nullptr, RecordCompletion, nullptr, nullptr, 60000, 0,
                                    false);
    };
    struct Case {
        std::function<int32_t()> start;
        bool secure;
        const char* method;
        int32_t openedStatus;
    };
    const Case cases[] = {
        {[&] { return Get("http://host.invalid/"); }, false, "GET", HTTP_STATUS_OPENED},
        {[] { return LoadSave_HttpPostString("http://host.invalid/", "a", RecordCompletion, nullptr, nullptr, 1); },
         false, "POST", HTTP_STATUS_OPENED},
        {[&] { return full("http://host.invalid/", "GET"); }, false, "GET", HTTP_STATUS_OPENED},
        {[&] { return full("http://host.invalid/", "POST"); }, false, "POST", HTTP_STATUS_OPENED_POST},
        // Other methods stay "working" until the response's head arrives.
        {[&] { return full("http://host.invalid/", "PUT"); }, false, "PUT", HTTP_STATUS_WORKING},
        {[&] { return full("http://host.invalid/", "get"); }, false, "get", HTTP_STATUS_WORKING},
        // TLS for the HTTPS scheme on any port, and for port 443 whatever
        // the scheme.
        {[&] { return Get("https://host.invalid:8443/"); }, true, "GET", HTTP_STATUS_OPENED},
        {[&] { return Get("http://host.invalid:443/"); }, true, "GET", HTTP_STATUS_OPENED},
        {[&] { return Get("https://host.invalid/"); }, true, "GET", HTTP_STATUS_OPENED},
    };
    for (const Case& c : cases) {
        const Completed* result = Finish(c.start());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->error, "HttpSendRequest: probed\n");
        EXPECT_EQ(backend->Last().secure, c.secure) << c.method;
        EXPECT_EQ(backend->Last().method, c.method);
        EXPECT_EQ(backend->Last().openedStatus, c.openedStatus) << c.method;
    }
}

TEST_F(HttpRequestTest, NineRequestsRunEightThreadsAndTheNinthStartsWhenOneEnds) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Get(server_.Url("/hold")));
    EXPECT_EQ(HttpThread_Count(), kHttpMaxThreads);
    HTTP_REQ_CONTEXT* ninth = FindRequest(ids[8]);
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->status, HTTP_STATUS_WAITING_GET);

    ASSERT_TRUE(WaitFor([&] { return server_.Held() == 8; }));
    server_.Release(1);
    ASSERT_TRUE(WaitFor([] { return HttpThread_EndedCount() == 1; }));
    EXPECT_EQ(ninth->status, HTTP_STATUS_WAITING_GET) << "only the reaper starts it";
    Async_DispatchEvents();
    EXPECT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(HttpThread_Count(), kHttpMaxThreads);
    ninth = FindRequest(ids[8]);
    ASSERT_NE(ninth, nullptr);
    EXPECT_NE(ninth->status, HTTP_STATUS_WAITING_GET);

    server_.Release(8);
    ASSERT_TRUE(PumpUntil([] { return g_completed.size() == 9; }));
    for (const Completed& result : g_completed) {
        EXPECT_EQ(result.done, 1);
        EXPECT_EQ(result.body, "abcdefghij");
    }
    EXPECT_EQ(HttpThread_Count(), 0);
}

TEST_F(HttpRequestTest, TwoRequestsEndingInOnePassLeaveNoRequestWaiting) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(Get(server_.Url("/hold")));
    ASSERT_TRUE(WaitFor([&] { return server_.Held() == 8; }));
    server_.Release(2);
    ASSERT_TRUE(WaitFor([] { return HttpThread_EndedCount() == 2; }));
    Async_DispatchEvents();
    EXPECT_EQ(g_completed.size(), 2u);
    EXPECT_EQ(HttpThread_Count(), kHttpMaxThreads) << "both waiting requests took the freed threads";
    for (int32_t id : {ids[8], ids[9]}) {
        const HTTP_REQ_CONTEXT* context = FindRequest(id);
        ASSERT_NE(context, nullptr);
        EXPECT_NE(context->status, HTTP_STATUS_WAITING_GET) << "request " << id;
    }
    server_.Release(8);
    EXPECT_TRUE(PumpUntil([] { return g_completed.size() == 10; }));
}

TEST_F(HttpRequestTest, ShutdownStopsRunningTransfersAndFreesWaitingRequests) {
    for (int i = 0; i < 9; ++i) Get(server_.Url("/hold"));
    ASSERT_TRUE(WaitFor([&] { return server_.Held() == 8; }));
    Async_Shutdown();
    EXPECT_EQ(HttpThread_Count(), 0);
    EXPECT_EQ(HttpRequests_Count(), 0);
    EXPECT_TRUE(g_completed.empty()) << "no event after shutdown";
}

// A server that stops sending in the middle of a body: once nothing has
// arrived for the stall time-out, the request fails and its thread is freed.
TEST_F(HttpRequestTest, AStalledServerFailsTheRequestAndFreesItsThread) {
    HttpReq_SetStallTimeout(1);
    const int32_t id = Get(server_.Url("/hold"));
    const Completed* result = Finish(id);
    HttpReq_SetStallTimeout(60);
    ASSERT_NE(result, nullptr) << "the request is still held";
    EXPECT_EQ(result->done, 0);
    EXPECT_FALSE(result->error.empty());
    EXPECT_EQ(HttpThread_Count(), 0);
    EXPECT_EQ(server_.Held(), 1) << "the server never let it go";
}

TEST_F(HttpRequestTest, TheAnnouncedLengthSizesTheBufferWithinLimits) {
    struct Case {
        int64_t contentLength;
        bool accepted;
        int32_t bufferSize;
    };
    const Case cases[] = {
        {10, true, kHttpBufferSize},
        {500000, true, 500001},
        // The server's word alone makes no buffer past 64 MiB...
        {int64_t(100) << 20, true, 64 << 20},
        // ...and a length that cannot be held ends the read.
        {int64_t(3) << 30, false, kHttpBufferSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentLength);
        auto* context = new HTTP_REQ_CONTEXT_WIN32(nullptr, nullptr, nullptr, nullptr, 1000);
        HttpResponseHead head;
        head.statusCode = 200;
        head.rawHeaders = "HTTP/1.1 200 OK\r\nX-Test: yes\r\n";
        head.contentLength = c.contentLength;
        EXPECT_EQ(HttpReq_ReadResponse(context, head), c.accepted);
        EXPECT_EQ(context->bufferSize, c.bufferSize);
        EXPECT_EQ(context->status, HTTP_STATUS_RECEIVING);
        EXPECT_EQ(MapText(context->headersMap, "X-Test"), "yes");
        EXPECT_EQ(context->errorText != nullptr, !c.accepted);
        if (!c.accepted) {
            EXPECT_STREQ(context->errorText, "InternetReadFile: the response is too large\n");
        }
        HttpRequest_RemoveAndDelete(context);
    }
}

TEST_F(HttpRequestTest, HeaderLinesWithASeparatorFillTheHeadersMap) {
    auto* context = new HTTP_REQ_CONTEXT_WIN32(nullptr, nullptr, nullptr, nullptr, 1000);
    HttpReq_ParseResponseHeaders(context, "HTTP/1.1 200 OK\r\nA: 1\r\nB:tight\r\nC: x: y\nD: \r\n\r\nE: late");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"A", "1"}, {"B", ""}, {"C", "x: y"}, {"D", ""}, {"E", "late"}};
    for (const auto& c : cases) EXPECT_EQ(MapText(context->headersMap, c.key), c.value) << c.key;
    EXPECT_EQ(MapText(context->headersMap, "B:tight"), "") << "a line without \": \" adds nothing";

    // Once the map is gone the headers are reported, once; a map the game
    // made in the freed slot is not the request's and gets nothing.
    DestroyDsMap(context->headersMap, true);
    HttpReq_ParseResponseHeaders(context, "A: 1\r\nB: 2\r\n");
    const int32_t later = CreateDsMap(0);
    ASSERT_EQ(later, context->headersMap) << "the freed slot is taken again";
    HttpReq_ParseResponseHeaders(context, "A: 1\r\n");
    EXPECT_EQ(DsMap_FromIndex(later)->Size(), 0);
    {
        std::lock_guard<std::mutex> lock(g_linesLock);
        EXPECT_EQ(g_lines, std::vector<std::string>(2, "Unable to find ResponseHeaders map\n"));
    }
    HttpRequest_RemoveAndDelete(context);
    EXPECT_NE(DsMap_FromIndex(later), nullptr) << "the request's end leaves the game's map";
    DestroyDsMap(later, true);
}

TEST_F(HttpRequestTest, ADiscardedRequestCleansUpItsUserRecord) {
    static int32_t cleaned = 0;
    cleaned = 0;
    auto* context = new HTTP_REQ_CONTEXT_WIN32(
        "http://x/", RecordCompletion,
        [](HTTP_REQ_CONTEXT* c) {
            ++cleaned;
            delete static_cast<int32_t*>(c->user);
            c->user = nullptr;
        },
        new int32_t(5), 1000);
    ASSERT_EQ(HttpRequests_Count(), 1);
    HttpRequest_RemoveAndDelete(context);
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(HttpRequests_Count(), 0);
    Async_DispatchEvents();
    EXPECT_TRUE(g_completed.empty()) << "no event follows";
}

TEST_F(HttpRequestTest, UrlsSplitIntoTheirParts) {
    struct Case {
        const char* url;
        const char* host;
        uint16_t port;
        const char* path;
        const char* user;      // null: none
        const char* password;  // null: none
        int32_t scheme;
    };
    const Case cases[] = {
        {"http://example.com:8080/a/b?q=1&r=2", "example.com", 8080, "/a/b?q=1&r=2", nullptr, nullptr,
         HTTP_SCHEME_HTTP},
        {"https://me:se%3Acret@example.com/x", "example.com", 443, "/x", "me", "se:cret", HTTP_SCHEME_HTTPS},
        {"http://example.com", "example.com", 80, "/", nullptr, nullptr, HTTP_SCHEME_HTTP},
        {"http://[::1]:81/v6", "[::1]", 81, "/v6", nullptr, nullptr, HTTP_SCHEME_HTTP},
        {"http://example.com/a b", "example.com", 80, "/a%20b", nullptr, nullptr, HTTP_SCHEME_HTTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpUrlParts parts;
        HttpReq_CrackUrl(c.url, &parts);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.hasUser, c.user != nullptr);
        EXPECT_EQ(parts.user, c.user != nullptr ? c.user : "");
        EXPECT_EQ(parts.hasPassword, c.password != nullptr);
        EXPECT_EQ(parts.password, c.password != nullptr ? c.password : "");
        EXPECT_EQ(parts.scheme, c.scheme);
    }

    HttpUrlParts parts;
    parts.host = "left over";
    HttpReq_CrackUrl("::not a url::", &parts);
    EXPECT_EQ(parts.host, "");
    std::lock_guard<std::mutex> lock(g_linesLock);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].rfind("InternetCanonicalizeUrl: ", 0), 0u) << g_lines[0];
}

}  // namespace
