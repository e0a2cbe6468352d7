// The sprite definition tests' fixture: the script runtime with the sequence
// tables, an empty sprite table, an added group of two textures from
// TextureGroup_Alloc, and the reader's log lines captured.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/gfx/texture_group.h"
#include "runner/lib/json.h"
#include "runner/sequence/sprite_definition.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "tests/sequence/sequence_test_support.h"

class SpriteDefinitionTest : public SequenceTest {
protected:
    static constexpr int32_t kTextures[2] = {7, 9};
    static inline std::vector<std::string> log;

    void SetUp() override {
        SequenceTest::SetUp();
        Sprite_Init();
        TextureGroup_FreeAll();
        log.clear();
        Core_SetPrintHooks(Capture, nullptr);
        SpriteDefinition_InitKeys();
        SpriteFrameSequence_InstallHooks();
        group = TextureGroup_Alloc(&groupIndex);
        group->loadType = TEXGROUP_LOAD_ADDED;
        group->textures.assign(std::begin(kTextures), std::end(kTextures));
    }
    void TearDown() override {
        Sprite_FreeAll();
        TextureGroup_FreeAll();
        Sprite_SetSequenceHooks(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        SequenceTest::TearDown();
    }

    static void Capture(const char* text) {
        std::string line = text;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        log.push_back(line);
    }
    // The log lines in sorted order (members are visited in their storage order).
    static std::vector<std::string> SortedLog() {
        std::vector<std::string> sorted = log;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    static RValue Parse(const char* json) {
        RValue value;
        EXPECT_TRUE(JSON_ParseString(&value, json)) << json;
        return value;
    }
    static ZQObjectBase* NewStruct() {
        return ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    }

    // Reads {"sprites": <sprites>}; the group's sprite list.
    std::vector<int32_t> ReadSprites(const std::string& sprites) {
        RValue definition = Parse(("{\"sprites\": " + sprites + "}").c_str());
        EXPECT_TRUE(SpriteDefinition_ReadGroup(group, &definition));
        RValue_Free(&definition);
        return group->sprites;
    }

    TextureGroup* group = nullptr;
    int32_t groupIndex = -1;
};
