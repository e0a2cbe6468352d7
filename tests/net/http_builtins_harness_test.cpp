// The http_* built-ins in the real runner, no service replaced, against the
// loopback HTTP server: the object's HTTP event (Other 62), written with the
// authoring layer, records every map it is handed with the response headers
// it names. Files land in the save area under the test's own home folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/file_support.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/builtins_http.h"
#include "runner/net/http_headers.h"
#include "runner/net/http_request.h"
#include "runner/net/http_results.h"
#include "runner/vm/authoring.h"
#include "runner/vm/script_object.h"
#include "tests/net/servers/local_http_server.h"
#include "tests/net/sockets/socket_test_support.h"
#include "tests/net/sockets/test_buffers.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace http_builtins_harness_tests {

// The one list of the game's code entries, expanded for their declarations, for the names in
// kHttpManifest and for the table g_httpTable. Start refers to the entries by position (0 for the
// create event, 1 for Other 62), so a new entry goes at the end or those numbers change with it.
#define HTTP_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_http_Create_0)   \
    X(Event, vnl_Object_obj_http_Other_62)

VNL_MANIFEST_DECLARE(HTTP_MANIFEST)
VNL_MANIFEST_NAMES(kHttpManifest, HTTP_MANIFEST);

// These give the event code below its vnl_fn_http_get and vnl_var_request.
VNL_FUNC(http_get);
VNL_VAR(request);

using Pairs = std::map<std::string, std::string>;

// One HTTP event: its map's pairs as text and those of the response headers
// map it names (both are gone once the event has run).
struct HttpEvent {
    // Numbers are held as Text writes them, so a status of 200 is compared as "200".
    Pairs keys;
    // Stays empty when the event's map has no "response_headers" key.
    Pairs headers;
};

// Grows for the whole test and is emptied only in SetUp, so WaitFor can find a completion that an
// earlier wait has already returned.
std::vector<HttpEvent> g_events;
// The URL the object's create event asks for; "" asks for nothing.
std::string g_createUrl;

// A string is given as it is and a real with 17 significant digits, enough to tell any two doubles
// apart, while a whole number has no point: 200.0 gives "200". Any other kind gives "<kind N>", so
// a value of an unexpected kind shows up in a failed comparison instead of passing as a number.
std::string Text(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) return RValue_GetStringOrEmpty(value);
    if (RValue_Kind(value) != VALUE_REAL) return "<kind " + std::to_string(RValue_Kind(value)) + ">";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value->real);
    return text;
}

// Copies the map while holding the ds lock, for both the lookup and the walk. An index that names
// no map gives no pairs. Keys go through Text too, so a real key 7 comes out as "7".
Pairs MapPairs(int32_t index) {
    Pairs pairs;
    DsMutexGuard lock;
    if (const CDS_Map* map = DsMap_FromIndex(index)) {
        map->ForEach([&](const DsMapPair& pair) { pairs[Text(&pair.key)] = Text(&pair.value); });
    }
    return pairs;
}

// request = http_get(url);
void vnl_Object_obj_http_Create_0(CInstance* self, CInstance* other) {
    // Runs while the game starts, so a test that wants this request sets g_createUrl before it
    // calls Start. With the URL empty the event returns before it sets the variable, and the tests
    // that count requests begin from zero.
    vnl::Frame f("vnl_Object_obj_http_Create_0", self, other);
    if (g_createUrl.empty()) return;
    vnl::Set(f, vnl_var_request, vnl::Call(f, vnl_fn_http_get, g_createUrl));
}

void vnl_Object_obj_http_Other_62(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_http_Other_62", self, other);
    RValue load = AsyncLoad();
    HttpEvent event;
    // The pairs must be copied here, during the event, because the map is gone afterwards.
    event.keys = MapPairs(int32_t(NumberOrRefIndex(&load)));
    RValue_Free(&load);
    // The headers map is named by its index, which Text has turned into digits; stoi turns it back
    // and would throw on a "<kind N>" text.
    if (event.keys.count("response_headers") != 0) event.headers = MapPairs(std::stoi(event.keys["response_headers"]));
    g_events.push_back(event);
}

VNL_MANIFEST_TABLE(g_httpTable, HTTP_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_httpTable, int32_t(std::size(g_httpTable)));
}

// The buffer that DeleteTheBufferAndNameTheValue deletes.
int32_t g_doomedBuffer = -1;

// toString of a header value: deletes the request's body buffer, then gives
// the value's text.
void DeleteTheBufferAndNameTheValue(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Goes through the registered buffer_delete, as a game's own call would, with a reference made
    // from the bare index.
    std::vector<RValue> args(1);
    Buffer_SetResultReference(args[0], g_doomedBuffer);
    RValue deleted = CallRegistered("buffer_delete", args);
    RValue_Free(&deleted);
    RValue_Free(&args[0]);
    Value_SetString(&result, "made");
}

RValue R(double x) { return RealArgument(x); }
RValue T(const std::string& text) { return TextArgument(text.c_str()); }
// The copy is set to undefined first so that the assignment starts from a valid value. Tests hand
// copies to the calls and keep their own value, which they free themselves at the end.
RValue Copy(const RValue& value) {
    RValue copy{};
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, &value);
    return copy;
}
double Call(const char* name, std::vector<RValue> args) { return CallNumber(name, std::move(args)); }

// A file that can't be opened gives "<missing>", which keeps it apart from an empty file.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each test's folder: the game in "game/", its save area "data/HttpGame/".
class HttpBuiltinsHarness : public testing::Test {
protected:
    // A failed ASSERT here skips the test's body but not TearDown, which therefore has to cope
    // with a fixture that is only partly set up.
    void SetUp() override {
        ASSERT_TRUE(server_.Listening());
        char pattern[] = "/tmp/vandrel_http_builtins_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Kept as soon as the folder exists, so TearDown removes it even when one of the steps
        // below fails.
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/tmp").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/game").c_str(), 0700), 0);
        // Only the path is worked out here; Start creates the folder once the runner is up.
        saveArea_ = root_ + "/data/HttpGame/";
        // The home environment is switched before any test starts the runner, so that the save
        // area falls under root_.
        environment_.emplace(root_);
        g_events.clear();
    }
    // Puts the process-wide settings back for the next test, then takes things down in order:
    // buffers, runner, home environment, and last the folder they used.
    void TearDown() override {
        g_createUrl.clear();
        g_CommandLineOptions.wallpaper = false;
        // The timeout outlives a test. The timeout test ends on its NaN case, which leaves 1 ms,
        // and without this line the tests after it would have to connect within that.
        HttpReq_SetConnectTimeout(60000);
        buffers_.FreeAll();
        // run_ is empty when SetUp failed or the test never called Start.
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
        environment_.reset();
        // root_ is empty when no folder was made, and then there is nothing to delete.
        if (!root_.empty()) Directory_DeleteRecursive(root_.c_str());
    }
    // Builds a game with the single object obj_http, writes it as data.win and starts the runner
    // on it. The create event has run by the time this returns.
    void Start() {
        databuild::ObjectDescription object;
        object.name = "obj_http";
        // Each entry is event type, event number and position in HTTP_MANIFEST: create is 0, 0 at
        // position 0, and Other 62 is 7, 62 at position 1.
        object.events = {{0, 0, 0}, {7, 62, 1}};
        databuild::Description game = ManifestGameRun::Game(object, kHttpManifest, std::size(kHttpManifest));
        // This name is the last part of saveArea_, so the two must stay the same.
        game.header->folderName = std::string("HttpGame");
        const std::vector<uint8_t> bytes = databuild::Build(game);
        WriteFile(root_ + "/game/data.win", std::string(bytes.begin(), bytes.end()));
        run_.emplace(DescriptorInit);
        HarnessOptions options;
        options.gameDataPath = root_ + "/game/data.win";
        ASSERT_TRUE(run_->harness.Start(options));
        ASSERT_TRUE(Directory_CreateRecursive(saveArea_.c_str()));
    }

    // Steps frames, with a little real time for the request threads, until
    // the request's completion (not a progress report) has come; ten seconds
    // at most.
    HttpEvent WaitFor(double id) {
        // The id goes through Text just as the event's own did, so that both sides are written
        // alike.
        RValue number{};
        RValue_InitReal(&number, id);
        const std::string wanted = Text(&number);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // Events are delivered by stepping frames on this thread; sleeping alone would never
            // bring one.
            run_->harness.StepFrames(1);
            for (const HttpEvent& event : g_events) {
                const auto status = event.keys.find("status");
                // The whole list is searched each time, since requests may finish in any order.
                // Status "1" marks a progress report and is passed over, as is a map without a
                // status.
                if (event.keys.at("id") == wanted && status != event.keys.end() && status->second != "1") return event;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The empty event returned after this has no keys, so a caller's at() throws instead of
        // comparing against nothing.
        ADD_FAILURE() << "no event for request " << id;
        return {};
    }
    // A few frames for anything a refused call might have started.
    size_t RequestsAfterAFewFrames() {
        // Five frames with 2 ms after each, so a request started by mistake has a chance to reach
        // the server before the count is read.
        for (int i = 0; i < 5; ++i) {
            run_->harness.StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return server_.Requests().size();
    }
    // A ds_map of the game holding the pairs (text values), as a reference.
    RValue HeaderMap(const std::vector<std::pair<std::string, std::string>>& pairs) {
        // The caller owns the returned reference. The pairs are added in the order given, but the
        // map may iterate in another.
        RValue map = CallReleasing("ds_map_create", {});
        for (const auto& [key, value] : pairs) RealResult(CallReleasing("ds_map_add", {Copy(map), T(key), T(value)}));
        return map;
    }
    // An empty grow buffer of the table, as a reference.
    static RValue EmptyBuffer(int32_t* index) {
        *index = Buffer_Create(1, buffer_grow, 1);
        // The caller gets the index as well as the reference, so it can look the buffer up
        // directly after the game has deleted it.
        RValue value{};
        Buffer_SetResultReference(value, *index);
        return value;
    }

    // Declared first and so destroyed last: the server is still there while the runner stops. Each
    // test has its own fixture object and so begins with no recorded requests.
    LocalHttpServer server_;
    std::string root_;
    std::string saveArea_;
    std::optional<HomeEnvironment> environment_;
    std::optional<ManifestGameRun> run_;
    socket_tests::TestBuffers buffers_;
};

TEST_F(HttpBuiltinsHarness, AGamesHttpGetDeliversItsEventWithTheBodyToTheObject) {
    // Must come before Start, whose create event reads it.
    g_createUrl = server_.Url("/text");
    Start();
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    // The id that http_get returned, as the create event stored it in the instance.
    RValue request = InstanceVariable(instance, "request");
    ASSERT_EQ(RValue_Kind(&request), VALUE_REAL);
    const double id = request.real;
    RValue_Free(&request);
    ASSERT_GE(id, 0);

    const HttpEvent event = WaitFor(id);
    EXPECT_EQ(event.keys.at("result"), "hello");
    EXPECT_EQ(event.keys.at("status"), "0");
    EXPECT_EQ(event.keys.at("http_status"), "200");
    EXPECT_EQ(event.keys.at("url"), g_createUrl);
    EXPECT_EQ(event.headers.at("X-Test"), "yes");
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].method, "GET");
}

TEST_F(HttpBuiltinsHarness, OnlyHttpAndHttpsUrlsStartARequestAndIdsFollowTheCounter) {
    Start();
    const std::string port = std::to_string(server_.Port());
    for (const std::string& url : {"ftp://127.0.0.1:" + port + "/text", "HTTP://127.0.0.1:" + port + "/text",
                                  "Https://127.0.0.1:" + port + "/text", std::string(" http://127.0.0.1/"),
                                  std::string("http:/127.0.0.1/"), std::string("")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Call("http_get", {T(url)}), -1);
        EXPECT_EQ(Call("http_get_file", {T(url), T("x.txt")}), -1);
        EXPECT_EQ(Call("http_post_string", {T(url), T("a=1")}), -1);
        EXPECT_EQ(Call("http_request", {T(url), T("GET"), R(-1), T("")}), -1);
    }
    EXPECT_EQ(RequestsAfterAFewFrames(), 0u) << "no refused URL reaches a server";

    // The refused call sits between two accepted ones: if the first gets id 4, the second must get
    // 5, not 6.
    const double first = Call("http_get", {T(server_.Url("/text"))});
    EXPECT_EQ(Call("http_get", {T("ftp://x/")}), -1);
    const double second = Call("http_get", {T(server_.Url("/text"))});
    EXPECT_GE(first, 0);
    EXPECT_EQ(second, first + 1) << "a refused URL takes no id";
    EXPECT_EQ(WaitFor(first).keys.at("result"), "hello");
    EXPECT_EQ(WaitFor(second).keys.at("result"), "hello");
}

TEST_F(HttpBuiltinsHarness, TheConnectTimeoutIsHeldTo1To600000AndReadBackAsAnInt32) {
    Start();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given;
        int32_t kept;
    } cases[] = {
        {0, 1}, {700000, 600000}, {2500, 2500}, {-5, 1}, {600000, 600000},
        // Numbers past the int32 range hold at its end rather than wrap
        // round (2^32 + 1 would have become 1 ms).
        {4294967297.0, 600000}, {1e300, 600000}, {inf, 600000}, {-inf, 1},
        {std::nan(""), 1},
    };
    // The result is read as an RValue rather than through Call, because the kind matters here as
    // well as the number. NaN is held at the lower end, 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        RealResult(CallReleasing("http_set_connect_timeout", {R(c.given)}));
        RValue result = CallReleasing("http_get_connect_timeout", {});
        EXPECT_EQ(RValue_Kind(&result), VALUE_INT32);
        EXPECT_EQ(result.v32, c.kept);
        RValue_Free(&result);
    }
}

TEST_F(HttpBuiltinsHarness, ABufferBodySendsItsBytesAtMostTheHeadersContentLength) {
    Start();
    const struct {
        const char* key;
        const char* value;
        const char* sent;
        const char* headerLine;
    } cases[] = {
        {"Content-Length", "5", "01234", "5"},
        {"Content-Length", "20", "0123456789", "10"},
        {"content-length", "5", "01234", "5"},
        // A negative length is no length: the buffer's bytes go.
        {"Content-Length", "-3", "0123456789", "10"},
        {"Content-Length", "abc", "", "0"},
    };
    // What goes out is the smaller of the header's length and the buffer's ten bytes: 5 sends
    // "01234", 20 sends all ten and the header is rewritten to "10". Text that is no number counts
    // as 0, so "abc" sends an empty body.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.value);
        // The server's list grows over all the cases, so each one checks that it added exactly one
        // request.
        const size_t before = server_.Requests().size();
        const double id = Call("http_request", {T(server_.Url("/echo")), T("POST"), HeaderMap({{c.key, c.value}}),
                                                buffers_.Make("0123456789")});
        ASSERT_GE(id, 0);
        const HttpEvent event = WaitFor(id);
        // The /echo page answers with the method, a line break and the body it received.
        EXPECT_EQ(event.keys.at("result"), std::string("POST\n") + c.sent);
        ASSERT_EQ(server_.Requests().size(), before + 1);
        const RecordedRequest sent = server_.Requests().back();
        EXPECT_EQ(sent.body, c.sent);
        EXPECT_EQ(sent.Header("Content-Length"), c.headerLine);
    }
}

TEST_F(HttpBuiltinsHarness, AnEmptyBufferReceivesTheBodyAndIsHeldWhileTheRequestRuns) {
    Start();
    int32_t index = -1;
    RValue buffer = EmptyBuffer(&index);
    // The length is given because the bytes hold a zero; without it the string would end after the
    // first byte.
    server_.AddFile("/bytes", std::string("\x01\x00\x02rest", 7));
    const double id = Call("http_request", {T(server_.Url("/bytes")), T("GET"), R(-1), Copy(buffer)});
    ASSERT_GE(id, 0);
    // Tried before WaitFor, since the completion lets the buffer go and the delete would then
    // succeed.
    EXPECT_EQ(RaisedMessage([&] { RealResult(CallReleasing("buffer_delete", {Copy(buffer)})); }),
              "Cannot delete buffer, it's in use by 1 others");

    const HttpEvent event = WaitFor(id);
    EXPECT_EQ(event.keys.at("contentLength"), "7");
    EXPECT_EQ(event.keys.at("sizeDownloaded"), "7");
    // For a buffer the "result" is a number, not the body: seven bytes written from position 0
    // leave the position at 7.
    EXPECT_EQ(event.keys.at("result"), "7") << "the position after the bytes";
    EXPECT_EQ(event.keys.at("status"), "0");
    IBuffer* held = Buffer_FromIndex(index);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held->data), held->usedSize),
              std::string("\x01\x00\x02rest", 7));
    EXPECT_EQ(held->inUseCount, 0) << "let go by the completion";
    // The same call that was refused while the request ran now goes through.
    RealResult(CallReleasing("buffer_delete", {Copy(buffer)}));
    EXPECT_EQ(Buffer_FromIndex(index), nullptr);
    RValue_Free(&buffer);
}

TEST_F(HttpBuiltinsHarness, EachCompletionsMapHasItsKeys) {
    Start();
    int32_t index = -1;
    RValue buffer = EmptyBuffer(&index);
    const std::vector<std::string> common = {"http_status", "id", "response_headers", "result", "status", "url"};
    const std::vector<std::string> withSizes = {"contentLength", "http_status", "id", "response_headers",
                                                "result", "sizeDownloaded", "status", "url"};
    // All three requests are started while this array is filled, before any wait, so they may run
    // side by side and WaitFor tells them apart by id.
    const struct {
        const char* name;
        double id;
        std::vector<std::string> keys;
    } cases[] = {
        {"text", Call("http_post_string", {T(server_.Url("/echo")), T("a=1")}), common},
        {"file", Call("http_get_file", {T(server_.Url("/text")), T("keys.txt")}), common},
        {"buffer", Call("http_request", {T(server_.Url("/text")), T("GET"), R(-1), Copy(buffer)}), withSizes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpEvent event = WaitFor(c.id);
        std::vector<std::string> keys;
        // A std::map iterates in key order, so the expected lists above have to be sorted.
        for (const auto& [key, value] : event.keys) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(event.keys.at("http_status"), "200");
        EXPECT_EQ(event.keys.at("status"), "0");
    }
    // This completion was already returned in the loop; it is found again because g_events keeps
    // every event.
    EXPECT_EQ(WaitFor(cases[0].id).keys.at("result"), "POST\na=1");
    for (const RecordedRequest& sent : server_.Requests()) {
        if (sent.method == "POST") {
            EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
        }
    }
    RValue_Free(&buffer);
}

TEST_F(HttpBuiltinsHarness, ResponseHeaderLinesGiveKeyAndValueAtTheFirstSeparatorAndTheFirstKeyWins) {
    Start();
    const HttpEvent event = WaitFor(Call("http_get", {T(server_.Url("/split"))}));
    // The value keeps a ": " of its own, which shows that the line is split at the first one only.
    EXPECT_EQ(event.headers.at("X-A"), "b: c");
    EXPECT_EQ(event.headers.at("X-Dup"), "first");
    EXPECT_EQ(event.headers.count("HTTP/1.1 200 OK"), 0u);
}

TEST_F(HttpBuiltinsHarness, AFileDownloadLandsInTheSaveAreaAndOneCutShortLeavesTheOldFile) {
    Start();
    // The folders dl/deep do not exist yet, so the download has to create them.
    const HttpEvent whole = WaitFor(Call("http_get_file", {T(server_.Url("/text")), T("dl/deep/got.txt")}));
    EXPECT_EQ(whole.keys.at("status"), "0");
    EXPECT_EQ(whole.keys.at("result"), saveArea_ + "dl/deep/got.txt");
    EXPECT_EQ(FileText(saveArea_ + "dl/deep/got.txt"), "hello");

    const std::string old = "the old file, whole\n";
    WriteFile(saveArea_ + "keep.txt", old);
    const HttpEvent cut = WaitFor(Call("http_get_file", {T(server_.Url("/cut")), T("keep.txt")}));
    // The response began with a 200 and the transfer failed afterwards, so http_status alone does
    // not tell whether a download succeeded; "status" does.
    EXPECT_EQ(cut.keys.at("status"), "-1");
    EXPECT_EQ(cut.keys.at("http_status"), "200");
    EXPECT_EQ(FileText(saveArea_ + "keep.txt"), old);

    // A name that leaves the save area starts nothing.
    const size_t before = server_.Requests().size();
    // From data/HttpGame/ two steps up is root_, so the first name would land at
    // root_/outside.txt, which is checked below. The second is an absolute path to a folder that
    // exists, so only the refusal can keep the file from appearing.
    for (const std::string& name : {std::string("../../outside.txt"), root_ + "/tmp/absolute.txt", std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Call("http_get_file", {T(server_.Url("/text")), T(name)}), -1);
    }
    EXPECT_EQ(RequestsAfterAFewFrames(), before);
    EXPECT_EQ(FileText(root_ + "/outside.txt"), "<missing>");
    EXPECT_EQ(FileText(root_ + "/tmp/absolute.txt"), "<missing>");
}

TEST_F(HttpBuiltinsHarness, HeaderPairsThatWouldAddLinesAreLeftOutAndTheRestGoes) {
    Start();
    RValue map =
        HeaderMap({{"X-Evil", "a\r\nHost: x"}, {"X-Good", "yes"}, {"Bad:Key", "v"}, {"X-Lf\n", "v"}, {"", "v"}});
    // A real value and, on the next line, a real key: both have to be sent as text, "5" and "7".
    RealResult(CallReleasing("ds_map_add", {Copy(map), T("X-Num"), R(5)}));
    RealResult(CallReleasing("ds_map_add", {Copy(map), R(7), T("seven")}));
    // Must exist before the call, so that it catches the lines written while the headers are
    // built.
    socket_tests::ConsoleCapture console;
    const double id = Call("http_request", {T(server_.Url("/echo")), T("GET"), Copy(map), T("")});
    EXPECT_EQ(WaitFor(id).keys.at("status"), "0");
    const RecordedRequest sent = server_.Requests().back();
    EXPECT_EQ(sent.Header("X-Good"), "yes");
    EXPECT_EQ(sent.Header("X-Num"), "5");
    EXPECT_EQ(sent.Header("7"), "seven");
    // Searches the raw header block, because a value sent with its line break would show up as a
    // line of its own and not under X-Evil.
    EXPECT_EQ(sent.headers.find("Host: x"), std::string::npos) << sent.headers;
    EXPECT_FALSE(sent.HasHeader("X-Evil"));
    EXPECT_FALSE(sent.HasHeader("Bad"));
    EXPECT_EQ(sent.Header("Host"), "127.0.0.1:" + std::to_string(server_.Port()));
    for (const char* line : {"http_request: header \"X-Evil\" left out: its value holds a line break\n",
                             "http_request: header \"Bad:Key\" left out: its key holds ':'\n",
                             "http_request: header \"X-Lf\\n\" left out: its key holds a line break\n",
                             "http_request: header \"\" left out: its key is empty\n"}) {
        EXPECT_TRUE(console.Has(line)) << line << console.text();
    }

    // A method is one word of the request line.
    const size_t before = server_.Requests().size();
    // The method is refused as a whole, with -1 and no request, whereas a bad header pair is only
    // left out.
    EXPECT_EQ(Call("http_request", {T(server_.Url("/echo")), T("GET /x HTTP/1.1\r\nHost: y\r\n\r\nGET"), R(-1), T("")}),
              -1);
    EXPECT_EQ(RequestsAfterAFewFrames(), before);
    RValue_Free(&map);
}

// map[? "X-S"] = { toString: function() { buffer_delete(body); return "made"; } };
// http_request(url, "POST", map, body);
TEST_F(HttpBuiltinsHarness, ABodyBufferDeletedByAHeaderValuesToStringIsNotRead) {
    Start();
    RValue body = buffers_.Make("0123456789");
    // The toString function receives no buffer of its own to work on, so the index is passed
    // through this global.
    g_doomedBuffer = RValue_RefIndex(&body);
    const vnl::Value text = vnl::Struct();
    text.Object()->AddObjectByName("toString", Function_CreateObject(DeleteTheBufferAndNameTheValue, 0, false),
                                   PROPERTY_ALL);
    RValue map = HeaderMap({});
    // The struct itself is stored as the value; its toString runs only when the header text is
    // built.
    RealResult(CallReleasing("ds_map_add", {Copy(map), T("X-S"), Copy(*text.Raw())}));
    const double id = Call("http_request", {T(server_.Url("/echo")), T("POST"), Copy(map), Copy(body)});
    // Checked straight after the call, without a frame step: the header text is built inside
    // http_request, so the buffer is gone before the call returns. A pointer to its bytes taken
    // before that would no longer be valid.
    EXPECT_EQ(Buffer_FromIndex(g_doomedBuffer), nullptr) << "the toString ran";
    EXPECT_EQ(WaitFor(id).keys.at("result"), "POST\n") << "no body from the freed buffer";
    EXPECT_EQ(server_.Requests().back().Header("X-S"), "made");
    RValue_Free(&map);
    RValue_Free(&body);
}

TEST_F(HttpBuiltinsHarness, ACookieHeaderOfTheGameReplacesTheStoredCookies) {
    Start();
    // Waited for, so that the server's cookie is in the store before the next request is sent.
    WaitFor(Call("http_get", {T(server_.Url("/cookie"))}));
    WaitFor(Call("http_request", {T(server_.Url("/echo")), T("GET"), R(-1), T("")}));
    EXPECT_EQ(server_.Requests().back().Header("Cookie"), "session=abc") << "the store's cookie goes by default";

    // The lower-case key shows that the game's cookie header is recognised whatever its case.
    RValue map = HeaderMap({{"cookie", "mine=1"}});
    WaitFor(Call("http_request", {T(server_.Url("/echo")), T("GET"), Copy(map), T("")}));
    const RecordedRequest sent = server_.Requests().back();
    EXPECT_EQ(sent.Header("Cookie"), "mine=1");
    // Looks through all the headers, since the stored cookie could also have gone out in a second
    // Cookie line.
    EXPECT_EQ(sent.headers.find("session=abc"), std::string::npos) << sent.headers;
    RValue_Free(&map);
}

TEST_F(HttpBuiltinsHarness, FailedRequestsAreLoggedOnlyOnceARequestBuiltinWasCalled) {
    Start();
    // The flag belongs to the process and an earlier test's request may have turned it on, so it
    // is cleared to give this test a known start.
    HttpReq_SetErrorsLogged(false);
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/";
    socket_tests::ConsoleCapture console;
    const double quiet =
        LoadSave_HttpGet(nowhere.c_str(), Http_StringResult, nullptr, nullptr, HttpReq_GetConnectTimeout());
    EXPECT_EQ(WaitFor(quiet).keys.at("status"), "-1");
    EXPECT_EQ(console.text().find("HttpError:"), std::string::npos) << console.text();

    // The same capture is still running, so the check for silence above has to come before this
    // call.
    const HttpEvent failed = WaitFor(Call("http_get", {T(nowhere)}));
    EXPECT_EQ(failed.keys.at("status"), "-1");
    EXPECT_EQ(failed.keys.at("http_status"), "0") << "no response came";
    EXPECT_NE(console.text().find("HttpError:"), std::string::npos) << console.text();
}

TEST_F(HttpBuiltinsHarness, EachBuiltinRaisesTheLiveWallpapersRefusalWithItsName) {
    Start();
    g_CommandLineOptions.wallpaper = true;
    // Walks the registered table, so a built-in added there is covered too. The arguments are all
    // URL texts, even where a number belongs, so the refusal has to come before they are looked
    // at.
    for (const BuiltinRow& row : Builtins_HttpRows()) {
        SCOPED_TRACE(row.name);
        std::vector<RValue> args;
        for (int i = 0; i < row.argc; ++i) args.push_back(T(server_.Url("/text")));
        EXPECT_EQ(RaisedMessage([&] { RealResult(CallReleasing(row.name, std::move(args))); }),
                  std::string("Error :: ") + row.name + " invalid in a Live Wallpaper\n");
    }
    EXPECT_EQ(Builtins_HttpRows().size(), 8u);
    // Cleared before the call below, which would otherwise be refused like the rest.
    g_CommandLineOptions.wallpaper = false;
    EXPECT_EQ(RequestsAfterAFewFrames(), 0u);
    RValue origin = CallReleasing("http_get_request_crossorigin", {});
    EXPECT_EQ(RValue_Kind(&origin), VALUE_STRING);
    EXPECT_EQ(RValue_GetStringOrEmpty(&origin), std::string(""));
    RValue_Free(&origin);
}

TEST_F(HttpBuiltinsHarness, HeaderTextFollowsTheMapsOrderWithNumbersAsText) {
    Start();
    // The map's own iteration order, read back through ds_map_find_first/next.
    RValue map = HeaderMap({{"A", "1"}, {"Content-Length", "4"}, {"B", "two words"}});
    RealResult(CallReleasing("ds_map_add", {Copy(map), T("N"), R(25)}));
    const int32_t index = RValue_RefIndex(&map);
    std::string expected;
    {
        // The lock is held for this walk only; the block ends before HttpReq_BuildHeaders reads
        // the map for itself.
        DsMutexGuard lock;
        DsMap_FromIndex(index)->ForEach([&](const DsMapPair& pair) {
            const std::string key = Text(&pair.key);
            // The map asks for 4 and the caller passes 3, so the line must read "Content-Length:
            // 3". The real 25 becomes "25".
            expected += key + ": " + (key == "Content-Length" ? "3" : Text(&pair.value)) + "\r\n";
        });
    }
    // Passed in and out: it enters as the body's length and may be lowered by the map's
    // Content-Length.
    int32_t length = 3;
    bool cookies = false;
    EXPECT_EQ(HttpReq_BuildHeaders(index, &length, &cookies), expected);
    EXPECT_EQ(length, 3) << "the smaller length stays";
    EXPECT_FALSE(cookies);

    // With no map to read, the -1 must come back untouched.
    length = -1;
    EXPECT_EQ(HttpReq_BuildHeaders(-1, &length, &cookies), "");
    EXPECT_EQ(HttpReq_BuildHeaders(index + 1000, &length, &cookies), "");
    EXPECT_EQ(length, -1);
    // A map index that is not a number an index can be names no map.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 4294967296.0 + index}) {
        SCOPED_TRACE(bad);
        const size_t before = server_.Requests().size();
        WaitFor(Call("http_request", {T(server_.Url("/echo")), T("GET"), R(bad), T("")}));
        ASSERT_EQ(server_.Requests().size(), before + 1);
        EXPECT_FALSE(server_.Requests().back().HasHeader("B"));
    }
    RValue_Free(&map);
}

}  // namespace http_builtins_harness_tests
