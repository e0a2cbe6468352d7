// Sprites defined at run time: the reader of the definition that
// texturegroup_add hands over with a new texture group (a struct, or JSON
// text parsed into one) which makes a sprite per entry of its "sprites"
// member, with frames on the group's textures, box, speed, collision masks,
// nine-slice settings and, when the entry gives broadcast messages or frame
// timings, a frame sequence. Problems are logged ("%s\n") and skipped; the
// text of the last one is kept for texturegroup_add to raise. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/gfx/texture_table.h"

class CSprite;
struct TextureGroup;
struct ZQObjectBase;

// The nine-slice settings of a definition.
struct SpriteDefNineSlice {
    bool enabled = false;
    int32_t left = -1, right = -1, top = -1, bottom = -1;
    int32_t tileLeft = 0, tileRight = 0, tileTop = 0, tileBottom = 0, tileCentre = 0;
};

// A broadcast message at a frame; without "message" it has no text.
struct SpriteDefMessage {
    double frame = 0;
    std::optional<std::string> text;
};

// A frame timing: from frame on, for duration frames, imageIndex is shown.
// A member left out of the struct stays 0.
struct SpriteDefFrameInfo {
    double frame = 0;
    double duration = 0;
    int32_t imageIndex = 0;
};

// The bytes of one collision mask as given (each element as int32 cut to 8
// bits) and the length of the array they came from.
struct SpriteDefMask {
    std::vector<uint8_t> bytes;
    int32_t length = 0;
};

// Has the member-name slots of every definition key (the same slots
// sprite_get_info's members have) looked up again at their next use: the
// name tables are made anew with each game.
void SpriteDefinition_InitKeys();
// Reads a whole definition into the group: every sprite of its "sprites"
// struct made, and the group's sprite list set to them in the order made
// (left alone when the definition is no struct or has no members). False
// only when the top level has a member other than "sprites".
bool SpriteDefinition_ReadGroup(TextureGroup* group, const RValue* definition);
// One sprite from its definition struct; the new sprite's index.
int32_t SpriteDefinition_Read(TextureGroup* group, const char* name, ZQObjectBase* definition);
// A frame's texture page entry: defaults width x height on the group's first
// texture; a "tp" outside the group's texture list is logged and refused.
void SpriteDefinition_ReadFrame(TexturePageEntry* out, ZQObjectBase* frame, const TextureGroup& group,
                                int32_t width, int32_t height, const char* spriteName);
// Any member, known or not, turns the settings on.
void SpriteDefinition_ReadNineSlice(SpriteDefNineSlice* out, ZQObjectBase* settings, const char* spriteName);
// The "message" member is given back unconverted in *message (undefined when
// absent; the caller renders it as text once every struct has been read).
// False, logged, for a frame that is no finite number: the record is refused.
bool SpriteDefinition_ReadMessage(SpriteDefMessage* out, RValue* message, ZQObjectBase* record,
                                  const char* spriteName);
// False, logged, for a frame that is no finite number: the record is refused.
bool SpriteDefinition_ReadFrameInfo(SpriteDefFrameInfo* out, ZQObjectBase* record, const char* spriteName);
// Builds the run-time masks of a sprite whose box, frame count and kind are
// set: precise data (kind -1 or 0), an ellipse (2) or diamond (3) in mask 0,
// left empty for a rectangle (1) and above; nothing for kind -1 without data.
void SpriteDefinition_BuildMasks(CSprite* sprite, const char* spriteName, const std::vector<SpriteDefMask>& masks,
                                 int32_t bboxKind);
// The last message logged; "" before the first.
const char* SpriteDefinition_LastError();

// The most bytes the masks of one sprite may take (every frame's together);
// a box past it gets no masks, with a log line.
constexpr int64_t SPRITE_DEFINITION_MAX_MASK_BYTES = int64_t(1) << 25;

// Gives the sprite its frame sequence: looping, at the sprite's speed, over
// its frames, with the messages grouped by frame on the message-event store
// and a sprite-frames track as its first track (one keyframe per frame info,
// or one per frame). The sequence stays in the object container while the
// sprite holds it.
void SpriteFrameSequence_Build(CSprite* sprite, const std::vector<SpriteDefMessage>& messages,
                               const std::vector<SpriteDefFrameInfo>& frameInfos);
// Start-up: the hooks through which sprites read and write their frame
// sequences.
void SpriteFrameSequence_InstallHooks();

// A real as float32: beyond the float range an infinity (a plain conversion
// is undefined there).
float SpriteDefinition_Float(double real);

// Logs a message of the reader and makes it the last error (shared by the
// reader's files).
void SpriteDefinition_Log(const std::string& text);
// The member slots of a struct in its own member order (a snapshot: members
// are looked up again by slot when visited).
std::vector<int32_t> SpriteDefinition_MemberSlots(const ZQObjectBase* object);
