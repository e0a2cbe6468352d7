// Shared by the tests of the game's structure (objects, rooms, particle
// systems from text): a copy of assets/ with the image fixture's sprites and
// tile set, three objects, a particle system of two emitters and two rooms,
// whose variations make each fault the check looks for.
#pragma once

#include <map>
#include <string>

#include "tests/game/game_images_fixture.h"

// What a fixture's files differ in from the consistent one.
struct StructureVariation {
    const char* baseParent = nullptr;     // obj_base's parent
    const char* otherObject = "obj_base"; // what rm_two places
    const char* tileSet = "ts_a";         // the tile map's set
    bool smallMap = false;                // 99 x 100 instead of 100 x 100
    const char* placed = "obj_child";     // the second instance of rm_fix
    const char* decorLayer = "Decor";     // the assets layer's name
};

// The 100 x 100 grid of rm_fix's tile map: a border of tile 1, a diagonal
// of tile 2, tile 0 elsewhere.
inline uint32_t StructureFixtureCell(int32_t x, int32_t y) {
    if (x == 0 || y == 0 || x == 99 || y == 99) return 1;
    return x == y ? 2 : 0;
}

inline std::string StructureFixtureRows(int32_t width) {
    std::string rows;
    for (int32_t y = 0; y < 100; ++y) {
        rows += y ? ",\n    \"" : "\n    \"";
        for (int32_t x = 0; x < width; ++x) rows += ".#/"[StructureFixtureCell(x, y)];
        rows += "\"";
    }
    return rows;
}

inline std::map<std::string, std::string> StructureFixtureFiles(const StructureVariation& v = {}) {
    std::map<std::string, std::string> files = FixtureMaps();
    // No sounds, and of the fonts and shaders only the two the text library
    // starts with (the game's code runs on the fixture): the structure needs
    // none, and rendering them would take most of each fixture's making.
    files["index/sounds.txt"] = "";
    files["index/fonts.txt"] = "0 ruzovazo_fallback_font DejaVuSans.ttf size=20,ranges=ascii\n";
    files["index/shaders.txt"] = "15 __shd_ruzovazo_text - -\n";
    files["fonts/texts.txt"] = "";
    files["index/objects.txt"] =
        "0 obj_base objects/obj_base.json -\n"
        "1 obj_child objects/obj_child.json -\n"
        "2 obj_keeper objects/obj_keeper.json -\n"
        "4 obj_plain - -\n";
    files["index/particles.txt"] =
        "0 ps_two particles/ps_two.json stream\n"
        "2 ps_none - stream\n";
    files["index/rooms.txt"] =
        "0 rm_fix rooms/rm_fix.json -\n"
        "1 rm_two rooms/rm_two.json -\n"
        "9 rm_last - -\n";
    files["objects/obj_base.json"] =
        std::string("{\"sprite\": \"spr_a\", \"mask\": \"spr_mask\", \"depth\": 10,") +
        (v.baseParent ? std::string(" \"parent\": \"") + v.baseParent + "\"," : std::string()) +
        " \"events\": {\"Create_0\": null, \"Step_2\": null, \"Draw_64\": null}}";
    files["objects/obj_child.json"] =
        "{\"parent\": \"obj_base\", \"visible\": false, \"solid\": true,"
        " \"events\": {\"KeyPress_77\": null, \"Other_4\": null, \"Alarm_0\": null}}";
    files["objects/obj_keeper.json"] =
        "{\"persistent\": true, \"sprite\": \"spr_own\", \"events\": {\"PreCreate_0\": null, \"CleanUp_0\": null}}";
    files["particles/ps_two.json"] =
        "{\"origin\": [4, -2], \"drawOrder\": 1, \"emitters\": [\n"
        "  {\"mode\": 0, \"number\": 2, \"width\": 40, \"height\": 30, \"sprite\": \"spr_a\",\n"
        "   \"lifeMin\": 30, \"lifeMax\": 50, \"colours\": [\"aqua\", \"white 0.5\", \"#102030 0\"]},\n"
        "  {\"mode\": 1, \"number\": 6, \"shape\": 3, \"colours\": [\"foam\", \"foam\", \"foam 0\"]}]}";
    files["rooms/rm_fix.json"] =
        std::string("{\"size\": [320, 200], \"speed\": 30, \"creationCode\": \"vnl_Room_rm_fix_Create\",\n"
                    " \"creationOrder\": [1, 0],\n"
                    " \"views\": [{\"visible\": true, \"wview\": 320, \"hview\": 200, \"wport\": 640, \"hport\": 400},\n"
                    "   {}, {}, {}, {}, {}, {}, {\"xview\": 7}],\n"
                    " \"layers\": [\n"
                    "  {\"name\": \"Back\", \"kind\": \"background\", \"depth\": 9000, \"colour\": \"night\"},\n"
                    "  {\"name\": \"Instances\", \"kind\": \"instances\", \"depth\": 0, \"instances\": [\n"
                    "    {\"object\": \"obj_keeper\", \"x\": 10, \"y\": 20, \"scale\": [2, 0.5], \"angle\": 90,\n"
                    "     \"colour\": \"red 0.5\", \"imageIndex\": 1, \"imageSpeed\": 0,\n"
                    "     \"preCreate\": \"vnl_RoomCC_rm_fix_0_PreCreate\", \"create\": \"vnl_RoomCC_rm_fix_0_Create\"},\n"
                    "    {\"object\": \"") +
        v.placed +
        "\", \"x\": 30, \"y\": 40}]},\n"
        "  {\"name\": \"" +
        v.decorLayer +
        "\", \"kind\": \"assets\", \"depth\": -100, \"offset\": [3, 4],\n"
        "   \"sprites\": [{\"sprite\": \"spr_own\", \"x\": 50, \"y\": 60, \"frame\": 0, \"colour\": \"gold\"}],\n"
        "   \"particles\": [{\"name\": \"spray\", \"system\": \"ps_two\", \"x\": 70, \"y\": 80}]},\n"
        "  {\"name\": \"Tiles\", \"kind\": \"tile map\", \"depth\": 5000, \"tileSet\": \"" +
        v.tileSet +
        "\",\n"
        "   \"legend\": {\".\": 0, \"#\": 1, \"/\": 2}, \"rows\": [" +
        StructureFixtureRows(v.smallMap ? 99 : 100) + "]}]}\n";
    files["rooms/rm_two.json"] =
        std::string("{\"layers\": [{\"name\": \"Instances\", \"kind\": \"instances\", \"instances\": [\n"
                    "  {\"object\": \"") +
        v.otherObject + "\", \"x\": 1, \"y\": 2}]}]}\n";
    return files;
}

// A fixture folder of the variation.
inline std::string StructureFixtureFolder(const std::string& name, const StructureVariation& v = {}) {
    return FixtureFolder(name, kFixtureSprites, kFixtureTilesets, StructureFixtureFiles(v));
}
