// The ROOM chunk writer: entries, their lists and the layer records.
#include "tools/databuild/databuild_room.h"

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Writes a list of count placeholders; answers the placeholders' offsets.
std::vector<uint32_t> OffsetList(ChunkBuilder& c, size_t count) {
    // The whole table goes out before any record does, so the slots lie side by side; a count of
    // zero leaves just the zero word.
    c.U32(uint32_t(count));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) slots.push_back(c.Placeholder());
    return slots;
}

// Writes a list of offsets to records: for each item, its offset is pointed
// at the record that write(item) puts out.
template <typename Item, typename Write>
void WriteRecordList(ChunkBuilder& c, const std::vector<Item>& items, Write write) {
    const std::vector<uint32_t> slots = OffsetList(c, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // The slot is pointed before write runs, because the chunk's size is the record's start
        // only until its first field goes out.
        c.PointAt(slots[i], c.Size());
        write(items[i]);
    }
}

// Writes a list of count zero-filled records of bytes each: the legacy
// background and tile lists, which the fixtures only size.
void WriteBlankRecords(ChunkBuilder& c, size_t count, uint32_t bytes) {
    for (uint32_t slot : OffsetList(c, count)) {
        // Each blank record gets its own offset and its own bytes: two backgrounds of 64 bytes
        // give offsets 64 apart.
        c.PointAt(slot, c.Size());
        c.PadTo(c.Size() + bytes);
    }
}

// Splits the value low byte first: 0x1234 goes out as 0x34, then 0x12.
void U16(ChunkBuilder& c, uint16_t value) {
    c.U8(uint8_t(value));
    c.U8(uint8_t(value >> 8));
}

// Serves both the sprite and the sequence list of an asset layer, so a change of field order here
// changes both.
void WriteSpriteItems(ChunkBuilder& c, const std::vector<SpriteItem>& items) {
    WriteRecordList(c, items, [&c](const SpriteItem& s) {
        c.String(s.name);
        c.S32(s.index);
        c.S32(s.x);
        c.S32(s.y);
        c.F32(s.xscale);
        c.F32(s.yscale);
        c.U32(s.colour);
        c.F32(s.animationSpeed);
        c.S32(s.speedType);
        c.F32(s.frame);
        c.F32(s.rotation);
    });
}

// Five offsets head the data, in the fixed order tiles, sprites, sequences, particles, texts. Each
// is pointed just before its list is written. An empty list still gets an offset, which leads to a
// zero count.
void WriteAssets(ChunkBuilder& c, const LayerRecord& l) {
    uint32_t lists[5];
    for (uint32_t& slot : lists) slot = c.Placeholder();
    c.PointAt(lists[0], c.Size());
    WriteRecordList(c, l.tiles, [&c](const TileItem& t) {
        // Two zero words stand between the height and the scales; dropping them would shift the
        // rest of the record.
        for (int32_t v : {t.x, t.y, t.sprite, t.sourceLeft, t.sourceTop, t.width, t.height, 0, 0}) c.S32(v);
        c.F32(t.xscale);
        c.F32(t.yscale);
        c.U32(t.colour);
    });
    c.PointAt(lists[1], c.Size());
    WriteSpriteItems(c, l.sprites);
    c.PointAt(lists[2], c.Size());
    WriteSpriteItems(c, l.sequences);
    c.PointAt(lists[3], c.Size());
    WriteRecordList(c, l.particles, [&c](const ParticleItem& p) {
        c.String(p.name);
        for (int32_t v : {p.systemId, p.asset, p.x, p.y}) c.S32(v);
        c.F32(p.xscale);
        c.F32(p.yscale);
        c.U32(p.colour);
        c.F32(p.rotation);
    });
    c.PointAt(lists[4], c.Size());
    WriteRecordList(c, l.texts, [&c](const TextItem& t) {
        c.String(t.name);
        c.S32(t.x);
        c.S32(t.y);
        c.S32(t.font);
        c.F32(t.xscale);
        c.F32(t.yscale);
        c.F32(t.angle);
        c.U32(t.colour);
        c.F32(t.xorigin);
        c.F32(t.yorigin);
        c.String(t.text);
        // Both alignments share one word, halign in the low byte and valign in the next: halign 2
        // with valign 1 gives 0x102.
        c.U32(uint32_t(t.halign) | uint32_t(t.valign) << 8);
        c.F32(t.charSpacing);
        c.F32(t.lineSpacing);
        c.F32(t.paragraphSpacing);
        c.F32(t.frameWidth);
        c.F32(t.frameHeight);
        c.U32(t.wrap ? 1 : 0);
        c.S32(t.wrapMode);
        c.S32(t.origin);
    });
}

// Writes the header and effect parameters that all layer types share, then the data of the one
// type. The parameters sit inline after their count, without an offset table, so the type's data
// starts at a place that depends on them.
void WriteLayer(ChunkBuilder& c, const LayerRecord& l) {
    c.String(l.name);
    c.S32(l.id);
    c.S32(l.type);
    c.S32(l.depth);
    c.F32(l.xoffset);
    c.F32(l.yoffset);
    c.F32(l.hspeed);
    c.F32(l.vspeed);
    c.U32(l.visible ? 1 : 0);
    c.U32(l.effectEnabled ? 1 : 0);
    c.String(l.effectType);
    c.U32(uint32_t(l.effectParams.size()));
    for (const EffectParamEntry& p : l.effectParams) {
        c.S32(p.type);
        c.String(p.name);
        c.String(p.value);
    }
    // Only the members of the layer's own type are written; lists filled in for another type are
    // left out. An effect layer takes the default branch, since the shared part already holds all
    // it has.
    switch (l.type) {
        case LAYER_TYPE_BACKGROUND: {
            const BackgroundData& b = l.background;
            c.U32(b.visible);
            c.U32(b.reserved);
            c.S32(b.sprite);
            c.U32(b.htiled);
            c.U32(b.vtiled);
            c.U32(b.stretch);
            c.U32(b.colour);
            c.F32(b.imageIndex);
            c.F32(b.imageSpeed);
            c.S32(b.speedType);
            break;
        }
        case LAYER_TYPE_INSTANCES:
            c.U32(uint32_t(l.instances.size()));
            for (int32_t id : l.instances) c.S32(id);
            break;
        case LAYER_TYPE_ASSETS:
            WriteAssets(c, l);
            break;
        case LAYER_TYPE_TILEMAP: {
            c.S32(l.tileSet);
            c.S32(l.tileWidth);
            c.S32(l.tileHeight);
            // Ready-made bytes win over cells, even when they are an empty vector. No byte length
            // is written ahead of the stream, and its size is not checked against tileWidth and
            // tileHeight.
            const std::vector<uint8_t> coded = l.codedCells ? *l.codedCells : EncodeTileCells(l.cells);
            c.Bytes(coded.data(), coded.size());
            break;
        }
        default:
            break;
    }
}

// Writes a fixed head with a slot for each list, then the lists in turn, pointing each slot as its
// list begins. The flags and entry version are written as given and do not steer which lists go
// out, so the caller must keep them in step with the contents.
void WriteRoom(ChunkBuilder& c, const RoomDescription& r) {
    const uint32_t at = c.Size();
    c.String(r.name);
    c.String(r.caption);
    c.U32(r.width);
    c.U32(r.height);
    c.U32(r.speed);
    c.U32(r.persistent ? 1 : 0);
    c.U32(0);
    c.U32(0);
    c.S32(r.creationCode);
    U16(c, r.flags);
    U16(c, uint16_t(r.entryVersion));
    const uint32_t backgrounds = c.Placeholder();
    const uint32_t views = c.Placeholder();
    const uint32_t instances = c.Placeholder();
    const uint32_t tiles = c.Placeholder();
    const uint32_t order = c.Placeholder();
    c.U32(r.physics ? 1 : 0);
    // Offsets inside the head count from the record's start, hence the saved position: gravityX
    // has to land 0x50 bytes after it whatever comes before.
    c.PadTo(at + 0x50);
    c.F32(r.gravityX);
    c.F32(r.gravityY);
    c.F32(r.pixToMeters);
    const uint32_t layers = c.Placeholder();
    const uint32_t sequences = c.Placeholder();

    c.PointAt(backgrounds, c.Size());
    WriteBlankRecords(c, r.legacyBackgrounds, 64);
    c.PointAt(views, c.Size());
    WriteRecordList(c, r.views, [&c](const RoomViewRecord& v) {
        c.U32(v.visible ? 1 : 0);
        for (int32_t w : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                          v.vborder, v.hspeed, v.vspeed, v.object}) {
            c.S32(w);
        }
    });
    c.PointAt(instances, c.Size());
    WriteRecordList(c, r.instances, [&c](const RoomInstance& n) {
        for (int32_t w : {n.x, n.y, n.objectIndex, n.id, n.creationCode}) c.S32(w);
        c.F32(n.xscale);
        c.F32(n.yscale);
        c.F32(n.imageSpeed);
        c.S32(n.imageIndex);
        c.U32(n.colour);
        c.F32(n.angle);
        c.S32(n.preCreationCode);
    });
    c.PointAt(tiles, c.Size());
    WriteBlankRecords(c, r.legacyTiles, 48);
    c.PointAt(order, c.Size());
    c.U32(uint32_t(r.creationOrder.size()));
    for (int32_t id : r.creationOrder) c.S32(id);
    c.PointAt(layers, c.Size());
    WriteRecordList(c, r.layers, [&c](const LayerRecord& l) { WriteLayer(c, l); });
    // Unlike the lists above, an empty sequence list is not written as a zero count; its slot is
    // left unpointed.
    if (!r.sequences.empty()) {
        c.PointAt(sequences, c.Size());
        c.U32(uint32_t(r.sequences.size()));
        for (int32_t index : r.sequences) c.S32(index);
    }
}

}  // namespace

// Codes each run as a head byte and little-endian cells. With the high bit set, the low seven bits
// hold the repeat length less one and a single cell follows; otherwise the head is the number of
// literal cells. Cells 5 5 5 7 8 8 give 0x82 and 5, 0x01 and 7, 0x81 and 8: 15 bytes in place of
// 24.
std::vector<uint8_t> EncodeTileCells(const std::vector<uint32_t>& cells) {
    std::vector<uint8_t> out;
    auto word = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    size_t i = 0;
    while (i < cells.size()) {
        size_t same = 1;
        while (i + same < cells.size() && same < 128 && cells[i + same] == cells[i]) ++same;
        // A repeat of 2 gets head 0x81 and one of 128 gets 0xFF. Longer stretches are split, so
        // 130 equal cells become runs of 128 and 2.
        if (same >= 2) {
            out.push_back(uint8_t(0x80 | (same - 1)));
            word(cells[i]);
            i += same;
            continue;
        }
        // A literal run up to the next pair of equal cells.
        size_t n = 1;
        while (i + n < cells.size() && n < 127 && !(i + n + 1 < cells.size() && cells[i + n] == cells[i + n + 1])) ++n;
        // The limit of 127 keeps the high bit clear, which is what tells a literal run from a
        // repeat. The first cell needs no pair test, since the repeat count above has already
        // found it unlike its neighbour.
        out.push_back(uint8_t(n));
        for (size_t k = 0; k < n; ++k) word(cells[i + k]);
        i += n;
    }
    return out;
}

void WriteRooms(ChunkBuilder& c, const std::vector<RoomDescription>& rooms) {
    c.U32(uint32_t(rooms.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < rooms.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < rooms.size(); ++i) {
        // An absent room keeps its slot in the table, so the rooms after it keep their indices.
        if (!rooms[i].present) continue;
        c.PointAt(slots[i], c.Size());
        WriteRoom(c, rooms[i]);
    }
}

}  // namespace databuild
