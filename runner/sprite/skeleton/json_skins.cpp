// The skeleton JSON reader's skins and attachments.
#include <memory>

#include "runner/sprite/skeleton/attachment_loader.h"
#include "runner/sprite/skeleton/json_reader.h"

namespace skel {
namespace {

// Holds a new attachment until a skin takes it.
struct AttachmentHold {
    Attachment* attachment = nullptr;
    // Runs on every way out of the holding scope, including the throw inside Fail, so a half-read
    // attachment is disposed of. ReadAttachment clears the pointer before it returns, which keeps
    // this from disposing of what it hands out.
    ~AttachmentHold() { Attachment_Dispose(attachment); }
};

}  // namespace

// The array's length alone picks the form. For 3 vertices, 6 numbers are plain x, y pairs; any
// other length is read as weighted, where each vertex is a bone count followed by four numbers per
// bone: the bone's index, then three that go to vertices. The weighted form fills bones with
// counts and indexes mixed, so 2 bones give 2, i, j there and six floats in vertices.
void JsonReader::ReadVertices(json_object* map, VertexAttachment* attachment, int64_t vertexCount,
                              std::string_view item) {
    json_object* vertices = Array(map, "vertices", item);
    // A missing array counts as length 0, which passes the next check only for a vertexCount of 0.
    const size_t length = vertices ? json_object_array_length(vertices) : 0;
    // A vertex takes at least two numbers unweighted and one (a zero bone
    // count) weighted: a count beyond that cannot fit.
    if (vertexCount < 0 || uint64_t(vertexCount) > length) Fail("Bad vertices of %.*s", Len(item), item.data());
    // Counts floats, two per vertex, in both forms. The check above has already bounded
    // vertexCount by the array's length.
    attachment->worldVerticesLength = int32_t(vertexCount * 2);
    if (length == size_t(vertexCount) * 2) {
        attachment->vertices.resize(length);
        for (size_t i = 0; i < length; ++i) attachment->vertices[i] = NumberAt(vertices, i, item);
        return;
    }
    const int32_t boneCount = int32_t(Data()->bones.size());
    size_t at = 0;
    // The length is an upper bound for both lists, since each number read adds at most one entry
    // to one of them; the pushes below never reallocate.
    attachment->bones.reserve(length);
    attachment->vertices.reserve(length);
    for (int64_t v = 0; v < vertexCount; ++v) {
        if (at >= length) Fail("Bad vertices of %.*s", Len(item), item.data());
        const int32_t n = IntAt(vertices, at++, item);
        // Here at is already past the count, and dividing the remainder avoids multiplying an
        // unchecked n. With 5 numbers and one vertex, (5 - 1) / 4 allows 1 bone and refuses 2.
        // Passing this also keeps the reads at + 1 to at + 3 below inside the array.
        if (n < 0 || uint64_t(n) > (length - at) / 4) Fail("Bad vertices of %.*s", Len(item), item.data());
        attachment->bones.push_back(n);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t bone = IntAt(vertices, at, item);
            // Bone indexes are checked against the bones already in the skeleton data, so the
            // bones must be read before any skin.
            if (bone < 0 || bone >= boneCount) Fail("Index out of range: bone %d of %.*s", bone, Len(item), item.data());
            attachment->bones.push_back(bone);
            attachment->vertices.push_back(NumberAt(vertices, at + 1, item));
            attachment->vertices.push_back(NumberAt(vertices, at + 2, item));
            attachment->vertices.push_back(NumberAt(vertices, at + 3, item));
            at += 4;
        }
    }
    // Numbers left over mean the bone counts and vertexCount disagree with the array, so the text
    // is refused rather than partly used.
    if (at != length) Fail("Bad vertices of %.*s", Len(item), item.data());
}

// Makes one attachment through the loader and fills it by type. A missing type means "region", and
// a missing path means the attachment's own name. The caller owns the result; a failure never
// returns, it throws.
Attachment* JsonReader::ReadAttachment(json_object* map, Skin& skin, std::string_view name) {
    const std::string_view type = Text(map, "type", "region", name);
    json_object* sequence = nullptr;
    // A sequence of JSON null passes as if absent; any other value is refused.
    if (json_object_object_get_ex(map, "sequence", &sequence) && sequence != nullptr) {
        Fail("Unsupported: sequence of attachment %.*s", Len(name), name.data());
    }
    const std::string_view path = Text(map, "path", name, name);
    // Each branch puts its new object here before reading further members, because any of those
    // reads may throw.
    AttachmentHold hold;
    if (type == "region") {
        RegionAttachment* region = loader_->NewRegionAttachment(skin, name, path);
        if (region == nullptr) Fail("%s", loader_->Error());
        hold.attachment = region;
        region->x = Number(map, "x", 0, name);
        region->y = Number(map, "y", 0, name);
        region->rotation = Number(map, "rotation", 0, name);
        region->scaleX = Number(map, "scaleX", 1, name);
        region->scaleY = Number(map, "scaleY", 1, name);
        region->width = Number(map, "width", 0, name);
        region->height = Number(map, "height", 0, name);
        region->color = ColorOf(map, "color", Color{}, true, name);
        // Comes after the position, scale and size are set, so that it works on the values just
        // read.
        region->UpdateRegion();
    } else if (type == "mesh") {
        MeshAttachment* mesh = loader_->NewMeshAttachment(skin, name, path);
        if (mesh == nullptr) Fail("%s", loader_->Error());
        hold.attachment = mesh;
        json_object* uvs = Array(map, "uvs", name);
        const size_t uvCount = uvs ? json_object_array_length(uvs) : 0;
        // The uvs come in pairs and their number sets the vertex count passed to ReadVertices: 8
        // numbers mean 4 vertices.
        if (uvCount % 2 != 0) Fail("Bad uvs of %.*s", Len(name), name.data());
        mesh->regionUVs.resize(uvCount);
        for (size_t i = 0; i < uvCount; ++i) mesh->regionUVs[i] = NumberAt(uvs, i, name);
        ReadVertices(map, mesh, int64_t(uvCount / 2), name);
        json_object* triangles = Array(map, "triangles", name);
        const size_t triangleCount = triangles ? json_object_array_length(triangles) : 0;
        if (triangleCount % 3 != 0) Fail("Bad triangles of %.*s", Len(name), name.data());
        mesh->triangles.resize(triangleCount);
        for (size_t i = 0; i < triangleCount; ++i) {
            const int32_t index = IntAt(triangles, i, name);
            // Checked only after the uvs and vertices are in place, so that VertexCount()
            // describes the finished mesh. A mesh of 4 vertices accepts indexes 0 to 3.
            if (index < 0 || index >= mesh->VertexCount()) {
                Fail("Index out of range: triangle vertex %d of %.*s", index, Len(name), name.data());
            }
            mesh->triangles[i] = index;
        }
        mesh->color = ColorOf(map, "color", Color{}, true, name);
        mesh->hullLength = Int(map, "hull", 0, name);
        if (json_object* edges = Array(map, "edges", name)) {
            mesh->edges.resize(json_object_array_length(edges));
            for (size_t i = 0; i < mesh->edges.size(); ++i) mesh->edges[i] = IntAt(edges, i, name);
        }
        mesh->width = Number(map, "width", 0, name);
        mesh->height = Number(map, "height", 0, name);
        mesh->UpdateUVs();
    } else if (type == "boundingbox") {
        BoundingBoxAttachment* box = loader_->NewBoundingBoxAttachment(skin, name);
        if (box == nullptr) Fail("%s", loader_->Error());
        hold.attachment = box;
        ReadVertices(map, box, Int(map, "vertexCount", 0, name), name);
    } else if (type == "clipping") {
        ClippingAttachment* clip = loader_->NewClippingAttachment(skin, name);
        if (clip == nullptr) Fail("%s", loader_->Error());
        hold.attachment = clip;
        bool hasEnd = false;
        const std::string_view end = Text(map, "end", "", name, &hasEnd, true);
        // With end absent or null, endSlot keeps the value it was made with. A name that is given
        // must be a known slot, or the read fails.
        if (hasEnd) clip->endSlot = NeedSlot(end);
        ReadVertices(map, clip, Int(map, "vertexCount", 0, name), name);
    } else if (type == "point") {
        hold.attachment = loader_->NewPointAttachment(skin, name);
    } else if (type == "path") {
        hold.attachment = loader_->NewPathAttachment(skin, name);
    } else if (type == "linkedmesh") {
        Fail("Unsupported: linkedmesh %.*s", Len(name), name.data());
    } else {
        Fail("Unsupported: attachment type %.*s of %.*s", Len(type), type.data(), Len(name), name.data());
    }
    // Catches a null from the point and path loaders, whose branches do not check for themselves.
    if (hold.attachment == nullptr) Fail("%s", loader_->Error());
    Attachment* made = hold.attachment;
    // Passes ownership to the caller; without this the hold would dispose of the attachment being
    // returned.
    hold.attachment = nullptr;
    return made;
}

// Expects an array. Slots must already be indexed, as each attachment entry is looked up by its
// slot's name.
void JsonReader::ReadSkins(json_object* skins) {
    const size_t n = json_object_array_length(skins);
    SkeletonData* data = Data();
    // With the room reserved, the push_back below has no need to reallocate, so it cannot throw
    // and lose the new Skin.
    data->skins.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* map = AsObject(json_object_array_get_idx(skins, i), "skin");
        bool named = false;
        const std::string_view name = Text(map, "name", "", "skin", &named);
        if (!named) Fail("Skin %zu has no name", i);
        RefuseConstraints(map, name);
        // The skin joins the data before its attachments are read, so after a later failure it is
        // still reachable from there.
        data->skins.push_back(new Skin(name));
        Skin& skin = *data->skins.back();
        // An existing entry is left alone: if skins 0 and 2 share a name, the index stays 0.
        skinIndex_.try_emplace(std::string_view(skin.Name()), int32_t(i));
        // The first skin named "default" is kept as the fallback that Skeleton::GetAttachment
        // searches.
        if (data->defaultSkin == nullptr && name == "default") data->defaultSkin = &skin;
        json_object* attachments = Object(map, "attachments", name);
        // A skin without attachments is valid and stays in the list.
        if (attachments == nullptr) continue;
        json_object_object_foreach(attachments, slotName, entries) {
            const int32_t slotIndex = NeedSlot(slotName);
            // Called only for its check: the foreach below needs a real object.
            AsObject(entries, slotName);
            json_object_object_foreach(entries, entryName, value) {
                // ReadAttachment returns a bare pointer, so it goes straight into a hold that
                // covers a throw from SetAttachment.
                AttachmentHold made{ReadAttachment(AsObject(value, entryName), skin, entryName)};
                skin.SetAttachment(slotIndex, entryName, made.attachment);
            }
        }
    }
}

}  // namespace skel
