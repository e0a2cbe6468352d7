// game_databuild: writes the game's data file from its assets folder and
// checks it against the game's manifest header.
// Usage: game_databuild [--strict] [--wav-sounds] [--sound-cache <folder>] <assets folder> <output file>
//        game_databuild --preview <folder> <assets folder>
//        game_databuild --layout-tree <node table> <room file>
// --layout-tree lays the skill tree's nodes out around the room's centre
// and writes their positions into the room file (game_assets.h, LayoutTree).
// --wav-sounds writes the sounds as in-memory WAV images instead of Ogg
// Vorbis, for tests of that path. --sound-cache keeps each rendered sound in
// the folder and takes from it the sounds rendered before
// (game_sound_cache.h).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: game_databuild [--strict] [--wav-sounds] [--sound-cache <folder>] <assets folder> <output file>\n"
                 "       game_databuild --preview <folder> <assets folder>\n"
                 "       game_databuild --layout-tree <node table> <room file>\n");
    return 2;
}

bool Make(const char* assets, const game::BuildSwitches& switches, game::AssetFolder* folder,
          game::GameData* data) {
    std::vector<std::string> errors;
    if (!game::ReadAssetFolder(assets, folder, &errors) ||
        !game::MakeGameData(*folder, game::kManifest, GAME_FONT_DIR, data, &errors, switches)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s/%s\n", assets, e.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Lays the tree of the node table out into the room file.
int RunLayoutTree(const char* tableFile, const char* roomFile) {
    std::string table, room, out;
    std::vector<std::string> errors;
    if (!game::ReadTextFile(tableFile, &table) || !game::ReadTextFile(roomFile, &room)) {
        std::fprintf(stderr, "game_databuild: cannot read %s or %s\n", tableFile, roomFile);
        return 1;
    }
    if (!game::LayoutTree(table, tableFile, room, roomFile, &out, &errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    if (out == room) return 0;
    std::ofstream file(roomFile, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::fprintf(stderr, "game_databuild: cannot write %s\n", roomFile);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--layout-tree") == 0) return RunLayoutTree(argv[2], argv[3]);
    const bool preview = argc == 4 && std::strcmp(argv[1], "--preview") == 0;
    bool strict = false;
    game::BuildSwitches switches;
    int first = 1;
    for (; !preview && first < argc - 2; ++first) {
        if (std::strcmp(argv[first], "--strict") == 0) strict = true;
        else if (std::strcmp(argv[first], "--wav-sounds") == 0) switches.wavSounds = true;
        else if (std::strcmp(argv[first], "--sound-cache") == 0 && first + 1 < argc - 2) {
            switches.soundCache = argv[++first];
            switches.writeSoundCache = true;
        } else return Usage();
    }
    if (!preview && argc - first != 2) return Usage();
    const char* assets = preview ? argv[3] : argv[argc - 2];
    game::AssetFolder folder;
    game::GameData data;
    if (!Make(assets, switches, &folder, &data)) return 1;
    const std::vector<databuild::Finding> findings = game::CheckGameAgainstCode(data.checked);
    std::fputs(databuild::FormatFindings(findings).c_str(), stdout);
    if (databuild::FindingsFail(findings, strict)) {
        std::fprintf(stderr, "game_databuild: the data does not agree with the code%s\n",
                     strict ? " (strict: listed findings count)" : "");
        return 1;
    }
    if (preview) {
        std::string error;
        if (!game::WritePreview(folder, data, argv[2], GAME_FONT_DIR "/DejaVuSansMono.ttf",
                                &error)) {
            std::fprintf(stderr, "game_databuild: preview: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::string error;
    const std::vector<uint8_t> bytes = databuild::Build(data.description, &error);
    std::ofstream out(argv[argc - 1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "game_databuild: cannot write %s %s\n", argv[argc - 1], error.c_str());
        return 1;
    }
    return 0;
}
