// Reading and checking the first-room sample's description.
#include "samples/first-room/first_room_data.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "samples/first-room/first_room_manifest.h"
#include "tools/databuild/databuild_check.h"
#include "tools/databuild/databuild_manifest.h"

namespace first_room {

namespace {

// Turns the sample's JSON description into a checked databuild::Description. LoadDescription reads
// the file and hands its text and folder to DescriptionFromText, which parses it, sets the scripts
// from the manifest and compares the result with the names the code uses. The caller's description
// is assigned after the last check passes, so a failure leaves it as it was.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

std::string SourceFolder() {
    return FIRST_ROOM_SOURCE_DIR;
}

bool LoadDescription(const std::string& path, databuild::Description* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    // The folder is what precedes the last slash: "data/first_room.json" gives "data", and a bare
    // file name gives an empty folder.
    const size_t slash = path.find_last_of('/');
    return DescriptionFromText(
        text.str(), slash == std::string::npos ? std::string() : path.substr(0, slash), out, error);
}

bool DescriptionFromText(const std::string& json, const std::string& folder,
                         databuild::Description* out, std::string* error) {
    databuild::Description d;
    if (!databuild::DescriptionFromJson(json, &d, error, folder)) return false;
    // Tested before the manifest is applied, while a script list can still only have come from the
    // JSON.
    if (d.scripts || d.globalScripts) {
        return Fail(error, "the description must not list scripts: they come from the manifest");
    }
    databuild::ApplyManifest(kFirstRoomManifest, std::size(kFirstRoomManifest), &d);
    databuild::CodeUses uses;
    uses.manifest = kFirstRoomManifest;
    uses.sprites = kSprites;
    uses.objects = kObjects;
    uses.rooms = kRooms;
    const std::vector<databuild::Finding> findings =
        databuild::CheckAgainstCode(uses, databuild::CheckedAssetsOf(d, "first_room.json"));
    if (databuild::FindingsFail(findings, true)) return Fail(error, databuild::FormatFindings(findings));
    *out = std::move(d);
    return true;
}

}  // namespace first_room
