// The track tree: a sequence's top-level list and a track's sub-track list,
// both doubly linked, and moving a track from one list to another.
#include "runner/core/gc.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/vm_error.h"

namespace {

// One list of tracks and the object that holds it.
struct TrackList {
    CSequenceBaseClass* owner;
    CSequenceBaseTrack*& first;
    CSequenceBaseTrack*& last;
};

TrackList ListOf(CSequence* sequence) { return TrackList{sequence, sequence->firstTrack, sequence->lastTrack}; }
TrackList ListOf(CSequenceBaseTrack* track) { return TrackList{track, track->firstChild, track->lastChild}; }

void Link(CSequenceBaseTrack* before, CSequenceBaseTrack* after) {
    if (before != nullptr) {
        before->nextSibling = after;
        if (after != nullptr) GC_WriteBarrier(before, after);
    }
    if (after != nullptr) {
        after->previousSibling = before;
        if (before != nullptr) GC_WriteBarrier(after, before);
    }
}

void Remove(TrackList list, CSequenceBaseTrack* track) {
    if (track == nullptr || track->parent != list.owner) return;
    CSequenceBaseTrack* previous = track->previousSibling;
    CSequenceBaseTrack* next = track->nextSibling;
    if (list.first == track) list.first = next;
    if (list.last == track) list.last = previous;
    Link(previous, next);
    track->parent = nullptr;
    track->previousSibling = nullptr;
    track->nextSibling = nullptr;
}

// Takes the track out of the list it is in; raises, changing nothing, when
// its parent is neither a track nor a sequence.
void Detach(CSequenceBaseTrack* track) {
    CSequenceBaseClass* parent = track->parent;
    if (parent == nullptr) return;
    if (parent->objectKind == OBJECT_KIND_SEQUENCE_TRACK) {
        static_cast<CSequenceBaseTrack*>(parent)->RemoveSubTrack(track);
    } else if (parent->objectKind == OBJECT_KIND_SEQUENCE) {
        static_cast<CSequence*>(parent)->RemoveTrack(track);
    } else {
        VM_RaiseError("Sequence track has invalid parent");
    }
}

void Add(TrackList list, CSequenceBaseTrack* track, bool atEnd) {
    if (track == nullptr) return;
    Detach(track);
    track->parent = list.owner;
    GC_WriteBarrier(track, list.owner);
    if (atEnd) {
        track->nextSibling = nullptr;
        Link(list.last, track);
        if (list.last == nullptr) {
            track->previousSibling = nullptr;
            list.first = track;
        }
        list.last = track;
    } else {
        track->previousSibling = nullptr;
        Link(track, list.first);
        if (list.first == nullptr) {
            track->nextSibling = nullptr;
            list.last = track;
        }
        list.first = track;
    }
    GC_WriteBarrier(list.owner, track);
}

// The track takes old's place in the list, coming out of its own list
// first; old leaves with no owner and no links. Old not in the list, or the
// track itself: nothing.
void Replace(TrackList list, CSequenceBaseTrack* old, CSequenceBaseTrack* track) {
    if (old == nullptr || track == nullptr || old == track || old->parent != list.owner) return;
    Detach(track);
    // Old's neighbours as the detach left them (the track may have been one).
    CSequenceBaseTrack* previous = old->previousSibling;
    CSequenceBaseTrack* next = old->nextSibling;
    track->parent = list.owner;
    GC_WriteBarrier(track, list.owner);
    Link(previous, track);
    Link(track, next);
    if (list.first == old) list.first = track;
    if (list.last == old) list.last = track;
    old->parent = nullptr;
    old->previousSibling = nullptr;
    old->nextSibling = nullptr;
    GC_WriteBarrier(list.owner, track);
}

}  // namespace

void CSequence::ReplaceTrack(CSequenceBaseTrack* old, CSequenceBaseTrack* track) {
    Replace(ListOf(this), old, track);
}
void CSequenceBaseTrack::ReplaceSubTrack(CSequenceBaseTrack* old, CSequenceBaseTrack* track) {
    Replace(ListOf(this), old, track);
}
void CSequence::AddTrack(CSequenceBaseTrack* track, bool atEnd) { Add(ListOf(this), track, atEnd); }
void CSequence::RemoveTrack(CSequenceBaseTrack* track) { Remove(ListOf(this), track); }
void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track, bool atEnd) { Add(ListOf(this), track, atEnd); }
void CSequenceBaseTrack::RemoveSubTrack(CSequenceBaseTrack* track) { Remove(ListOf(this), track); }
