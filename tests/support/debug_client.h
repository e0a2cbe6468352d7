// A debugger of the tests' own over loopback, for a run whose test made the
// debug server: it reads the greeting, logs in and reads the reply, sends
// request packets {0xBE11C0DE, 44, total size, command, data} and reads
// replies {0xBE11C0DE, total size, command, data} (the side file's reply has
// no command word), stepping the run's frames while it waits. DebugDecoder
// reads the debugger encodings back for assertions; every read past the end
// marks it failed and answers 0.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/net/debug_service.h"
#include "runner/net/vns_frames.h"
#include "runner/net/zq_socket.h"

namespace debug_client {

// Little-endian u32 words as bytes.
inline std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((word >> shift) & 0xFF));
    }
    return bytes;
}

// A request's data, little-endian, as the debugger writes it.
struct RequestData {
    std::string bytes;
    RequestData& U32(uint32_t v) {
        bytes += Words({v});
        return *this;
    }
    RequestData& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    RequestData& F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U64(bits);
    }
    RequestData& Raw(const std::string& raw) {
        bytes += raw;
        return *this;
    }
    // A block: u32 n, then the n bytes.
    RequestData& Block(const std::string& block) {
        U32(uint32_t(block.size()));
        return Raw(block);
    }
};

// A value as the debugger reads it.
struct DecodedValue {
    uint32_t kindWord = 0;
    double real = 0.0;
    std::string text;
    uint64_t word = 0;
    int32_t s32 = 0;
    uint32_t Kind() const { return kindWord & VALUE_KIND_MASK; }
};

class DebugDecoder {
public:
    explicit DebugDecoder(std::string bytes, size_t at = 0) : bytes_(std::move(bytes)), at_(at) {}

    bool ok() const { return ok_; }
    size_t at() const { return at_; }
    size_t size() const { return bytes_.size(); }
    bool AtEnd() const { return at_ == bytes_.size(); }
    const std::string& bytes() const { return bytes_; }

    uint16_t U16() { return uint16_t(Take(2)); }
    uint32_t U32() { return uint32_t(Take(4)); }
    int32_t S32() { return int32_t(uint32_t(Take(4))); }
    uint64_t U64() { return Take(8); }
    float F32() {
        const uint32_t bits = uint32_t(Take(4));
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double F64() {
        const uint64_t bits = Take(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    // u32 length + 1, the bytes, a NUL: the bytes without the NUL.
    std::string String() {
        const uint32_t length = U32();
        if (!ok_ || length == 0 || length > bytes_.size() - at_ || bytes_[at_ + length - 1] != '\0') {
            ok_ = false;
            return std::string();
        }
        std::string text = bytes_.substr(at_, length - 1);
        at_ += length;
        return text;
    }
    DecodedValue Value() {
        DecodedValue value;
        value.kindWord = U32();
        switch (value.Kind()) {
            case VALUE_REAL:
            case VALUE_BOOL: value.real = F64(); break;
            case VALUE_STRING: value.text = String(); break;
            case VALUE_ARRAY:
            case VALUE_PTR:
            case VALUE_INT64:
            case VALUE_REF: value.word = U64(); break;
            case VALUE_OBJECT:
                value.word = U64();
                value.s32 = S32();
                break;
            case VALUE_INT32: value.s32 = S32(); break;
            default: break;
        }
        return value;
    }
    // A variable by id (s32 id) or by name (s32 -1, name): the id, or -1 with
    // the name.
    int32_t VariableId(std::string* name) {
        const int32_t id = S32();
        if (id == -1) *name = String();
        return id;
    }
    void Skip(size_t count) {
        if (count > bytes_.size() - at_) {
            ok_ = false;
            at_ = bytes_.size();
            return;
        }
        at_ += count;
    }

private:
    uint64_t Take(int count) {
        if (!ok_ || size_t(count) > bytes_.size() - at_) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < count; ++i) value |= uint64_t(uint8_t(bytes_[at_ + size_t(i)])) << (8 * i);
        at_ += size_t(count);
        return value;
    }

    std::string bytes_;
    size_t at_;
    bool ok_ = true;
};

// Collects what a packet handed straight to the link answers.
class CollectingSocket final : public DbgSocket {
public:
    int32_t Write(const void* bytes, int32_t length) override {
        sent.append(static_cast<const char*>(bytes), size_t(length));
        return length;
    }
    std::string sent;
};

// A reply: its size word, its command (-1 for the side file's) and its data.
struct DebugReply {
    uint32_t size = 0;
    int64_t command = -1;
    std::string data;
};

// The game-data reply's data (after its 12-byte header), section by section.
struct CodeRef {
    uint32_t codeIndex = 0;
    uint64_t address = 0;
};
struct GameDataEvent {
    uint32_t number = 0;
    CodeRef code;
    std::string name;
};
struct GameDataObject {
    uint32_t index = 0, flags = 0, sprite = 0, mask = 0, depth = 0, parent = 0;
    std::string name;
    std::vector<std::vector<GameDataEvent>> events;  // 15 lists
};
struct GameDataScript {
    uint32_t codeIndex = 0;  // 0xFFFFFFFF: no code
    uint64_t address = 0, entry = 0;
    std::string name;
};
struct GameDataInstance {
    CodeRef code;
    std::string name;
    uint32_t id = 0;  // the object index in the UI layers' section
};
struct GameDataRoom {
    std::string name;
    uint32_t codeIndex = 0;  // 0xFFFFFFFF: no creation code (and no address)
    uint64_t address = 0;
    std::vector<GameDataInstance> instances;
};
struct GameDataMoment {
    uint32_t time = 0;
    CodeRef code;
};
struct GameDataTimeline {
    std::string name;
    std::vector<GameDataMoment> moments;
};
struct GameData {
    bool ok = false;
    std::string failedIn;  // the first section that did not decode
    std::vector<uint32_t> tags;
    uint32_t version = 0, os = 0;
    std::vector<std::pair<uint32_t, std::string>> code;
    std::vector<GameDataObject> objects;
    std::vector<GameDataScript> scripts;
    std::vector<std::string> functions;
    std::vector<std::pair<int32_t, std::string>> variables;
    std::vector<GameDataRoom> rooms;
    std::vector<GameDataInstance> uiInstances;
    std::vector<GameDataTimeline> timelines;
};

inline CodeRef ReadCodeRef(DebugDecoder& in) {
    CodeRef ref;
    ref.codeIndex = in.U32();
    ref.address = in.U64();
    return ref;
}

inline GameDataInstance ReadInstanceEntry(DebugDecoder& in) {
    GameDataInstance entry;
    entry.code = ReadCodeRef(in);
    entry.name = in.String();
    entry.id = in.U32();
    return entry;
}

// Counts are bounded by the bytes left, so a bad reply cannot make the
// decoder loop long.
inline uint32_t ReadCount(DebugDecoder& in) {
    const uint32_t count = in.U32();
    if (count > in.size() - in.at()) {
        in.Skip(in.size() - in.at() + 1);
        return 0;
    }
    return count;
}

inline GameData DecodeGameData(const std::string& data) {
    GameData out;
    DebugDecoder in(data);
    std::string last;
    const auto note = [&](const char* section) {
        if (!in.ok() && out.failedIn.empty()) out.failedIn = last;
        last = section;
    };
    note("VER_");
    out.tags.push_back(in.U32());
    out.version = in.U32();
    out.os = in.U32();
    note("CODE");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        const uint32_t index = in.U32();
        out.code.emplace_back(index, in.String());
    }
    note("OBJ_");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        GameDataObject object;
        object.index = in.U32();
        object.flags = in.U32();
        object.sprite = in.U32();
        object.mask = in.U32();
        object.depth = in.U32();
        object.parent = in.U32();
        object.name = in.String();
        for (int type = 0; type < 15; ++type) {
            std::vector<GameDataEvent> list;
            for (uint32_t k = ReadCount(in), j = 0; in.ok() && j < k; ++j) {
                GameDataEvent event;
                event.number = in.U32();
                event.code = ReadCodeRef(in);
                event.name = in.String();
                list.push_back(event);
            }
            object.events.push_back(list);
        }
        out.objects.push_back(object);
    }
    note("SCRT");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        GameDataScript script;
        script.codeIndex = in.U32();
        if (script.codeIndex != 0xFFFFFFFFu) {
            script.address = in.U64();
            script.entry = in.U64();
        }
        script.name = in.String();
        out.scripts.push_back(script);
    }
    note("FUNC");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) out.functions.push_back(in.String());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        const int32_t id = in.S32();
        out.variables.emplace_back(id, in.String());
    }
    note("CCOD");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        GameDataRoom room;
        room.name = in.String();
        room.codeIndex = in.U32();
        if (room.codeIndex != 0xFFFFFFFFu) room.address = in.U64();
        for (uint32_t k = ReadCount(in), j = 0; in.ok() && j < k; ++j) room.instances.push_back(ReadInstanceEntry(in));
        out.rooms.push_back(room);
    }
    note("UICC");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) out.uiInstances.push_back(ReadInstanceEntry(in));
    note("TMLN");
    out.tags.push_back(in.U32());
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        GameDataTimeline timeline;
        timeline.name = in.String();
        for (uint32_t k = ReadCount(in), j = 0; in.ok() && j < k; ++j) {
            GameDataMoment moment;
            moment.time = in.U32();
            moment.code = ReadCodeRef(in);
            timeline.moments.push_back(moment);
        }
        out.timelines.push_back(timeline);
    }
    note("end");
    if (!in.AtEnd() && out.failedIn.empty()) out.failedIn = "bytes left after TMLN";
    out.ok = in.ok() && in.AtEnd();
    return out;
}

// A variable of a list sent by id or by name (instance variables, globals),
// or a struct member (by name only), with its value.
struct DecodedVariable {
    int32_t id = -1;
    std::string name;
    DecodedValue value;
};

// u32 count, then each variable by id or name and its value.
inline std::vector<DecodedVariable> ReadVariables(DebugDecoder& in) {
    std::vector<DecodedVariable> out;
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        DecodedVariable variable;
        variable.id = in.VariableId(&variable.name);
        variable.value = in.Value();
        out.push_back(variable);
    }
    return out;
}

// u32 count, then each member's name and value.
inline std::vector<DecodedVariable> ReadMembers(DebugDecoder& in) {
    std::vector<DecodedVariable> out;
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        DecodedVariable member;
        member.name = in.String();
        member.value = in.Value();
        out.push_back(member);
    }
    return out;
}

// The instance record: id and object index kept, the other 77 fixed fields,
// the layer and sequence values and the two UI-layer words read past, and
// the variables.
struct DecodedInstance {
    uint32_t id = 0;
    uint32_t objectIndex = 0;
    std::vector<DecodedVariable> variables;
};
inline DecodedInstance ReadInstanceRecord(DebugDecoder& in) {
    DecodedInstance out;
    out.id = in.U32();
    out.objectIndex = in.U32();
    in.Skip(77 * 4);
    in.Value();
    in.Value();
    in.U32();
    in.U32();
    out.variables = ReadVariables(in);
    return out;
}

// The instance list: {id, object index} pairs.
inline std::vector<std::pair<uint32_t, uint32_t>> ReadInstanceList(DebugDecoder& in) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t n = ReadCount(in), i = 0; in.ok() && i < n; ++i) {
        const uint32_t id = in.U32();
        out.emplace_back(id, in.U32());
    }
    return out;
}

class DebugTestClient {
public:
    // step runs one frame of the game while the client waits.
    explicit DebugTestClient(std::function<void()> step) : step_(std::move(step)) {}

    // Connects, reads the greeting, logs in and reads the server's reply.
    bool Connect(int32_t port) {
        socket_ = std::make_unique<zqSocket>(eSocketType_tcp, kSocketLimitScript);
        if (socket_->Connect("127.0.0.1", port) != 0) return false;
        if (Read(kHandshakeGreetingSize) != std::string(kHandshakeGreeting, size_t(kHandshakeGreetingSize))) {
            return false;
        }
        const std::string login = Words({kLoginWord1, kLoginWord2, 16, 0});
        if (socket_->Write(login.data(), int32_t(login.size())) != int32_t(login.size())) return false;
        return Read(kReplySize) == Words({kReplyWord1, kReplyWord2, 12});
    }
    // The request packet: header and data.
    bool Send(uint32_t command, const std::string& data = std::string()) {
        const std::string packet = Words({kDebugReplyMagic, 44, uint32_t(16 + data.size()), command}) + data;
        return socket_->Write(packet.data(), int32_t(packet.size())) == int32_t(packet.size());
    }
    // The next reply; withCommand false for the side file's.
    std::optional<DebugReply> ReadReply(bool withCommand = true) {
        DebugDecoder header(Read(8));
        DebugReply reply;
        if (header.U32() != kDebugReplyMagic) return std::nullopt;
        reply.size = header.U32();
        const uint32_t headerSize = withCommand ? 12 : 8;
        if (!header.ok() || reply.size < headerSize || reply.size > (64u << 20)) return std::nullopt;
        if (withCommand) reply.command = DebugDecoder(Read(4)).U32();
        reply.data = Read(int32_t(reply.size - headerSize));
        if (reply.data.size() != reply.size - headerSize) return std::nullopt;
        return reply;
    }
    void Disconnect() { socket_.reset(); }
    zqSocket* socket() { return socket_.get(); }

private:
    // count bytes, stepping frames while they come (400 frames at most);
    // fewer when they did not come.
    std::string Read(int32_t count) {
        std::string bytes;
        for (int i = 0; i < 400 && int32_t(bytes.size()) < count; ++i) {
            const int32_t available = socket_->AvailableBytes();
            if (available > 0) {
                std::string chunk(size_t(std::min(available, count - int32_t(bytes.size()))), '\0');
                const int32_t got = socket_->Read(chunk.data(), int32_t(chunk.size()));
                if (got > 0) bytes.append(chunk.data(), size_t(got));
                continue;
            }
            step_();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return bytes;
    }

    std::function<void()> step_;
    std::unique_ptr<zqSocket> socket_;
};

}  // namespace debug_client
