// A recording table of socket calls: every call is noted, nothing reaches
// the system, and a test chooses the machine's link-local interfaces and
// which calls fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/net_calls.h"
#include "platform/net/net_errors.h"
#include "runner/net/winsock.h"

namespace socket_tests {

// Replaces the socket layer with a table of lambdas that capture nothing and reach all their state
// through the single Recording behind Recorded(). A test sets that object's switches and result
// codes first, runs the networking code, then reads the noted calls back through Count(), Of() and
// Memberships(). The fixture empties the recording and installs the table before each test, and
// afterwards puts back the table it found or removes its own.
struct RecordedCall {
    std::string what;  // "open", "close", "option", "join", "leave", "sendTo", "resolve", ...
    NetAddress address;
    // For "sendTo" this is the length asked for, even when the send fails or reports less; for
    // "resolve" it is 1 when addressConfig was set and 0 when not.
    int32_t value = 0;  // option value, interface index, handle
    // Meaningful in "option" entries only; the others carry this default, so check `what` first.
    NetOption option = NetOption::NoDelay;
};

struct Recording {
    std::vector<RecordedCall> calls;
    std::vector<uint32_t> interfaces;
    bool refuseBroadcast = false;
    bool failSends = false;
    uint32_t refuseJoinOn = 0;               // an interface whose join fails (0: none)
    int32_t resolveResult = 0;               // the resolver's code
    int32_t resolveResultWithoutConfig = 0;  // its code when asked for every family
    std::vector<NetAddress> resolved;        // the resolver's list (empty: 192.0.2.1)
    // Zero counts as a set value: the send then reports that no bytes went out.
    int64_t shortSend = -1;                  // bytes a send reports, when not -1
    NetHandle nextHandle = 100;

    int Count(const std::string& what) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const RecordedCall& c) { return c.what == what; }));
    }
    // Returns copies, so the result stays usable while further calls are recorded.
    std::vector<RecordedCall> Of(const std::string& what) const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls) {
            if (c.what == what) out.push_back(c);
        }
        return out;
    }
    // The interface indices of the joins and leaves, in order, as "+2 -5".
    std::string Memberships() const {
        // Refused joins show up too, because the membership call is noted before its result is
        // chosen.
        std::string out;
        for (const RecordedCall& c : calls) {
            if (c.what != "join" && c.what != "leave") continue;
            if (!out.empty()) out += ' ';
            out += (c.what == "join" ? "+" : "-") + std::to_string(c.value);
        }
        return out;
    }
};

// The static inside an inline function is one object for the whole program, so the lambdas and the
// tests see the same recording.
inline Recording& Recorded() {
    static Recording recording;
    return recording;
}

inline NetCalls RecordingCalls() {
    NetCalls t{};
    t.openSocket = [](NetSocketType) {
        // Notes the handle about to be given out: the first open records and returns 100, the
        // second 101. Closed handles are not reused within a test.
        Recorded().calls.push_back({"open", {}, Recorded().nextHandle});
        return Recorded().nextHandle++;
    };
    t.close = [](NetHandle h) {
        Recorded().calls.push_back({"close", {}, h});
        return 0;
    };
    t.setOption = [](NetHandle, NetOption option, int32_t value, int32_t) {
        Recorded().calls.push_back({"option", {}, value, option});
        return option == NetOption::Broadcast && Recorded().refuseBroadcast ? -1 : 0;
    };
    t.setNonBlocking = [](NetHandle, bool) { return 0; };
    t.pendingError = [](NetHandle, int32_t* code) {
        *code = 0;
        return 0;
    };
    t.membership = [](NetHandle, bool join, const uint8_t group[16], uint32_t index) {
        NetAddress a;
        // Only the 16 group bytes are filled in, so compare addr and not the family.
        std::memcpy(a.addr, group, 16);
        Recorded().calls.push_back({join ? "join" : "leave", a, int32_t(index)});
        return join && index == Recorded().refuseJoinOn ? -1 : 0;
    };
    t.bind = [](NetHandle, const NetAddress&) { return 0; };
    t.listen = [](NetHandle, int) { return 0; };
    t.accept = [](NetHandle, NetAddress*) { return kNetInvalidHandle; };
    t.connect = [](NetHandle, const NetAddress&) { return -1; };
    t.poll = [](NetPollEntry*, int, int) { return 0; };
    t.availableBytes = [](NetHandle, int32_t* count) {
        *count = 0;
        return 0;
    };
    t.recv = [](NetHandle, void*, size_t) { return int64_t(-1); };
    // Claims the whole length was sent and notes nothing; only sendTo leaves an entry.
    t.send = [](NetHandle, const void*, size_t length) { return int64_t(length); };
    t.recvFrom = [](NetHandle, void*, size_t, NetAddress*) { return int64_t(-1); };
    t.sendTo = [](NetHandle, const void*, size_t length, const NetAddress& to) {
        Recorded().calls.push_back({"sendTo", to, int32_t(length)});
        // failSends wins over shortSend when both are set.
        if (Recorded().failSends) return int64_t(-1);
        return Recorded().shortSend >= 0 ? Recorded().shortSend : int64_t(length);
    };
    t.datagramQueued = [](NetHandle) { return 0; };
    t.peerName = [](NetHandle, NetAddress*) { return -1; };
    t.localName = [](NetHandle, NetAddress*) { return -1; };
    t.numericHost = [](const NetAddress&, char* text, size_t size) {
        if (size > 0) text[0] = '\0';
        return -1;
    };
    t.resolve = [](const char*, bool addressConfig, std::vector<NetAddress>* out) {
        Recorded().calls.push_back({"resolve", {}, addressConfig ? 1 : 0});
        // Cleared before the code is looked at, so a failed lookup leaves an empty list.
        out->clear();
        // The two kinds of query can differ: with resolveResult nonzero and
        // resolveResultWithoutConfig 0, a lookup with addressConfig fails and one without it
        // succeeds.
        const int32_t code =
            addressConfig ? Recorded().resolveResult : Recorded().resolveResultWithoutConfig;
        if (code != 0) return code;
        if (!Recorded().resolved.empty()) {
            *out = Recorded().resolved;
            return 0;
        }
        NetAddress a;
        a.family = NET_FAMILY_INET;
        const uint8_t host[4] = {192, 0, 2, 1};
        std::memcpy(a.addr, host, 4);
        out->push_back(a);
        return 0;
    };
    t.lastError = [] { return int32_t(NET_EACCES); };
    t.linkLocalInterfaces = [](std::vector<uint32_t>* indices) {
        *indices = Recorded().interfaces;
        return true;
    };
    // The callback is dropped, so no change is ever announced from here; tests raise
    // g_network_interfaces_changed themselves.
    t.startWatcher = [](void (*)()) { return true; };
    t.stopWatcher = [] {};
    return t;
}

// Installs the recording table for one test, with an empty interface set to
// be read at the next refresh; puts back what was there.
class RecordingSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorded() = Recording{};
        wasInstalled_ = PlatformNet_IsInstalled();
        // Kept by value, and read only when a table was installed; TearDown relies on the same
        // flag to choose between this copy and nullptr.
        if (wasInstalled_) previous_ = PlatformNet_Calls();
        const NetCalls calls = RecordingCalls();
        PlatformNet_Install(&calls);
        g_network_interfaces.clear();
        g_network_interfaces_changed.store(1);
    }
    void TearDown() override {
        PlatformNet_Install(wasInstalled_ ? &previous_ : nullptr);
        g_network_interfaces.clear();
        g_network_interfaces_changed.store(1);
    }
    // The machine's link-local interfaces become these, read at once.
    void SetInterfaces(std::vector<uint32_t> indices) {
        Recorded().interfaces = std::move(indices);
        // The list must be in place and the flag raised before the refresh that reads them. A
        // failed assertion leaves only this helper, and the test itself carries on.
        g_network_interfaces_changed.store(1);
        ASSERT_TRUE(Network_RefreshInterfaces());
    }

private:
    bool wasInstalled_ = false;
    NetCalls previous_{};
};

}  // namespace socket_tests
