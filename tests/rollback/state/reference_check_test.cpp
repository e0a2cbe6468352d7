// The reference check: a persistent managed instance holding a reference to
// an instance that is not in the room is warned about under the name of the
// variable or member holding it (or holding the array it lies in, however
// deep); only persistent instances are checked; an array shared by two of
// them is walked once; a long list is walked without a deep stack.
#include "runner/rollback/reference_check.h"
#include "tests/rollback/state/state_test_support.h"
#include "tests/support/text_console.h"

namespace reference_check_test {

using namespace rbstate;

constexpr const char* kWarning =
    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating "
    "the object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n";
// An instance of another room.
constexpr int32_t kElsewhere = 200001;

std::string Warning(const char* name) {
    char text[512];
    std::snprintf(text, sizeof text, kWarning, name);
    return text;
}

class ReferenceCheck : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        saved_ = g_pDebugConsole;
        g_pDebugConsole = &console_;
    }
    void TearDown() override {
        g_pDebugConsole = saved_;
        for (int32_t id : {kManagedA, kManagedB}) Find(id)->instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
    }
    static void Persist(CInstance* instance) { instance->instanceFlags |= INSTANCE_FLAG_PERSISTENT; }
    // The text the check printed.
    std::string Check() {
        console_.text.clear();
        Rollback_CheckReferences();
        return console_.text;
    }

    TextConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(ReferenceCheck, AReferenceDeepInAStructMemberIsWarnedAboutUnderThatMember) {
    CInstance* a = Find(kManagedA);
    Persist(a);
    ZQObjectBase* holder = NewStruct();
    RValue list = Reals({1});
    RValue inner = Reals({});
    const RValue away = Ref(kElsewhere);
    const RValue here = Ref(kManagedB);
    Array_PushValue(&inner, &here);
    Array_PushValue(&inner, &away);
    Array_PushValue(&list, &inner);
    Set(holder, "rb_list", list);
    Set(a, "rb_holder", StructValue(holder));
    Set(a, "rb_fine", here);
    RValue_Free(&list);
    RValue_Free(&inner);
    EXPECT_EQ(Check(), Warning("rb_list"));

    // A plain variable holding one, and the same on an instance that is not
    // persistent, which is not checked.
    Set(a, "rb_direct", away);
    Set(Find(kManagedB), "rb_other", away);
    EXPECT_EQ(Check(), Warning("rb_list") + Warning("rb_direct"));
}

TEST_F(ReferenceCheck, AnArraySharedByTwoPersistentInstancesIsWalkedOnce) {
    Persist(Find(kManagedA));
    Persist(Find(kManagedB));
    RValue shared = Reals({});
    const RValue away = Ref(kElsewhere);
    Array_PushValue(&shared, &away);
    Set(Find(kManagedA), "rb_shared", shared);
    Set(Find(kManagedB), "rb_also", shared);
    RValue_Free(&shared);
    EXPECT_EQ(Check(), Warning("rb_shared"));
}

TEST_F(ReferenceCheck, AHundredThousandLinkListIsWalkedToItsEnd) {
    CInstance* a = Find(kManagedA);
    Persist(a);
    const int32_t next = Slot("rb_next");
    ZQObjectBase* at = nullptr;
    ZQObjectBase* head = LinkedList(100000, next, &at);
    Set(at, "rb_last", Ref(kElsewhere));
    // The instances themselves are not walked into.
    Set(at, "rb_owner", StructValue(a));
    Set(a, "rb_head", StructValue(head));
    EXPECT_EQ(Check(), Warning("rb_last"));
}

}  // namespace reference_check_test
