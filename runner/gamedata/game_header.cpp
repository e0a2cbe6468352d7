// Reading of the game-data header by format version.
#include "runner/gamedata/game_header.h"

#include <cstring>

// Turns a header chunk into a GameHeader, group by group, as far as its format version goes. The
// base fields must be read first, because they supply the version that later groups test. Newer
// formats insert fields before the room order, so that list starts at a version-dependent offset,
// and the game speed behind it moves with the list's length. The caller's header and the file's
// version change only after all groups have succeeded.
uint32_t GameHeader_RoomOrderOffset(uint8_t version) {
    if (version < 8) return 0x2C;
    if (version < 10) return 0x64;
    if (version == 10) return 0x68;
    if (version == 11) return 0x70;
    if (version == 12) return 0x78;
    if (version == 13) return 0x7C;
    return 0x80;
}

namespace {

// Fields every version has.
bool ReadBase(ChunkReader& r, GameHeader& h) {
    const char* name = nullptr;
    const char* folder = nullptr;
    // The chain stops at the first field that fails, so the error names that field.
    bool ok = r.U8(0x00, &h.quiet) && r.U8(0x01, &h.version) && r.Text(0x08, &name) &&
              r.U32(0x0C, &h.lastInstanceId) && r.U32(0x10, &h.lastTileId) && r.U32(0x14, &h.gameId);
    for (uint32_t i = 0; ok && i < 4; ++i) ok = r.U32(0x18 + 4 * i, &h.keptWords[i]);
    ok = ok && r.Text(0x28, &folder);
    if (!ok) return false;
    // A null text, from offset 0, leaves the member at its default.
    if (name) h.name = name;
    if (folder) h.folderName = folder;
    return true;
}

// Window size, option word and the kept fields that follow (version 8 on).
bool ReadWindow(ChunkReader& r, GameHeader& h, bool inAWindow) {
    if (h.version < 8) return true;
    if (!r.U32(0x3C, &h.windowWidth) || !r.U32(0x40, &h.windowHeight) || !r.U32(0x44, &h.optionWord) ||
        !r.U32(0x48, &h.word48) || !r.Fits(0x4C, 16, 1, "kept field at 0x4C") || !r.U64(0x5C, &h.value5C)) {
        return false;
    }
    std::memcpy(h.field4C, r.Data() + 0x4C, sizeof h.field4C);
    // The command line wins over the file: the bit is cleared in the kept word, so later readers
    // of it see a windowed game.
    if (inAWindow) h.optionWord &= ~HEADER_OPTION_FULLSCREEN;
    h.windowStateWidth = h.windowWidth;
    h.windowStateHeight = h.windowHeight;
    return true;
}

// Display name, kept words and the feature mask (versions 10 to 14).
bool ReadLaterFields(ChunkReader& r, GameHeader& h) {
    if (h.version >= 10) {
        const char* display = nullptr;
        if (!r.Text(0x64, &display)) return false;
        if (display) h.displayName = display;
    }
    if (h.version >= 11 && (!r.S32(0x68, &h.kept68[0]) || !r.S32(0x6C, &h.kept68[1]))) return false;
    if (h.version >= 12) {
        // A low word of 0x80000000 widens to 0xFFFFFFFF80000000, which sets all upper bits
        // whatever the high word holds.
        int32_t low = 0;
        int32_t high = 0;
        if (!r.S32(0x70, &low) || !r.S32(0x74, &high)) return false;
        // The low word is widened with its sign, as files have always been read.
        h.featureMask = uint64_t(int64_t(low)) | uint64_t(uint32_t(high)) << 32;
    }
    if (h.version >= 13 && !r.U32(0x78, &h.word78)) return false;
    if (h.version >= 14 && !r.U32(0x7C, &h.word7C)) return false;
    return true;
}

// Room order list and, from version 14, the game speed after five kept u64s.
bool ReadRoomOrder(ChunkReader& r, GameHeader& h) {
    const uint32_t at = GameHeader_RoomOrderOffset(h.version);
    uint32_t count = 0;
    if (!r.U32(at, &count) || !r.Fits(at + 4, count, 4, "room order")) return false;
    h.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) h.roomOrder[i] = ReadLE32(r.Data() + at + 4 + 4 * i);
    if (h.version < 14) return true;
    // The 44 bytes are the count word and five u64s, 4 + 40. For version 14 with 3 rooms the speed
    // lies at 0x80 + 44 + 12 = 0xB8.
    const uint64_t speedAt = uint64_t(at) + 44 + 4 * uint64_t(count);
    // Checked in 64 bits here because F32 takes a 32-bit offset; after this test the cast below
    // loses nothing.
    if (speedAt + 4 > r.Size()) {
        return r.Fail("game speed at 0x%llX runs past the chunk end (chunk size %u)",
                      static_cast<unsigned long long>(speedAt), r.Size());
    }
    h.hasGameSpeed = r.F32(uint32_t(speedAt), &h.gameSpeed);
    return h.hasGameSpeed;
}

}  // namespace

bool GameHeader_Parse(const uint8_t* chunk, uint32_t size, uint32_t tag, GameDataFile& file, bool inAWindow,
                      GameHeader* header) {
    ChunkReader r(file, tag, chunk, size);
    // Built in a local, so a failed parse leaves the caller's header alone.
    GameHeader h;
    if (!ReadBase(r, h) || !ReadWindow(r, h, inAWindow) || !ReadLaterFields(r, h) || !ReadRoomOrder(r, h)) {
        return false;
    }
    h.present = true;
    // Below version 8 the option word is not read, so these flags follow its default.
    h.externalBuiltinsOff = (h.optionWord & HEADER_OPTION_NO_EXTERNAL_BUILTINS) != 0;
    h.extensionSwitch = (h.optionWord & HEADER_OPTION_EXTENSION_SWITCH) != 0;
    h.bit17 = (h.optionWord & HEADER_OPTION_BIT17) != 0;
    h.newFormat = h.version >= HEADER_NEW_FORMAT_VERSION;
    // Chunk readers given this file take the format from here, so the header must be parsed before
    // those that depend on it.
    file.version = h.version;
    *header = std::move(h);
    return true;
}
