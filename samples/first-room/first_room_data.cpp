// Reading and checking the first-room sample's description.
#include "samples/first-room/first_room_data.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "samples/first-room/first_room_manifest.h"
#include "tools/databuild/databuild_manifest.h"

namespace first_room {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

template <size_t N, typename Item, typename NameOf>
bool CheckNames(const char* kind, const char* const (&expected)[N], const std::vector<Item>& items,
                NameOf nameOf, std::string* error) {
    for (size_t i = 0; i < N; ++i) {
        if (i >= items.size() || !items[i].present || nameOf(items[i]) != expected[i]) {
            return Fail(error, std::string(kind) + " " + std::to_string(i) + " must be \"" +
                                   expected[i] + "\", as the code refers to it by that index");
        }
    }
    return true;
}

// The event-type names of compiled event functions, by event type.
const char* EventTypeName(int32_t type) {
    switch (type) {
        case 0:
            return "Create";
        case 2:
            return "Alarm";
        case 3:
            return "Step";
        case 7:
            return "Other";
        case 8:
            return "Draw";
        case 12:
            return "CleanUp";
        case 14:
            return "PreCreate";
        default:
            return nullptr;
    }
}

// Each event's code index must be the manifest event named for its object,
// type and sub-event; a type without a known name needs the object's prefix.
bool CheckEvents(const databuild::Description& d, std::string* error) {
    if (!d.objects) return true;
    for (const databuild::ObjectDescription& object : *d.objects) {
        if (!object.present) continue;
        const std::string prefix = "vnl_Object_" + object.name.value_or("") + "_";
        for (const databuild::ObjectEvent& event : object.events) {
            if (event.code < 0) continue;
            const char* typeName = EventTypeName(event.type);
            const std::string expected =
                typeName ? prefix + typeName + "_" + std::to_string(event.subEvent) : prefix;
            const size_t code = size_t(event.code);
            const bool named =
                code < std::size(kFirstRoomManifest) &&
                kFirstRoomManifest[code].kind == vnl::ManifestKind::Event &&
                (typeName ? kFirstRoomManifest[code].name == expected
                          : std::string(kFirstRoomManifest[code].name).rfind(prefix, 0) == 0);
            if (!named) {
                return Fail(error, "event " + std::to_string(event.type) + "/" +
                                       std::to_string(event.subEvent) + " of " +
                                       object.name.value_or("?") + " names code " +
                                       std::to_string(event.code) + ", which is not " + expected +
                                       (typeName ? "" : "...") + " in the manifest");
            }
        }
    }
    return true;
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
    const size_t slash = path.find_last_of('/');
    return DescriptionFromText(
        text.str(), slash == std::string::npos ? std::string() : path.substr(0, slash), out, error);
}

bool DescriptionFromText(const std::string& json, const std::string& folder,
                         databuild::Description* out, std::string* error) {
    databuild::Description d;
    if (!databuild::DescriptionFromJson(json, &d, error, folder)) return false;
    if (d.scripts || d.globalScripts) {
        return Fail(error, "the description must not list scripts: they come from the manifest");
    }
    databuild::ApplyManifest(kFirstRoomManifest, std::size(kFirstRoomManifest), &d);
    const auto spriteName = [](const databuild::Sprite& s) { return s.name; };
    const auto objectName = [](const databuild::ObjectDescription& o) {
        return o.name.value_or("");
    };
    const auto roomName = [](const databuild::RoomDescription& r) { return r.name; };
    if (!CheckNames("sprite", kSpriteNames, d.sprites.value_or(std::vector<databuild::Sprite>{}),
                    spriteName, error) ||
        !CheckNames("object", kObjectNames,
                    d.objects.value_or(std::vector<databuild::ObjectDescription>{}), objectName,
                    error) ||
        !CheckNames("room", kRoomNames, d.rooms.value_or(std::vector<databuild::RoomDescription>{}),
                    roomName, error) ||
        !CheckEvents(d, error)) {
        return false;
    }
    *out = std::move(d);
    return true;
}

}  // namespace first_room
