// What the skeleton kit's tests share: the fixture files (a jointed figure,
// its atlas in both spellings and its page images), a text dump of skeleton
// data for the golden comparison, page hooks that record their calls, the
// figure posed in world space, and the figure driven by an animation state
// with its listener's calls written down.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <memory>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"

namespace skeleton_fixture {

// Supplies fixture texts and turns what the kit makes of them into strings and floats that tests
// can compare. Dump walks a SkeletonData in its stored order, passing attachments and timelines to
// their own writers and numbers through Num, so that small rounding differences seldom show.
// PosedFigure and DriveFigureState run the longer path of reading, posing and applying, and return
// world vertices and listener calls. SKELETON_FIXTURES_DIR must be a string literal, since it is
// joined to the slash at compile time.
inline std::string FixturePath(const char* name) { return std::string(SKELETON_FIXTURES_DIR "/") + name; }

// Opened in binary so that line ends and byte counts reach the readers unchanged. A file that
// cannot be opened gives an empty string, not an error, so callers notice it only through what
// they read from it.
inline std::string ReadFixture(const char* name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Numbers as the dump writes them: up to 4 decimals, no trailing zeros.
inline std::string Num(double v) {
    char buffer[64];
    // The fixed four decimals put a point in the text, so stripping zeros stops there and leaves
    // whole numbers intact: 100 becomes "100.0000", then "100.", then "100".
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0"; without this
    // line it would differ from a plain zero.
    if (s == "-0") s = "0";
    return s;
}

// Works for any container with size() and indexing whose elements convert to double, integers
// included. {1, 2.5} gives "[1 2.5]" and an empty container "[]".
template <class V>
std::string List(const V& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) s += (i ? " " : "") + Num(double(values[i]));
    return s + "]";
}

inline std::string ColorText(const skel::Color& c) {
    return Num(c.r) + "," + Num(c.g) + "," + Num(c.b) + "," + Num(c.a);
}

// The enum's value is the index, so the names must stay in the order of AttachmentType, and a new
// type needs an entry here.
inline const char* TypeName(skel::AttachmentType type) {
    static const char* const names[] = {"region", "mesh", "boundingbox", "clipping", "point", "path"};
    return names[int(type)];
}

// Writes a line with type and name, then details by type. Region, point and path return early,
// because everything after them is cast to VertexAttachment.
inline void DumpAttachment(std::ostringstream& out, const skel::Attachment& a) {
    using namespace skel;
    out << "      " << TypeName(a.Type()) << " " << a.Name() << "\n";
    if (a.Type() == AttachmentType::Region) {
        const auto& r = static_cast<const RegionAttachment&>(a);
        // The region pointer may be null, which is written as "-". The fixed arrays of eight
        // floats are copied into vectors because List needs size().
        out << "        path " << r.path << " region " << (r.region ? r.region->name.c_str() : "-") << " x " << Num(r.x)
            << " y " << Num(r.y) << " rotation " << Num(r.rotation) << " scale " << Num(r.scaleX) << ","
            << Num(r.scaleY) << " size " << Num(r.width) << "x" << Num(r.height) << " color " << ColorText(r.color)
            << "\n        offsets " << List(std::vector<float>(r.offsets, r.offsets + 8)) << "\n        uvs "
            << List(std::vector<float>(r.uvs, r.uvs + 8)) << "\n";
        return;
    }
    // These two get only the heading line.
    if (a.Type() == AttachmentType::Point || a.Type() == AttachmentType::Path) return;
    const auto& v = static_cast<const VertexAttachment&>(a);
    out << "        vertices " << v.VertexCount() << (v.Weighted() ? " weighted bones " + List(v.bones) : "")
        << " values " << List(v.vertices) << "\n";
    if (a.Type() == AttachmentType::Mesh) {
        const auto& m = static_cast<const MeshAttachment&>(a);
        out << "        path " << m.path << " color " << ColorText(m.color) << " hull " << m.hullLength << " size "
            << Num(m.width) << "x" << Num(m.height) << "\n        regionUVs " << List(m.regionUVs) << "\n        uvs "
            << List(m.uvs) << "\n        triangles " << List(m.triangles) << " edges " << List(m.edges) << "\n";
    } else if (a.Type() == AttachmentType::Clipping) {
        out << "        end " << static_cast<const ClippingAttachment&>(a).endSlot << "\n";
    }
}

// Writes the kind and key times, then the keys. Attachment, draw order and event timelines return
// from inside the switch; every other kind falls through to the cast to CurveTimeline, so a new
// kind without curves needs its own case.
inline void DumpTimeline(std::ostringstream& out, const skel::Timeline& t) {
    using namespace skel;
    static const char* const curveNames[] = {"linear", "stepped", "bezier"};
    out << "    " << Timeline_KindName(t.Kind()) << " times " << List(t.times);
    switch (t.Kind()) {
    case TimelineKind::Attachment: {
        const auto& a = static_cast<const AttachmentTimeline&>(t);
        out << " slot " << a.slot << " names";
        // The flag, not an empty name, marks a key that names no attachment.
        for (size_t i = 0; i < a.names.size(); ++i) out << " " << (a.hasName[i] ? a.names[i].c_str() : "(null)");
        out << "\n";
        return;
    }
    case TimelineKind::DrawOrder: {
        const auto& d = static_cast<const DrawOrderTimeline&>(t);
        out << "\n";
        for (size_t i = 0; i < d.times.size(); ++i) {
            out << "      key " << i << " ";
            // A key without a stored order stands for the setup order and has nothing to expand.
            if (!d.hasOrder[i]) {
                out << "setup\n";
                continue;
            }
            // OrderAt writes into the caller's buffer, so it must be sized to the slot count
            // beforehand.
            std::vector<int32_t> order(size_t(d.slotCount));
            d.OrderAt(int32_t(i), order.data());
            out << List(order) << "\n";
        }
        return;
    }
    case TimelineKind::Event: {
        const auto& e = static_cast<const EventTimeline&>(t);
        out << "\n";
        // Only the name comes from the shared event data; the int, float and string are the key's
        // own values.
        for (const Event& ev : e.events) {
            out << "      " << Num(ev.time) << " " << ev.data->name << " int " << ev.intValue << " float "
                << Num(ev.floatValue) << " string '" << ev.stringValue << "'\n";
        }
        return;
    }
    default:
        break;
    }
    const auto& c = static_cast<const CurveTimeline&>(t);
    out << " target " << c.target;
    if (t.Kind() == TimelineKind::Deform) {
        const auto& d = static_cast<const DeformTimeline&>(t);
        // The vertices of all keys are joined into one list, key k starting at k * deformLength:
        // two keys of length 8 print 16 numbers, the second key from index 8.
        std::vector<float> all;
        for (int32_t k = 0; k < d.FrameCount(); ++k) {
            std::vector<float> key(size_t(d.deformLength));
            d.KeyVertices(k, key.data());
            all.insert(all.end(), key.begin(), key.end());
        }
        out << " attachment " << d.attachment->Name() << " length " << d.deformLength << " vertices " << List(all);
    } else {
        out << " values " << List(c.values);
    }
    out << "\n      curves";
    for (size_t i = 0; i < c.curves.size(); ++i) {
        out << " " << curveNames[int(c.curves[i])];
        if (c.curves[i] == CurveType::Bezier) {
            // Four handles per channel for each key. The offset counts every key, not just the
            // bezier ones, so handles has room for linear and stepped keys too: with 2 channels,
            // key 3 takes items 24 to 31.
            const size_t n = 4 * size_t(c.channels);
            out << List(std::vector<float>(c.handles.begin() + long(i * n), c.handles.begin() + long((i + 1) * n)));
        }
    }
    out << "\n";
}

// The whole model as text, one item a line.
inline std::string Dump(const skel::SkeletonData& data) {
    using namespace skel;
    std::ostringstream out;
    out << "version " << data.version << "\n";
    // Nothing is sorted, so a reader that keeps the contents but changes the order also changes
    // the dump.
    for (const BoneData* b : data.bones) {
        // The transform mode is written as its enum number, like the slots' blend mode, so
        // renumbering either enum changes the expected text.
        out << "bone " << b->index << " " << b->name << " parent " << (b->parent ? b->parent->name.c_str() : "-")
            << " length " << Num(b->length) << " x " << Num(b->x) << " y " << Num(b->y) << " rotation "
            << Num(b->rotation) << " scale " << Num(b->scaleX) << "," << Num(b->scaleY) << " shear " << Num(b->shearX)
            << "," << Num(b->shearY) << " transform " << int(b->transformMode) << "\n";
    }
    for (const SlotData* s : data.slots) {
        out << "slot " << s->index << " " << s->name << " bone " << s->boneData->name << " color "
            << ColorText(s->color) << " dark " << (s->hasDarkColor ? ColorText(s->darkColor) : "-") << " attachment "
            << (s->hasAttachmentName ? s->attachmentName.c_str() : "-") << " blend " << int(s->blendMode) << "\n";
    }
    for (const Skin* skin : data.skins) {
        // The default skin is recognised by pointer, not by its name.
        out << "skin " << skin->Name() << (skin == data.defaultSkin ? " (default)" : "") << "\n";
        for (const SkinEntry& e : skin->Entries()) {
            out << "    entry slot " << e.slotIndex << " " << e.name << "\n";
            DumpAttachment(out, *e.attachment);
        }
    }
    for (const EventData* e : data.events) {
        out << "event " << e->name << " int " << e->intValue << " float " << Num(e->floatValue) << " string '"
            << e->stringValue << "'\n";
    }
    for (const Animation* a : data.animations) {
        out << "animation " << a->name << " duration " << Num(a->duration) << "\n";
        for (const Timeline* t : a->timelines) DumpTimeline(out, *t);
    }
    return out.str();
}

// Page hooks that record every call ("create <path> <width>x<height>",
// "dispose <name>").
inline std::vector<std::string>& PageCalls() {
    // A static inside an inline function is one object for the whole program, so hooks and tests
    // in different source files see the same list.
    static std::vector<std::string> calls;
    return calls;
}
inline void RecordCreate(skel::AtlasPage* page, const char* path) {
    // Records the size the page has at the moment of the call, before any later change to it.
    PageCalls().push_back("create " + std::string(path) + " " + std::to_string(page->width) + "x" +
                          std::to_string(page->height));
}
inline void RecordDispose(skel::AtlasPage* page) { PageCalls().push_back("dispose " + std::string(page->name)); }

// The figure read from its fixtures, posed by "walk" at 0.5 s in the skin
// "casual" with the y-down switch on: every slot's attachment in world space,
// in slot order (regions' four corners, vertex attachments' vertices).
inline std::vector<float> PosedFigure() {
    const std::string atlasText = ReadFixture("figure.atlas");
    const std::string jsonText = ReadFixture("figure.json");
    std::unique_ptr<skel::Atlas> atlas(skel::Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    if (!atlas) return {};
    skel::SkeletonJson json(atlas.get());
    std::unique_ptr<skel::SkeletonData> data(json.ReadSkeletonData(jsonText.data(), jsonText.size()));
    if (!data) return {};
    // This switch is global, not part of the skeleton. It is set only after the early returns
    // above and put back at the end, so a failed read cannot leave it on for other tests.
    skel::Bone_SetYDown(true);
    skel::Skeleton skeleton(*data);
    skeleton.x = 40;
    skeleton.y = 120;
    // The skin goes in before the setup pose, so that the slots' setup attachments are looked up
    // with "casual" in place.
    skeleton.SetSkin("casual");
    skeleton.SetToSetupPose();
    skel::Animation_Apply(*data->FindAnimation("walk"), skeleton, -1, 0.5f, true, nullptr, 1, skel::MixBase::Setup);
    // The vertex computations below read the bones' world transforms, which the animation alone
    // does not bring up to date.
    skeleton.UpdateWorldTransform();
    std::vector<float> out;
    for (const skel::Slot* slot : skeleton.slots) {
        const skel::Attachment* a = slot->GetAttachment();
        // An empty slot adds nothing, so where a slot's floats sit in the result depends on which
        // slots before it show something.
        if (a == nullptr) continue;
        if (a->Type() == skel::AttachmentType::Region) {
            float corners[8];
            // A region hangs on one bone; vertex attachments below get the slot and the skeleton,
            // since weighted vertices can follow several bones.
            static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, corners);
            out.insert(out.end(), corners, corners + 8);
        } else if (a->Type() != skel::AttachmentType::Point && a->Type() != skel::AttachmentType::Path) {
            const auto* v = static_cast<const skel::VertexAttachment*>(a);
            // worldVerticesLength counts floats, two per vertex, and so is the size the output
            // buffer needs.
            std::vector<float> world(size_t(v->worldVerticesLength));
            v->ComputeWorldVertices(*slot, skeleton, world.data());
            out.insert(out.end(), world.begin(), world.end());
        }
    }
    skel::Bone_SetYDown(false);
    return out;
}

// The figure's atlas and skeleton data read from the fixtures (data null
// when reading failed).
struct Figure {
    // Declared before data so that it is destroyed after it: the region attachments in data point
    // at regions this atlas owns.
    std::unique_ptr<skel::Atlas> atlas;
    std::unique_ptr<skel::SkeletonData> data;
};
inline Figure ReadFigure() {
    Figure f;
    const std::string atlasText = ReadFixture("figure.atlas");
    const std::string jsonText = ReadFixture("figure.json");
    f.atlas.reset(skel::Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    // Both pointers are null in this case, so testing data alone covers either failure.
    if (!f.atlas) return f;
    skel::SkeletonJson json(f.atlas.get());
    f.data.reset(json.ReadSkeletonData(jsonText.data(), jsonText.size()));
    return f;
}

// Skeleton data from a text without an atlas (error: the reader's text).
inline std::unique_ptr<skel::SkeletonData> ReadSkeletonText(const char* text, size_t size, std::string* error) {
    // error is written on success as well as on failure, so it must not be null.
    skel::SkeletonJson json(static_cast<skel::Atlas*>(nullptr));
    std::unique_ptr<skel::SkeletonData> data(json.ReadSkeletonData(text, size));
    *error = json.Error();
    return data;
}

// Indexed by the enum's value like TypeName, so the order must follow EventType.
inline const char* EventTypeName(skel::EventType type) {
    static const char* const names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    return names[int(type)];
}

// A listener writing each call as "<type> <track> <animation>" (event keys
// add "<name> <int> <float> '<string>'") to the std::vector<std::string>
// that the state's renderer pointer points at.
inline void RecordListenerCall(skel::AnimationState* state, skel::EventType type, skel::TrackEntry* entry,
                               const skel::Event* event) {
    // The pointer is untyped, so the state's owner must have set it to a vector of this exact type
    // before the first call arrives.
    auto* log = static_cast<std::vector<std::string>*>(state->rendererObject);
    std::string line = std::string(EventTypeName(type)) + " " + std::to_string(entry->trackIndex) + " " +
                       std::string(entry->animation->name);
    if (event != nullptr) {
        // As in the timeline dump, the values are the key's own and only the name comes from the
        // event data.
        line += " " + std::string(event->data->name) + " " + std::to_string(event->intValue) + " " +
                Num(event->floatValue) + " '" + std::string(event->stringValue) + "'";
    }
    log->push_back(line);
}

// The figure driven by its state for 60 updates of 1/60 second, each
// followed by an apply and the world transform: "walk" looping on track 0
// and "wave" once on track 1; at update 40 "run" mixes in on track 0 over
// 0.2 seconds, at update 50 track 1 mixes to the empty animation over 0.1
// seconds, and after the last track 1 is cleared. The listener's calls,
// each prefixed with the update it came in ("3: event 0 walk ...").
inline std::vector<std::string> DriveFigureState() {
    std::vector<std::string> calls;
    // Declared first so that it outlives the skeleton, the state data and the state, which are
    // built on its data.
    Figure f = ReadFigure();
    if (!f.data) return calls;
    skel::Skeleton skeleton(*f.data);
    skel::AnimationStateData stateData(*f.data);
    // Set before the switch to "run", which takes its mixing time from here: 0.2 seconds is 12
    // updates.
    stateData.SetMix("walk", "run", 0.2f);
    skel::AnimationStatePtr state(new skel::AnimationState(stateData));
    std::vector<std::string> log;
    state->rendererObject = &log;
    state->listener = RecordListenerCall;
    // Moves the lines logged since the last call into the result under the given number, then
    // empties the log so that no line is taken twice.
    auto take = [&](int update) {
        for (const std::string& line : log) calls.push_back(std::to_string(update) + ": " + line);
        log.clear();
    };
    state->SetAnimation(0, "walk", true);
    state->SetAnimation(1, "wave", false);
    // Calls made by SetAnimation itself, before any time has passed, get the number 0.
    take(0);
    for (int update = 1; update <= 60; ++update) {
        // Changes come before the Update of the same round, so the calls they cause carry the
        // number 40 or 50.
        if (update == 40) state->SetAnimation(0, "run", true);
        // 0.1 seconds is 6 updates, so this mix runs out before the loop ends at 60.
        if (update == 50) state->SetEmptyAnimation(1, 0.1f);
        state->Update(1.0f / 60);
        state->Apply(skeleton);
        skeleton.UpdateWorldTransform();
        take(update);
    }
    // Clearing comes after the last round, so its calls get 61, a number no update uses.
    state->ClearTrack(1);
    take(61);
    return calls;
}

}  // namespace skeleton_fixture
