// The live wallpaper in the real runner with "-wallpaper" and nothing faked:
// a companion server of the test's own on loopback port 38183 (plain TCP,
// length-prefixed frames) sees the connect and the 20-byte ping, receives
// the definition, configuration and subscriptions packets, and drives the
// configuration and subscription data with its packets (other events 79 and
// 81 on every instance); bad counts, a failed ping and a missing server drop
// the link, which reconnects every 10 seconds of the fake clock. Also the
// definition's value kinds and errors and the subscriptions' mouse mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/net/net_calls.h"
#include "platform/net/posix/posix_net.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/run_wallpaper.h"
#include "runner/app/test_harness.h"
#include "runner/app/wallpaper_link.h"
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/gamedata/game_file.h"
#include "runner/net/winsock.h"
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild.h"

namespace wallpaper_harness_tests {
namespace {

// Clock steps are counted in microseconds, so 10000000 is ten seconds: one full wait for both the
// ping and the reconnect. Stepping a few frames stays well below it, which lets a test show that
// nothing happens early.
constexpr int64_t kTenSeconds = 10000000;

// The console sink and the event handlers are plain functions with no context argument, so what
// they record lives in globals. SetUp clears all of it, otherwise one test's log or counts would
// leak into the next.
std::string g_log;
void Keep(const char* text) { g_log += text; }

// Counts handler calls, not broadcasts. The test game has two instances, so one configuration
// change adds 2; the first test's totals therefore run 2, 4, 6, 8, 10.
int32_t g_configEvents = 0;
int32_t g_dataEvents = 0;

void ConfigEvent(CInstance*, CInstance*) { ++g_configEvents; }
void DataEvent(CInstance*, CInstance*) { ++g_dataEvents; }

// The order matters: the event lists in Start refer to these records by position, 0 for the
// configuration event and 1 for the data event. Swapping the rows would make the two counters
// trade places.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_wp_config", reinterpret_cast<CompiledFunction>(ConfigEvent), nullptr},
    {"vnl_Event_wp_data", reinterpret_cast<CompiledFunction>(DataEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa". The log lines searched for here cannot overlap themselves, so for them it is the plain
// number of occurrences.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Puts the byte count of the text in front of it as four bytes, lowest first; the count does not
// include the prefix itself. A text of 300 bytes (0x012C) gets the prefix 2C 01 00 00 and makes a
// frame of 304 bytes.
std::string Frame(const std::string& text) {
    const uint32_t n = uint32_t(text.size());
    std::string frame = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    return frame + text;
}

// The prefix alone, for announcing a length that the bytes sent after it do not match. Frame
// cannot do this because it takes the count from the text.
std::string CountOnly(uint32_t n) {
    return {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
}

// The companion: a listener on the wallpaper's port and the one peer it
// accepted last.
class Companion {
public:
    // Must succeed before the runner starts in wallpaper mode, since the first connection attempt
    // is made during start-up. The steps run in order and stop at the first failure; the socket
    // stays owned by listener_ either way, so the destructor still frees it.
    bool Listen() {
        Network_StartWinsock();
        listener_ = new zqSocket(eSocketType_tcp, kSocketLimitScript);
        listener_->Init();
        NetAddress any;
        any.family = NET_FAMILY_INET6;
        any.port = Net_PortToNetwork(NetworkManager::kPort);
        return listener_->CreateHandle() == 0 && listener_->Bind(any) == 0 && listener_->Listen(5) == 0;
    }
    ~Companion() {
        ClosePeer(false);
        delete listener_;
    }
    // Takes the connection waiting, if any.
    bool Accept() {
        // The bounded wait turns "nobody connected" into a false result instead of a blocked test,
        // which the check that no reconnect comes early depends on.
        SocketSet set;
        set.Add(listener_, true, false, false);
        if (set.Select(1000) != 1) return false;
        const NetHandle handle = listener_->Accept();
        if (handle == kNetInvalidHandle) return false;
        // The old peer is closed only once a new handle is in hand, so a call that finds no
        // connection leaves the current peer usable.
        ClosePeer(false);
        peer_ = new zqSocket(handle, eSocketType_tcp, kSocketLimitScript, true);
        return true;
    }
    // Everything the runner sent so far.
    std::string Read() {
        // Collects until the socket stays quiet for one short wait, so a reply that arrives in
        // several pieces is returned whole and an empty string means nothing was sent. Bytes
        // received before the runner closed the connection are still returned.
        std::string bytes;
        if (peer_ == nullptr) return bytes;
        char buffer[4096];
        for (;;) {
            SocketSet set;
            set.Add(peer_, true, false, false);
            if (set.Select(50) != 1) break;
            const int32_t n = peer_->Read(buffer, sizeof buffer);
            if (n <= 0) {
                closedByRunner_ = true;
                break;
            }
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }
    // The texts of the frames in the bytes, in order.
    static std::vector<std::string> Frames(const std::string& bytes) {
        // Walks prefix by prefix and stops at the first frame that is not complete, leaving its
        // bytes out of the result. For example 02 00 00 00 followed by "{}" yields one text, "{}",
        // and moves on by 6 bytes. The position never passes the end, so the unsigned subtractions
        // cannot wrap.
        std::vector<std::string> texts;
        size_t at = 0;
        while (bytes.size() - at >= 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
            // The bytes are read as unsigned so that values from 0x80 up are not sign-extended,
            // and the top byte is widened before its shift so that it cannot land in the sign bit
            // of an int.
            const size_t n = b[0] | b[1] << 8 | b[2] << 16 | size_t(b[3]) << 24;
            if (bytes.size() - at - 4 < n) break;
            texts.push_back(bytes.substr(at + 4, n));
            at += 4 + n;
        }
        return texts;
    }
    // Needs a peer from an earlier successful Accept. A failed ASSERT returns from this helper
    // only; the test is marked as failed but carries on with its next line.
    void Send(const std::string& bytes) { ASSERT_EQ(peer_->Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())); }
    // Closes the peer; with reset the runner's next send fails at once.
    void ClosePeer(bool reset) {
        // Does nothing without a peer, so the destructor and Accept can call it at any time. The
        // linger option has to be set before the close, because it decides how that close ends the
        // connection.
        if (peer_ == nullptr) return;
        if (reset) peer_->SetLingerReset();
        peer_->Close();
        delete peer_;
        peer_ = nullptr;
    }
    void StopListening() {
        // Clearing the pointer after the delete keeps the destructor from freeing the listener a
        // second time. An accepted peer is separate and stays open.
        delete listener_;
        listener_ = nullptr;
    }
    // Set by Read when a readable socket gives no bytes or an error. It is never cleared here, so
    // a test that expects a second drop has to reset it first.
    bool closedByRunner_ = false;

private:
    zqSocket* listener_ = nullptr;
    zqSocket* peer_ = nullptr;
};

RValue Text(const char* text) { return TextArgument(text); }

// A definition element of the members given as (name, value) pairs; the
// values are taken.
RValue Element(std::vector<std::pair<const char*, RValue>> members) {
    ZQObjectBase* object =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    for (auto& [name, value] : members) {
        // The struct is given the value first and the caller's own hold is released afterwards.
        // The values passed in must not be used again, which is why the tests build them in place.
        object->AddRValueByName(name, &value, PROPERTY_ALL);
        RValue_Free(&value);
    }
    RValue v{};
    RValue_InitObject(&v, object);
    return v;
}

// An array of the values, taken.
RValue Array(std::vector<RValue> values) {
    RValue array{};
    RValue_InitUndefined(&array);
    // The elements are pushed through this record while the returned value stays the handle to the
    // array. With no values the loop is skipped and the result is still a real array of length 0,
    // not undefined.
    ValueArray* record = Array_MakeEmpty(&array, nullptr);
    for (RValue& value : values) {
        Array_PushValueTo(record, &value);
        RValue_Free(&value);
    }
    return array;
}

RValue Bool(bool b) {
    RValue v{};
    RValue_InitBool(&v, b);
    return v;
}

// The definition the tests give: a volume, a bool, a name, and a section.
RValue Definition() {
    // Each element covers a different path: a real, a bool that becomes a real in the
    // configuration, a section whose children become a nested struct, and a section without
    // children that is treated as an ordinary value. The int32 in the last one shows whether
    // number kinds survive.
    return Array({
        Element({{"name", Text("volume")}, {"value", RValue_MakeReal(0.5)}}),
        Element({{"name", Text("snow")}, {"value", Bool(true)}}),
        Element({{"type", Text("section")},
                 {"name", Text("colours")},
                 {"children", Array({Element({{"name", Text("sky")}, {"value", Text("blue")}})})}}),
        Element({{"type", Text("section")}, {"name", Text("speed")}, {"value", RValue_MakeInt32(3)}}),
    });
}

// A built-in variable's getter: whether it answered, and the value read.
bool ReadVariable(const char* name, RValue* value) {
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
    EXPECT_NE(entry, nullptr) << name;
    // Set before the getter runs, so the caller has a defined value even when the getter declines
    // or the name is not found.
    RValue_InitUnset(value);
    return entry != nullptr && entry->getter(nullptr, ARRAY_NO_INDEX, value);
}

// A member of a struct variable, or null.
const RValue* Member(const RValue* structValue, const char* name) {
    // The pointer returned belongs to the struct, so it must be used before the struct's value is
    // freed. A value that is not a struct gives null, as a missing member does.
    if (RValue_Kind(structValue) != VALUE_OBJECT || structValue->obj == nullptr) return nullptr;
    return structValue->obj->FindMemberByName(name);
}

double ConfigReal(const char* name) {
    RValue config;
    if (!ReadVariable("wallpaper_config", &config)) return -1;
    const RValue* member = Member(&config, name);
    // The number is copied out before the configuration is freed, since the member goes with it. A
    // missing member and one of another kind both give -1, so an int32 such as "speed" cannot be
    // read this way; the tests compare only with values that are not negative.
    const double real = member != nullptr && RValue_Kind(member) == VALUE_REAL ? member->real : -1;
    RValue_Free(&config);
    return real;
}

void Call(const char* name, RValue argument) { RealResult(CallReleasing(name, {argument})); }

std::string RaisedBy(const char* name, RValue argument) {
    return RaisedMessage([&] { Call(name, argument); });
}

class WallpaperHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_configEvents = g_dataEvents = 0;
        previous_ = Console_SetStdoutSink(Keep);
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        // The real socket calls, as start-up installs them, so the
        // companion can listen before the runner starts.
        if (!PlatformNet_IsInstalled()) PlatformNet_Install(&PosixNet_Calls());
    }
    void TearDown() override {
        // A failed ASSERT leaves the test before its own Stop, so the runner is stopped here,
        // while the descriptor hook, the services and the log sink it may use are still in place.
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    bool Start(const char* arguments = "-wallpaper") {
        databuild::ObjectDescription a;
        a.name = "obj_a";
        // Each entry is event type, event number and position in g_scripts, so event 79 runs
        // ConfigEvent and event 81 runs DataEvent. The second object copies the list, which is why
        // every broadcast is counted twice.
        a.events = {{7, 79, 0}, {7, 81, 1}};
        databuild::ObjectDescription b = a;
        b.name = "obj_b";
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({a, b}));
        options.arguments = arguments;
        return harness_.Start(options);
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(WallpaperHarness, TheCompanionGetsThePingAndThePacketsAndDrivesTheConfiguration) {
    Companion companion;
    ASSERT_TRUE(companion.Listen());
    ASSERT_TRUE(Start()) << g_log;
    EXPECT_EQ(Run_Services().updatePhases[RUN_PHASE_WALLPAPER], &Wallpaper_ProcessLink);
    EXPECT_EQ(Count(g_log, "Connecting to localhost:38183...\n"), 1u) << g_log;
    ASSERT_TRUE(companion.Accept());

    harness_.StepFrames(1);
    // The length is given explicitly because the prefix holds zero bytes, which would end a plain
    // C string. The ping text is 16 bytes (0x10), and with its 4-byte prefix that makes 20.
    EXPECT_EQ(companion.Read(), std::string("\x10\0\0\0{\"type\": \"ping\"}", 20));
    harness_.StepFrames(3);
    EXPECT_EQ(companion.Read(), "") << "the next ping waits 10 seconds";

    // The game's definition goes out at once with the configuration.
    RValue unset;
    EXPECT_FALSE(ReadVariable("wallpaper_config", &unset)) << "nothing before the first definition";
    EXPECT_EQ(RValue_Kind(&unset), VALUE_UNSET);
    Call("wallpaper_set_config", Definition());
    EXPECT_EQ(g_configEvents, 2) << "event 79 on both instances";
    // As json_stringify writes them: members in the structs' table order,
    // the bool kept in the definition and a real in the configuration.
    const std::string definition =
        "{\"value\":[{\"value\":0.5,\"name\":\"volume\"},{\"value\":true,\"name\":\"snow\"},{\"type\":\"section\","
        "\"children\":[{\"value\":\"blue\",\"name\":\"sky\"}],\"name\":\"colours\"},{\"value\":3,\"type\":"
        "\"section\",\"name\":\"speed\"}],\"type\":\"config_definition\"}";
    const std::string initial =
        "{\"value\":{\"speed\":3,\"volume\":0.5,\"snow\":1.0,\"colours\":{\"sky\":\"blue\"}},\"type\":\"config\"}";
    EXPECT_EQ(Companion::Frames(companion.Read()), (std::vector<std::string>{definition, initial}));
    Call("wallpaper_set_subscriptions", Array({Text("desktop_mouse"), Text("weather")}));
    const std::string subscriptions =
        "{\"value\":{\"subscriptions\":[\"desktop_mouse\",\"weather\"],\"subscriber\":\"win_runner\"},\"type\":"
        "\"subscriptions\"}";
    EXPECT_EQ(Companion::Frames(companion.Read()), (std::vector<std::string>{subscriptions}));

    // "connected" with a value: the value, then all three packets in order.
    companion.Send(Frame("{\"type\":\"connected\",\"value\":{\"volume\":0.25}}"));
    harness_.StepFrames(1);
    EXPECT_EQ(ConfigReal("volume"), 0.25);
    EXPECT_EQ(g_configEvents, 4);
    // The value sent with "connected" replaces the whole configuration instead of being merged:
    // only "volume" is left in the packet that goes back. The definition and the subscriptions are
    // repeated as they were.
    EXPECT_EQ(Companion::Frames(companion.Read()),
              (std::vector<std::string>{definition, "{\"value\":{\"volume\":0.25},\"type\":\"config\"}",
                                        subscriptions}));
    EXPECT_NE(g_log.find("NetworkManager::Process, processing message of 44 bytes: "
                         "{\"type\":\"connected\",\"value\":{\"volume\":0.25}}.\n"),
              std::string::npos)
        << g_log;

    companion.Send(Frame("{\"type\":\"config_update\",\"value\":{\"volume\":0.75,\"snow\":0}}"));
    companion.Send(Frame("{\"type\":\"subscription_data\",\"value\":{\"mouse_x\":5}}"));
    harness_.StepFrames(1);
    EXPECT_EQ(ConfigReal("volume"), 0.75);
    EXPECT_EQ(g_configEvents, 6);
    EXPECT_EQ(g_dataEvents, 2);
    RValue data;
    ASSERT_TRUE(ReadVariable("wallpaper_subscription_data", &data));
    const RValue* mouseX = Member(&data, "mouse_x");
    ASSERT_NE(mouseX, nullptr);
    EXPECT_EQ(mouseX->real, 5);
    RValue_Free(&data);
    EXPECT_EQ(companion.Read(), "") << "updates are not answered";

    // A reset restores what the last wallpaper_set_config built.
    companion.Send(Frame("{\"type\":\"config_reset\"}"));
    harness_.StepFrames(1);
    EXPECT_EQ(ConfigReal("volume"), 0.5);
    EXPECT_EQ(ConfigReal("snow"), 1);
    EXPECT_EQ(g_configEvents, 8);
    // The configuration read back from its own text: the int32 is a real now.
    const std::string reset =
        "{\"value\":{\"speed\":3.0,\"volume\":0.5,\"snow\":1.0,\"colours\":{\"sky\":\"blue\"}},\"type\":\"config\"}";
    EXPECT_EQ(Companion::Frames(companion.Read()), (std::vector<std::string>{reset}));

    // Pings, unknown types and objects without a string type are ignored.
    companion.Send(Frame("{\"type\": \"ping\"}") + Frame("{\"type\":\"weather\",\"value\":{}}") +
                   Frame("{\"type\":3}") + Frame("[1]") + Frame("{nope"));
    // All five frames arrive in one write and are handled in one update. The parse error of the
    // last one shows that the frames before it did not stop the queue.
    harness_.StepFrames(1);
    EXPECT_EQ(g_configEvents, 8);
    EXPECT_EQ(g_dataEvents, 2);
    EXPECT_EQ(ConfigReal("volume"), 0.5);
    EXPECT_NE(g_log.find("Unsupported structure of packet."), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("JSON parse error of packet."), std::string::npos);
    EXPECT_TRUE(harness_.Running()) << "a bad packet does not end the game";

    // A frame split over two updates is handled once, whole, in the second.
    const std::string update = Frame("{\"type\":\"config_update\",\"value\":{\"volume\":0.125}}");
    companion.Send(update.substr(0, 3));
    // The 53-byte frame goes out as 3, 20 and 30 bytes. The first piece ends inside the length
    // prefix and the second inside the text, so the link has to keep both kinds of remainder
    // between updates; the event count stays at 8 until the last piece is in.
    harness_.StepFrames(1);
    companion.Send(update.substr(3, 20));
    harness_.StepFrames(1);
    EXPECT_EQ(g_configEvents, 8);
    companion.Send(update.substr(23));
    harness_.StepFrames(1);
    EXPECT_EQ(g_configEvents, 10);
    EXPECT_EQ(ConfigReal("volume"), 0.125);

    // Once per update: each of three updates 10 seconds apart pings once.
    for (int i = 0; i < 3; ++i) {
        harness_.Advance(kTenSeconds);
        harness_.StepFrames(1);
    }
    // Three pings of 20 bytes each. More would mean that one update had pinged repeatedly.
    EXPECT_EQ(companion.Read().size(), 60u);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(WallpaperHarness, BadCountsAFailedPingAndNoServerDropTheLinkWhichRetriesEveryTenSeconds) {
    Companion companion;
    ASSERT_TRUE(companion.Listen());
    ASSERT_TRUE(Start()) << g_log;
    ASSERT_TRUE(companion.Accept());
    harness_.StepFrames(1);
    ASSERT_EQ(companion.Read().size(), 20u);

    // One count has every bit set and the other is 104857600 bytes, each followed by just two
    // bytes of text. The link must drop on the count alone, since waiting for the announced text
    // would never end.
    for (const uint32_t count : {0xFFFFFFFFu, 100u * 1024 * 1024}) {
        SCOPED_TRACE(count);
        companion.closedByRunner_ = false;
        companion.Send(CountOnly(count) + "{}");
        harness_.StepFrames(1);
        EXPECT_FALSE(Wallpaper_Link()->Connected());
        companion.Read();
        EXPECT_TRUE(companion.closedByRunner_);
        harness_.StepFrames(5);
        // Read runs only if a connection was accepted, so the check fails only when a new
        // connection has also sent something.
        EXPECT_FALSE(companion.Accept() && companion.Read().size() > 0) << "no reconnect before 10 seconds";
        harness_.Advance(kTenSeconds);
        harness_.StepFrames(1);
        EXPECT_TRUE(Wallpaper_Link()->Connected());
        ASSERT_TRUE(companion.Accept());
        EXPECT_EQ(companion.Read().size(), 20u) << "the new connection's ping";
    }

    // The companion goes away with a reset: the next ping fails and drops.
    companion.ClosePeer(true);
    g_log.clear();
    harness_.Advance(kTenSeconds);
    harness_.StepFrames(1);
    EXPECT_NE(g_log.find("Error sending packet. Error code: "), std::string::npos) << g_log;
    EXPECT_FALSE(Wallpaper_Link()->Connected());

    // Nobody listens: one attempt every 10 seconds.
    companion.StopListening();
    g_log.clear();
    // The 30 frames before each clock step must not try to connect. Any attempt there would push
    // the total above 3, so the exact count checks both the retry and the wait.
    for (int i = 0; i < 3; ++i) {
        harness_.StepFrames(30);
        harness_.Advance(kTenSeconds);
        harness_.StepFrames(1);
    }
    EXPECT_EQ(Count(g_log, "Connecting to localhost:38183...\n"), 3u) << g_log;
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(WallpaperHarness, DefinitionsKeepTheirValueKindsAndBadOnesKeepThePreviousConfiguration) {
    // Outside wallpaper mode the configuration is built and nothing is sent.
    ASSERT_TRUE(Start("")) << g_log;
    EXPECT_EQ(Wallpaper_Link(), nullptr);
    EXPECT_EQ(g_log.find("Wallpaper Network"), std::string::npos);
    Call("wallpaper_set_config", Definition());
    EXPECT_EQ(ConfigReal("snow"), 1) << "a bool reads back as a real";
    RValue config;
    ASSERT_TRUE(ReadVariable("wallpaper_config", &config));
    const RValue* speed = Member(&config, "speed");
    ASSERT_NE(speed, nullptr) << "a section without children is a plain member";
    EXPECT_EQ(RValue_Kind(speed), VALUE_INT32);
    const RValue* colours = Member(&config, "colours");
    ASSERT_NE(colours, nullptr);
    const RValue* sky = Member(colours, "sky");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(RValue_Kind(sky), VALUE_STRING);
    RValue_Free(&config);

    struct Case {
        const char* what;
        RValue definition;
        std::string message;
    };
    Case cases[] = {
        {"not an array", RValue_MakeReal(3), "Error in LiveWallpaper config definition. Expected array."},
        {"a non-object element", Array({RValue_MakeReal(1)}),
         "Error in LiveWallpaper config definition. Array members should be objects."},
        {"children not an array",
         Array({Element({{"type", Text("section")}, {"name", Text("s")}, {"children", RValue_MakeReal(1)}})}),
         "Error in LiveWallpaper config definition. Expected array in children property in section."},
        {"an unsupported value", Array({Element({{"name", Text("list")}, {"value", Array({})}})}),
         "Error in LiveWallpaper config definition. Unsupported value of property 'list' of kind '2'."},
    };
    // Every bad definition is tried after a good one, so an unchanged volume of 0.5 and an
    // unchanged event count show that an error leaves the configuration alone and announces
    // nothing.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t events = g_configEvents;
        EXPECT_EQ(RaisedBy("wallpaper_set_config", c.definition), c.message);
        EXPECT_EQ(ConfigReal("volume"), 0.5) << "the previous configuration stays";
        EXPECT_EQ(g_configEvents, events);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(WallpaperHarness, SubscribingTheDesktopMouseSwitchesTheMouseModeOnAndOff) {
    ASSERT_TRUE(Start()) << g_log;
    RValue unset;
    EXPECT_FALSE(ReadVariable("wallpaper_subscription_data", &unset));
    Call("wallpaper_set_subscriptions", Array({Text("weather"), Text("desktop_mouse")}));
    EXPECT_TRUE(Run_MouseHookMode());
    EXPECT_EQ(Count(g_log, "#######!!!!!####### Hooking Mouse Input\n"), 1u) << g_log;
    RValue data;
    ASSERT_TRUE(ReadVariable("wallpaper_subscription_data", &data)) << "an empty struct";
    EXPECT_EQ(RValue_Kind(&data), VALUE_OBJECT);
    RValue_Free(&data);
    Call("wallpaper_set_subscriptions", Array({}));
    EXPECT_FALSE(Run_MouseHookMode());
    // The valid "desktop_mouse" comes before the bad entry on purpose: a list applied entry by
    // entry would already have switched the mode on when the error was raised.
    EXPECT_EQ(RaisedBy("wallpaper_set_subscriptions", Array({Text("desktop_mouse"), RValue_MakeReal(2)})),
              "Error in LiveWallpaper subscriptions definition. Array members should be strings.");
    EXPECT_FALSE(Run_MouseHookMode()) << "a bad list changes nothing";
    harness_.StepFrames(120);
    EXPECT_EQ(Run_WallpaperFrameCount(), 120) << "every frame counted, none covered";
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_FALSE(Run_MouseHookMode()) << "the shutdown switches it off";
}

}  // namespace
}  // namespace wallpaper_harness_tests
