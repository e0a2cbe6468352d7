// The digest and base64 built-ins over text and named files. Every argument
// is taken as text (numbers become their text) and ends at its first NUL.
#include "runner/lib/builtins_digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/base64.h"
#include "runner/core/md5.h"
#include "runner/core/sha1.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/data/file_exists.h"
#include "runner/data/load_save_file.h"
#include "runner/data/save_paths.h"

namespace {

// Save-area files are fed to the digest in pieces of this size.
constexpr size_t kFilePiece = 2048;
constexpr size_t kPathBytes = 4096;

// The two digests behind one face, so each built-in is written once.
struct Md5 {
    MD5Context context;
    Md5() { MD5Init(&context); }
    void Feed(const void* bytes, uint32_t length) { MD5Update(&context, bytes, length); }
    void Text(RValue& result) {
        MD5Final(&context);
        char text[MD5_TEXT_BYTES];
        MD5_DigestText(&context, text);
        Value_SetString(&result, text);
    }
};
struct Sha1 {
    SHA1Context context;
    Sha1() { SHA1Reset(&context); }
    void Feed(const void* bytes, uint32_t length) { SHA1Input(&context, bytes, length); }
    void Text(RValue& result) {
        SHA1Result(&context);
        char text[SHA1_TEXT_BYTES];
        SHA1_DigestText(&context, text);
        Value_SetString(&result, text);
    }
};

// Feeds any length, in pieces the digests' 32-bit counts can take.
template <typename Digest>
void FeedAll(Digest& digest, const uint8_t* bytes, size_t length) {
    constexpr size_t kMostAtOnce = size_t{1} << 30;
    while (length > 0) {
        const size_t piece = std::min(length, kMostAtOnce);
        digest.Feed(bytes, static_cast<uint32_t>(piece));
        bytes += piece;
        length -= piece;
    }
}

const char* TextArg(int argc, const RValue* args) { return Arg_GetString(args, argc, 0); }

template <typename Digest>
void DigestUtf8(RValue& result, int argc, RValue* args) {
    const char* text = TextArg(argc, args);
    Digest digest;
    FeedAll(digest, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    digest.Text(result);
}

// The text as UTF-16 code units, each two bytes low byte first: a code
// point above U+FFFF as its surrogate pair.
template <typename Digest>
void DigestUnicode(RValue& result, int argc, RValue* args) {
    const char* text = TextArg(argc, args);
    Digest digest;
    uint8_t units[512];
    size_t used = 0;
    auto put = [&](uint32_t unit) {
        if (used + 2 > sizeof units) {
            digest.Feed(units, static_cast<uint32_t>(used));
            used = 0;
        }
        units[used++] = static_cast<uint8_t>(unit & 0xFF);
        units[used++] = static_cast<uint8_t>((unit >> 8) & 0xFF);
    };
    for (uint32_t code = UTF8_DecodeChar(&text); code != 0; code = UTF8_DecodeChar(&text)) {
        if (code < 0x10000) {
            put(code);
        } else {
            const uint32_t above = code - 0x10000;
            put(0xD800 + (above >> 10));
            put(0xDC00 + (above & 0x3FF));
        }
    }
    digest.Feed(units, static_cast<uint32_t>(used));
    digest.Text(result);
}

// A save-area file read in pieces up to the length it had when opened;
// false when it cannot be opened.
template <typename Digest>
bool DigestSaveFile(Digest& digest, const char* name) {
    char path[kPathBytes];
    if (LoadSave_MapToSavePath(path, sizeof path, name) != 0 || path[0] == '\0') return false;
    FILE* file = File_OpenUTF8(path, "rb");
    if (!file) return false;
    long remaining = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) remaining = std::ftell(file);
    if (remaining < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    uint8_t piece[kFilePiece];
    while (remaining > 0) {
        const size_t wanted = std::min(kFilePiece, static_cast<size_t>(remaining));
        const size_t got = std::fread(piece, 1, wanted, file);
        if (got == 0) break;
        digest.Feed(piece, static_cast<uint32_t>(got));
        remaining -= static_cast<long>(got);
    }
    std::fclose(file);
    return true;
}

// The file of the name, from the save area first, then the program folder;
// the empty text when it is in neither or cannot be read.
template <typename Digest>
void DigestFile(RValue& result, int argc, RValue* args) {
    const char* name = TextArg(argc, args);
    Digest digest;
    bool read = false;
    if (LoadSave_SaveFileExists(name)) {
        read = DigestSaveFile(digest, name);
    } else if (LoadSave_FileExists(name)) {
        std::unique_ptr<LoadSaveFile> file = LoadSave_FileOpen(name, "rb");
        if (file && file->buffer) {
            const IBuffer& bytes = *file->buffer;
            FeedAll(digest, bytes.data, bytes.data ? bytes.size : 0);
            read = true;
        }
    }
    if (read) {
        digest.Text(result);
    } else {
        Value_SetString(&result, "");
    }
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = TextArg(argc, args);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const int64_t encoded = Base64_EncodedSize(length);
    // Encoded straight into the new string's own text.
    RValue out{};
    char* into = Value_NewStringText(&out, encoded - 1);
    if (!into) return;
    Base64_Encode(text, length, into, encoded);
    RValue_Free(&result);
    result = out;
}

// Decoding stops at "=" or the first character outside the alphabet, and
// the result ends at the first zero byte decoded.
void F_Base64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = TextArg(argc, args);
    const size_t length = std::strlen(text);
    std::string bytes(3 * length / 4 + 4, '\0');
    Base64_Decode(text, bytes.data(), static_cast<int64_t>(bytes.size()), true);
    Value_SetString(&result, bytes.c_str());
}

void F_Md5StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DigestUnicode<Md5>(result, argc, args);
}
void F_Md5StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DigestUtf8<Md5>(result, argc, args);
}
void F_Md5File(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { DigestFile<Md5>(result, argc, args); }
void F_Sha1StringUnicode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DigestUnicode<Sha1>(result, argc, args);
}
void F_Sha1StringUtf8(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DigestUtf8<Sha1>(result, argc, args);
}
void F_Sha1File(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DigestFile<Sha1>(result, argc, args);
}

const BuiltinRow kDigestRows[] = {
    {"base64_encode", 1, F_Base64Encode},
    {"base64_decode", 1, F_Base64Decode},
    {"md5_string_unicode", 1, F_Md5StringUnicode},
    {"md5_string_utf8", 1, F_Md5StringUtf8},
    {"md5_file", 1, F_Md5File},
    {"sha1_string_unicode", 1, F_Sha1StringUnicode},
    {"sha1_string_utf8", 1, F_Sha1StringUtf8},
    {"sha1_file", 1, F_Sha1File},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DigestRows() { return kDigestRows; }
