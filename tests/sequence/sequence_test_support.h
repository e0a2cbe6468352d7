// The curve tests' runtime with the sequence module's tables as start-up
// leaves them; helpers that hold objects as script values and that make
// keyframes by hand.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "runner/sequence/keyframe_store.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "tests/sequence/anim_curve_test_support.h"

class SequenceTest : public AnimCurveTest {
protected:
    void SetUp() override {
        AnimCurveTest::SetUp();
        Sequence_InitTables();
    }
    void TearDown() override {
        Sequence_FreePathStack();
        AnimCurveTest::TearDown();
        Sequence_FreeTables();
    }

    // A channel map of one key per channel.
    static std::unique_ptr<KeyChannelMap> Channels(std::initializer_list<CTrackKeyBase*> keys) {
        auto map = std::make_unique<KeyChannelMap>(1);
        for (CTrackKeyBase* key : keys) map->Insert(key->channel, key);
        return map;
    }

    // Runs code with self the object; the raised message, or "".
    static std::string RunOn(ZQObjectBase* object, const std::function<void(vnl::Frame&)>& body) {
        vnl::Value held = Hold(object);
        vnl::Frame f("gml_Script_sequence_tests", nullptr, nullptr);
        try {
            vnl::With(f, held, [&] { body(f); });
        } catch (const ScriptException& thrown) {
            return Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        return "";
    }

    static vnl::Value Read(ZQObjectBase* object, const char* name) { return vnl::Member(Hold(object), Var(name)); }
    static void Write(ZQObjectBase* object, const char* name, const vnl::Value& value) {
        vnl::SetMember(Hold(object), Var(name), value);
    }
};

// The same with the sequence manager's tables set up and freed.
class SequenceManagerTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        SequenceManager_Init();
    }
    void TearDown() override {
        SequenceManager::FreeAll();
        SequenceTest::TearDown();
    }
};
