// The machine tag and the four secure ds_map built-ins.
#include "runner/lib/ds_map_secure.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/base64.h"
#include "runner/core/memory_manager.h"
#include "runner/core/sha1.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_table.h"
#include "runner/data/save_paths.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/json.h"

namespace {

// Two SHA-1 digests of 40 hexadecimal digits each. TagMatches and MapAfterTag both cut the data at
// this size, so it has to change together with DsMapSecure_MachineTag.
constexpr size_t kTagSize = 80;

// Empty means the machine's own identity. No tag is cached from it, so a change counts from the
// next tag on.
std::string g_identity;

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// The override is looked at before the static, so setting and clearing it works even after the own
// identity has been worked out.
std::string MachineIdentity() {
    if (!g_identity.empty()) return g_identity;
    // Worked out once, by the first call that needs it; later changes to the files or the host
    // name go unnoticed until the process restarts.
    static const std::string own = [] {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            const std::string line = FirstLine(path);
            if (!line.empty()) return line;
        }
        // gethostname gets 255 of the 256 zeroed bytes, so the name ends in a zero byte even when
        // it is cut short.
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        return std::string(host);
    }();
    return own;
}

std::string Sha1Hex(const std::string& text) {
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, text.data(), uint32_t(text.size()));
    SHA1Result(&context);
    char hex[SHA1_TEXT_BYTES];
    SHA1_DigestText(&context, hex);
    return hex;
}

// The tag and the Base64 of the map's JSON text with its zero byte; empty
// after the handle message for an argument that names no map.
std::string SecureText(int argc, const RValue* args) {
    // Callers can take an empty string as failure, since a good result holds at least the tag.
    const int32_t map = Ds_ResolveHandle(args, argc, 0, DS_KIND_MAP, true);
    if (map < 0) return {};
    char* json = nullptr;
    DsMap_ToJSONText(map, &json);
    // A null or empty text becomes an empty JSON object, so the saved data still loads as a map.
    const char* text = json && *json ? json : "{ }";
    // The extra 1 encodes the zero byte too, so the decoded text carries its own end; "{ }" gives
    // 4 bytes.
    const int64_t length = int64_t(std::strlen(text)) + 1;
    std::vector<char> encoded(size_t(Base64_EncodedSize(length)));
    Base64_Encode(text, length, encoded.data(), int64_t(encoded.size()));
    if (json) MemoryManager_Free(json);
    return DsMapSecure_MachineTag() + encoded.data();
}

// The data begins with this machine's tag.
bool TagMatches(const uint8_t* data, size_t size) {
    // The size is tested first, so memcmp does not read past the end of short data.
    return size >= kTagSize && std::memcmp(data, DsMapSecure_MachineTag().data(), kTagSize) == 0;
}

// The map of secure data whose tag matched: its Base64 text after the tag;
// -1 for text that is no Base64 of a JSON object.
int32_t MapAfterTag(const uint8_t* data, size_t size) {
    // Needs at least kTagSize bytes, or the subtraction would wrap; callers make sure with
    // TagMatches. The copy gives the Base64 text the zero byte that raw data may lack.
    const std::string text(reinterpret_cast<const char*>(data + kTagSize), size - kTagSize);
    // The block the format gives: the JSON text always ends inside it.
    std::vector<char> decoded((size - (kTagSize - 1)) * 3 / 4 + 4);
    // With 88 bytes of data, 8 Base64 characters carry at most 6 bytes, and the block has 9 * 3 /
    // 4 + 4 = 10, zeroed beforehand.
    Base64_Decode(text.c_str(), decoded.data(), int64_t(decoded.size()), true);
    return JSON_TextToDsMap(decoded.data(), -1);
}

// For -1 the result keeps the no-handle value its caller put there first.
void SetMapResult(RValue& result, int32_t map) {
    if (map >= 0) Ds_SetHandle(&result, DS_KIND_MAP, map);
}

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    // The text is made before the file name is read, so an argument that names no map leaves the
    // file untouched.
    const std::string data = SecureText(argc, args);
    if (data.empty()) return;
    LoadSave_WriteFile(Arg_GetString(args, argc, 1), data.data(), uint32_t(data.size()));
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1);
    const std::string data = SecureText(argc, args);
    if (data.empty()) return;
    const int32_t buffer = int32_t(Arg_GetRef(args, argc, 1, int32_t(REF_BUFFER), false));
    RValue text{};
    RValue_InitUndefined(&text);
    Value_SetString(&text, data.c_str());
    RValue_InitReal(&result, Buffer_WriteValue(buffer, buffer_text, &text));
    RValue_Free(&text);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ds_SetNoHandle(&result, DS_KIND_MAP);
    uint32_t size = 0;
    uint8_t* file = LoadSave_ReadSaveFile(Arg_GetString(args, argc, 0), &size);
    if (!file) return;
    SetMapResult(result, DsMapSecure_Load(file, size));
    // The block is this function's to free; MapAfterTag parsed a copy.
    MemoryManager_Free(file);
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ds_SetNoHandle(&result, DS_KIND_MAP);
    const int64_t reference = Arg_GetRef(args, argc, 0, int32_t(REF_BUFFER), false);
    if (reference < 0) return;
    IBuffer* buffer = Buffer_FromIndex(int32_t(uint32_t(reference)));
    if (!buffer || !buffer->data) return;
    // From the read position: the tag, then on a match the text to the
    // buffer's end; what is read moves the position on.
    const uint32_t start = buffer->position < buffer->size ? buffer->position : buffer->size;
    // The start is capped at the size, so this cannot wrap; a position at the end gives 0 and no
    // match.
    const size_t available = buffer->size - start;
    const bool tagMatches = TagMatches(buffer->data + start, available);
    // The position moves even when the text then proves to be no JSON. From position 10 with
    // another machine's tag, a 200-byte buffer goes to 90 and a 60-byte one to 60.
    buffer->position = tagMatches ? buffer->size : start + uint32_t(available < kTagSize ? available : kTagSize);
    if (tagMatches) SetMapResult(result, MapAfterTag(buffer->data + start, available));
}

const LibBuiltinEntry kSecureBuiltins[] = {
    {"ds_map_secure_save", 2, F_DsMapSecureSave},
    {"ds_map_secure_save_buffer", 2, F_DsMapSecureSaveBuffer},
    {"ds_map_secure_load", 1, F_DsMapSecureLoad},
    {"ds_map_secure_load_buffer", 1, F_DsMapSecureLoadBuffer},
};

}  // namespace

int32_t DsMapSecure_Load(const uint8_t* data, size_t size) {
    return TagMatches(data, size) ? MapAfterTag(data, size) : -1;
}

std::string DsMapSecure_MachineTag() {
    const std::string identity = MachineIdentity();
    // The suffix makes the second digest differ from the first.
    return Sha1Hex(identity) + Sha1Hex(identity + "/2");
}

void DsMapSecure_SetIdentity(const std::string& identity) { g_identity = identity; }

void Builtins_DsMapSecure_Register() { LibBuiltins_AddAll(kSecureBuiltins); }
