// Skins and their entries.
#include "runner/sprite/skeleton/skin.h"

namespace skel {

// Entries sit in a vector that keeps first-added order, while a map from (slot index, name) to
// vector position serves the lookups. The two must stay in step, since a found position indexes
// the vector directly. The skin holds one reference per entry, taken in SetAttachment and given
// back on replacement or here.
Skin::~Skin() {
    for (SkinEntry& entry : entries_) entry.attachment->Release();
}

void Skin::SetAttachment(int32_t slotIndex, std::string_view name, Attachment* attachment) {
    if (attachment == nullptr) return;
    const auto it = index_.find(KeyView{slotIndex, name});
    if (it != index_.end()) {
        SkinEntry& entry = entries_[size_t(it->second)];
        // Retain comes before Release, so setting the attachment that is already there cannot drop
        // its last reference in between.
        attachment->Retain();
        entry.attachment->Release();
        entry.attachment = attachment;
        return;
    }
    // Everything that may fail comes before the entry is counted.
    const auto added = index_.emplace(Key{slotIndex, KitString(name)}, int32_t(entries_.size())).first;
    try {
        entries_.push_back(SkinEntry{slotIndex, KitString(name), attachment});
    } catch (...) {
        index_.erase(added);
        throw;
    }
    attachment->Retain();
}

Attachment* Skin::GetAttachment(int32_t slotIndex, std::string_view name) const {
    const auto it = index_.find(KeyView{slotIndex, name});
    return it == index_.end() ? nullptr : entries_[size_t(it->second)].attachment;
}

void Skin::AddSkin(const Skin& other) {
    if (&other == this) return;
    for (const SkinEntry& entry : other.entries_) SetAttachment(entry.slotIndex, entry.name, entry.attachment);
}

void Skin::EntriesOfSlot(int32_t slotIndex, KitVector<const SkinEntry*>* out) const {
    for (const SkinEntry& entry : entries_) {
        if (entry.slotIndex == slotIndex) out->push_back(&entry);
    }
}

}  // namespace skel
