// A script runtime with the collector, the curve table, the resource
// built-ins with the curve bodies, and the debug console captured; helpers
// that build channels by hand.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/core/log.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "tests/vm/vm_test_support.h"

class AnimCurveTest : public VMTest {
protected:
    void SetUp() override {
        // Prototypes made by earlier tests without a collector are not kept.
        Object_ForgetPrototypes();
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        Sequence_ResetChangeStamp();
        AnimCurve_Init();
        Builtins_Resource_Register();
        Builtins_AnimCurve_Install();
        debugLines().clear();
        Core_SetPrintHooks(nullptr, [](const char* text) { debugLines().emplace_back(text); });
    }
    void TearDown() override {
        Core_SetPrintHooks(nullptr, nullptr);
        AnimCurve_FreeAll();
        Asset_ClearTables();
        VMTest::TearDown();
    }

    static std::vector<std::string>& debugLines() {
        static std::vector<std::string> lines;
        return lines;
    }

    // A channel of points (posx, value) with no handles.
    static CAnimCurveChannel* Channel(int32_t type, int32_t iterations,
                                      std::initializer_list<std::pair<float, float>> points) {
        auto* channel = new CAnimCurveChannel();
        channel->type = type;
        channel->iterations = iterations;
        for (const auto& [x, y] : points) {
            auto* point = new CCurvePoint();
            point->posx = x;
            point->value = y;
            channel->AppendPoint(point);
        }
        return channel;
    }

    // The value of a struct (an engine object) as script code holds it.
    static vnl::Value Hold(ZQObjectBase* object) {
        vnl::Value value;
        RValue_InitObject(value.Raw(), object);
        return value;
    }

    // A link record of a member name, as the link pass gives compiled code.
    static LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

    // True while the collector's table holds the object (compared by
    // address only).
    static bool Registered(const ZQObjectBase* object) {
        const GCSlotTable& slots = GC_Slots();
        for (int32_t i = 0; i < slots.capacity; ++i) {
            if (slots.objects[i] == object) return true;
        }
        return false;
    }
};
