// The track tree, link resolution (loops included), the path stack, and
// track paths with their maps.
#include <vector>

#include "tests/sequence/sequence_test_support.h"

namespace track_tree_tests {
namespace {

using TrackTree = SequenceTest;

// Follows only nextSibling, so a broken previousSibling link does not show here; the tests pair it
// with Backward on the same expected list.
std::vector<CSequenceBaseTrack*> Forward(CSequenceBaseTrack* first) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = first; t != nullptr; t = t->nextSibling) tracks.push_back(t);
    return tracks;
}
// Walks previousSibling from the tail but inserts each track at the front, so the result reads
// first to last and compares with the same expected vector as Forward.
std::vector<CSequenceBaseTrack*> Backward(CSequenceBaseTrack* last) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = last; t != nullptr; t = t->previousSibling) tracks.insert(tracks.begin(), t);
    return tracks;
}

// A track under another owner moves: it leaves the old list (whose links
// close up) and joins the new one at the front or the end, in both
// directions of the list.
TEST_F(TrackTree, AddingATrackMovesItFromItsOldList) {
    for (const bool atEnd : {false, true}) {
        auto* from = new CSequence();
        auto* to = new CSequence();
        auto* a = new CSequenceGroupTrack();
        auto* b = new CSequenceGroupTrack();
        auto* c = new CSequenceGroupTrack();
        auto* resident = new CSequenceGroupTrack();
        // b stands between a and c, so taking it out has to join two neighbours, not just move
        // firstTrack or lastTrack.
        for (CSequenceBaseTrack* t : {a, b, c}) from->AddTrack(t, true);
        to->AddTrack(resident, true);

        // No RemoveTrack comes first: AddTrack itself detaches b from its old owner.
        to->AddTrack(b, atEnd);
        EXPECT_EQ(Forward(from->firstTrack), (std::vector<CSequenceBaseTrack*>{a, c}));
        EXPECT_EQ(Backward(from->lastTrack), (std::vector<CSequenceBaseTrack*>{a, c}));
        const std::vector<CSequenceBaseTrack*> joined =
            atEnd ? std::vector<CSequenceBaseTrack*>{resident, b} : std::vector<CSequenceBaseTrack*>{b, resident};
        EXPECT_EQ(Forward(to->firstTrack), joined) << atEnd;
        EXPECT_EQ(Backward(to->lastTrack), joined) << atEnd;
        EXPECT_EQ(b->parent, to);

        // Sub-tracks: from the sequence into a track, and between tracks.
        a->AddSubTrack(c, atEnd);
        // c came from the sequence that also holds a, b from the other one. Added at the front,
        // the later b ends up before c; added at the end, it follows c.
        a->AddSubTrack(b, atEnd);
        const std::vector<CSequenceBaseTrack*> children =
            atEnd ? std::vector<CSequenceBaseTrack*>{c, b} : std::vector<CSequenceBaseTrack*>{b, c};
        EXPECT_EQ(Forward(a->firstChild), children);
        EXPECT_EQ(Backward(a->lastChild), children);
        EXPECT_EQ(Forward(from->firstTrack), std::vector<CSequenceBaseTrack*>{a});
        EXPECT_EQ(Forward(to->firstTrack), std::vector<CSequenceBaseTrack*>{resident});
        // c is the first child of a when atEnd is true and the last when it is false, so the two
        // passes take a track from either end of a list.
        resident->AddSubTrack(c, atEnd);
        EXPECT_EQ(Forward(a->firstChild), std::vector<CSequenceBaseTrack*>{b});
        EXPECT_EQ(c->parent, resident);

        // Removal by an owner the track is not under: nothing.
        from->RemoveTrack(resident);
        EXPECT_EQ(resident->parent, to);
        // b is the only child left, so both ends of the list must become null, and b must keep no
        // parent or sibling link.
        a->RemoveSubTrack(b);
        EXPECT_EQ(a->firstChild, nullptr);
        EXPECT_EQ(a->lastChild, nullptr);
        EXPECT_EQ(b->parent, nullptr);
        EXPECT_EQ(b->nextSibling, nullptr);
    }
}

TEST_F(TrackTree, AParentThatIsNeitherSequenceNorTrackIsRefused) {
    auto* sequence = new CSequence();
    auto* resident = new CSequenceGroupTrack();
    sequence->AddTrack(resident, true);
    auto* stray = new CSequenceGroupTrack();
    // The field is written directly to give the track a parent that is an object, but of neither
    // owning kind.
    stray->parent = new TrackEvalNode();
    EXPECT_EQ(RaisedMessage([&] { sequence->AddTrack(stray, false); }), "Sequence track has invalid parent");
    EXPECT_EQ(RaisedMessage([&] { resident->AddSubTrack(stray, true); }), "Sequence track has invalid parent");
    // The refusal has to come before any relinking: the sequence still holds only its resident,
    // the resident has no child, and the stray keeps the parent it had.
    EXPECT_EQ(Forward(sequence->firstTrack), std::vector<CSequenceBaseTrack*>{resident});
    EXPECT_EQ(resident->firstChild, nullptr);
    EXPECT_EQ(stray->parent->objectKind, OBJECT_KIND_EVAL_NODE);
}

// A link to a serial no track has is no link; once a track of that serial
// exists it resolves, and the tag keeps it after that.
TEST_F(TrackTree, ALinkResolvesOnceItsTrackExistsAndStaysCached) {
    auto* linking = new CSequenceRealTrack();
    // Serials are handed out in order, so this names the next track to be created. No other track
    // may be made before target, or the link would point at that one.
    linking->SetTag(std::make_unique<TagLink>(linking->serial + 1));
    EXPECT_EQ(linking->GetLinkedTrack(), nullptr);
    EXPECT_EQ(SequenceTrack_ResolveKeyframeStore(linking), linking->GetKeyframeStore());

    auto* target = new CSequenceRealTrack();
    ASSERT_EQ(target->serial, linking->serial + 1);
    auto* end = new CSequenceRealTrack();
    // The chain is now linking, target, end. GetLinkedTrack gives the next track only, while the
    // store is resolved through every link to the last one.
    target->SetTag(std::make_unique<TagLink>(end->serial));
    EXPECT_EQ(linking->GetLinkedTrack(), target);
    EXPECT_EQ(SequenceTrack_ResolveKeyframeStore(linking), end->GetKeyframeStore()) << "the end of the chain";
    // Once target is out of the table, a lookup by serial could no longer find it, so the next
    // answer can come only from the tag.
    Sequence_TrackTableRemove(target);
    EXPECT_EQ(linking->GetLinkedTrack(), target) << "cached in the tag";
    EXPECT_TRUE(debugLines().empty());

    linking->SetTag(std::make_unique<TagInvisible>());
    EXPECT_NE(linking->GetTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(linking->GetTag(TRACK_TAG_DISABLE), nullptr);
}

// Chains that come back on themselves end: each track whose chain loops
// counts as not linked and is reported once.
TEST_F(TrackTree, LinkLoopsResolveAsUnlinkedWithOneLinePerTrack) {
    auto* a = new CSequenceGraphicTrack();
    auto* b = new CSequenceGraphicTrack();
    auto* self = new CSequenceGraphicTrack();
    auto* lead = new CSequenceGraphicTrack();
    a->SetTag(std::make_unique<TagLink>(b->serial));
    b->SetTag(std::make_unique<TagLink>(a->serial));
    self->SetTag(std::make_unique<TagLink>(self->serial));
    // lead is not part of the loop but runs into it: lead, a, b, a. The chain never returns to
    // lead, so watching only for the starting track would not end it.
    lead->SetTag(std::make_unique<TagLink>(a->serial));
    // The second round must give the same stores without new lines: eight resolutions, four
    // reports.
    for (int32_t round = 0; round < 2; ++round) {
        for (CSequenceBaseTrack* t : {a, b, self, lead}) {
            EXPECT_EQ(SequenceTrack_ResolveKeyframeStore(t), t->GetKeyframeStore()) << t->serial;
        }
    }
    ASSERT_EQ(debugLines().size(), 4u);
    for (const std::string& line : debugLines()) {
        EXPECT_NE(line.find("treated as not linked"), std::string::npos) << line;
    }
    // Lines come in the order the tracks were resolved, so index 1 belongs to b.
    EXPECT_NE(debugLines()[1].find("track " + std::to_string(b->serial)), std::string::npos);
}

TEST_F(TrackTree, ThePathStackDoublesFromOneAndPopsNothingWhenEmpty) {
    auto* sequence = new CSequence();
    auto* track = new CSequenceGroupTrack();
    // The capacity expected after each push: it grows only when the stack is full, so the fourth
    // push still fits in 4 and the fifth makes it 8.
    const int32_t capacities[] = {1, 2, 4, 4, 8};
    for (int32_t capacity : capacities) {
        // Even counts push the sequence and odd ones the track, which puts the track at index 1.
        // The cast gives both branches a common type.
        Sequence_PushActive(Sequence_ActiveCount() % 2 == 0 ? static_cast<CSequenceBaseClass*>(sequence) : track);
        EXPECT_EQ(Sequence_ActiveCapacity(), capacity);
    }
    EXPECT_EQ(Sequence_ActiveAt(1), track);
    // Five entries were pushed, so the last two pops meet an empty stack and must not take the
    // count below 0.
    for (int32_t i = 0; i < 7; ++i) Sequence_PopActive();
    EXPECT_EQ(Sequence_ActiveCount(), 0);
    Sequence_FreePathStack();
    EXPECT_EQ(Sequence_ActiveCapacity(), 0);
}

// Makes a pointer out of chosen bits with no object behind it, so it may be hashed and compared
// but never dereferenced.
CSequenceBaseClass* Item(uintptr_t bits) { return reinterpret_cast<CSequenceBaseClass*>(bits); }

TEST_F(TrackTree, PathHashesRotateEachItemByItsPlace) {
    struct Case {
        std::vector<uintptr_t> items;
        uint32_t hash;
    };
    // The first item is shifted left by 24, the second by 23, and the results are combined with
    // xor. The bits shifted out return through a right shift of 31 minus that amount: 0x80000000
    // in first place goes right by 7, from bit 31 to bit 24, where a true 32-bit rotation would
    // give bit 23.
    const Case cases[] = {
        {{}, 0},
        {{1}, 1u << 24},
        {{0, 1}, 1u << 23},
        {{1, 1}, (1u << 24) ^ (1u << 23)},
        {{0x80000000u}, 1u << 24},  // the shifts add to 31: bits fall off
        {{0x100000001ull}, 1u << 24},  // only the low 32 bits count
    };
    for (const Case& c : cases) {
        TrackPath path;
        for (uintptr_t bits : c.items) path.items.push_back(Item(bits));
        EXPECT_EQ(TrackPath_Hash(path), c.hash) << c.items.size();
        TrackPath copy = TrackPath_Copy(path);
        EXPECT_TRUE(TrackPath_Equals(copy, path));
    }
    // The shorter path is a prefix of the longer, so equality has to take the length into account.
    EXPECT_FALSE(TrackPath_Equals(TrackPath{{Item(1)}}, TrackPath{{Item(1), Item(2)}}));
}

// Paths whose hashes collide keep entries of their own in every map; an
// erased entry goes through the release callback.
TEST_F(TrackTree, CollidingPathsKeepSeparateEntries) {
    const TrackPath first{{Item(1)}};
    const TrackPath second{{Item(0x80000000u)}};
    // Both hash to 1u << 24. Without this collision the checks below would pass without testing
    // anything, hence the assert.
    ASSERT_EQ(TrackPath_Hash(first), TrackPath_Hash(second));

    auto* instance = new CSequenceInstance();
    instance->particleSystems.Insert(first, SequenceParticleSystem{nullptr, 7});
    instance->particleSystems.Insert(second, SequenceParticleSystem{nullptr, 9});
    EXPECT_EQ(instance->particleSystems.count, 2);
    EXPECT_EQ(instance->particleSystems.Find(first)->value.system, 7);
    EXPECT_EQ(instance->particleSystems.Find(second)->value.system, 9);
    EXPECT_EQ(instance->particleSystems.Find(TrackPath{{Item(2)}}), nullptr);

    instance->trackInstances.Insert(first, SequenceTrackInstance{nullptr, -1, 100001, true});
    instance->trackInstances.Insert(second, SequenceTrackInstance{nullptr, -1, 100002, false});
    EXPECT_EQ(instance->trackInstances.Find(second)->value.instanceId, 100002);

    // A lambda without captures can reach a local variable only if it is static. The separate
    // reset is needed because a static is initialised once, even if the test runs again.
    static int32_t released = 0;
    released = 0;
    instance->particleSystems.release = [](TrackPathCell<SequenceParticleSystem>*) { ++released; };
    instance->particleSystems.Erase(instance->particleSystems.Find(first));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(instance->particleSystems.Find(first), nullptr);
    // Both entries start probing at the same slot, so a gap left by the first would end the search
    // before it reached the second. As an erase can move entries, look a cell up again afterwards.
    ASSERT_NE(instance->particleSystems.Find(second), nullptr) << "moved back along its probe run";
    EXPECT_EQ(instance->particleSystems.Find(second)->value.system, 9);
    instance->particleSystems.release = nullptr;
}

}  // namespace
}  // namespace track_tree_tests
