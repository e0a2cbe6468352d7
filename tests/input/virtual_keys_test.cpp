// Virtual keys: handles, touches and the held left button driving keys and
// buttons through the pointer snapshot, the GUI transform, drawing over the
// window, and the saved form.
#include <string>
#include <vector>

#include "input_test_support.h"
#include "runner/data/buffer.h"

namespace input_test {
namespace virtual_keys_tests {
namespace {

using VirtualKeysTest = InputTest;

// Calls the script built-in, so what comes back is a handle as scripts get it: the table index
// plus one, or -1 when no entry is free.
double AddKey(double x, double y, double w, double h, double key) {
    return CallReal("virtual_key_add", {Real(x), Real(y), Real(w), Real(h), Real(key)});
}

// Held, pressed and released state of one key as "D", "P" and "R", or "-" when none is set.
std::string KeyFlags(int32_t vk) {
    std::string flags;
    if (IO_KeyDown(vk)) flags += 'D';
    if (IO_KeyPressed(vk)) flags += 'P';
    if (IO_KeyReleased(vk)) flags += 'R';
    return flags.empty() ? "-" : flags;
}

// Handles run from 1 to 128 and a new key takes the lowest free entry. Running out is reported by
// -1 alone, without an error; using a handle outside the table is an error.
TEST_F(VirtualKeysTest, Handles) {
    EXPECT_EQ(AddKey(0, 0, 10, 10, VK_A), 1.0) << "first key of a fresh table";
    EXPECT_EQ(AddKey(0, 0, 10, 10, VK_B), 2.0);
    Call("virtual_key_delete", {Real(1)});
    EXPECT_EQ(AddKey(0, 0, 10, 10, VK_A), 1.0) << "the deleted entry is reused";
    // Handles 1 and 2 are taken at this point, so filling goes on from 3 up to the capacity.
    for (int i = 3; i <= VIRTUAL_KEY_CAPACITY; ++i) ASSERT_EQ(AddKey(0, 0, 1, 1, VK_A), i);
    EXPECT_EQ(AddKey(0, 0, 1, 1, VK_A), -1.0) << "full";
    EXPECT_TRUE(g_platform.errors.empty());

    for (const char* builtin : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"}) {
        // One value just below the range, one negative and one just past the capacity of 128.
        // Errors are cleared each time, so exactly one message per call is required.
        for (double handle : {0.0, -4.0, 129.0}) {
            SCOPED_TRACE(std::string(builtin) + " " + std::to_string(handle));
            g_platform.errors.clear();
            Call(builtin, {Real(handle)});
            EXPECT_EQ(g_platform.errors, std::vector<std::string>{"Illegal virtual key handle"});
        }
    }
    g_platform.errors.clear();
    VirtualKey_ClearAll();
    // Handle 5 is inside the table but its entry is free. Showing it sets the visible flag without
    // marking it in use, so adding a key still starts at handle 1.
    Call("virtual_key_show", {Real(5)});
    EXPECT_TRUE(g_platform.errors.empty()) << "an entry not in use is not checked";
    EXPECT_EQ(VirtualKey_Get(4)->flags, VIRTUAL_KEY_VISIBLE);
    EXPECT_EQ(AddKey(0, 0, 1, 1, VK_A), 1.0) << "every entry freed at room end";
}

// Script sizes at the ends of int32 give rectangle ends kept within int32.
TEST_F(VirtualKeysTest, HugeSizesAreClampedNotWrapped) {
    // The far edge is start plus size. 10 + 2147483647 exceeds int32 and stops at its maximum, -10
    // - 2147483648 stops at the minimum, and -5 + 2147483647 = 2147483642 fits and must stay
    // exact.
    const struct {
        double x, width, end;
    } cases[] = {
        {10, 2147483647.0, 2147483647.0},
        {-10, -2147483648.0, -2147483648.0},
        {-5, 2147483647.0, 2147483642.0},
    };
    for (const auto& c : cases) {
        // The same numbers serve both axes, so x2 and y2 share one expected value.
        const double handle = AddKey(c.x, c.x, c.width, c.width, VK_A);
        ASSERT_GT(handle, 0.0);
        const VirtualKey* key = VirtualKey_Get(int32_t(handle) - 1);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->x2, int32_t(c.end)) << c.x << " + " << c.width;
        EXPECT_EQ(key->y2, int32_t(c.end));
    }
}

// The key covers 10 up to but not including 30 on both axes, so 29 and 10 are inside and 30 is
// outside. Leaving the rectangle releases the key and returning presses it again, even though the
// finger stays down.
TEST_F(VirtualKeysTest, TouchDrivesKey) {
    ASSERT_EQ(AddKey(10, 10, 20, 20, VK_A), 1.0);
    struct Step {
        const char* name;
        void (*pointer)();
        const char* expected;
    };
    // The steps build on each other: each runs one frame from the state the step before it left
    // behind.
    const Step steps[] = {
        {"finger down inside", [] { FingerDown(0, 3, 15, 15); }, "DP"},
        {"held inside", [] {}, "D"},
        {"moved within", [] { FingerMove(0, 29, 29); }, "D"},
        {"moved onto the excluded edge", [] { FingerMove(0, 30, 29); }, "R"},
        {"back inside", [] { FingerMove(0, 10, 10); }, "DP"},
        {"lifted", [] { FingerUp(0); }, "R"},
        {"nothing", [] {}, "-"},
        {"finger down outside", [] { FingerDown(12, 4, 5, 15); }, "-"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.pointer();
        Frame();
        EXPECT_EQ(KeyFlags(VK_A), step.expected);
    }
}

// The mouse reaches virtual keys through the pointer slot its left button takes, so the key
// follows the button just as it follows a finger.
TEST_F(VirtualKeysTest, HeldLeftButtonDrivesKey) {
    ASSERT_EQ(AddKey(0, 0, 50, 50, VK_B), 1.0);
    Move(5, 5);
    ButtonDown(1, 5, 5);
    Frame();
    EXPECT_EQ(KeyFlags(VK_B), "DP");
    ButtonUp(1, 5, 5);
    Frame();
    EXPECT_EQ(KeyFlags(VK_B), "R");
}

TEST_F(VirtualKeysTest, OnlyTheFirst32Respond) {
    // All 33 keys cover the same rectangle, so one finger touches every one of them and only the
    // limit of 32 can keep the last from responding.
    for (int i = 1; i <= 33; ++i) ASSERT_EQ(AddKey(0, 0, 100, 100, i == 32 ? VK_A : VK_B), i);
    // Entry 33 (handle 33) drives key 70 and never responds.
    VirtualKey_Get(32)->keyCode = 70;
    FingerDown(0, 1, 50, 50);
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "DP") << "handle 32";
    EXPECT_EQ(KeyFlags(70), "-") << "handle 33";
}

TEST_F(VirtualKeysTest, PointersAreMappedToGuiSpace) {
    // Window to GUI: half size, shifted right by 100.
    const float transform[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    Input_SetTransform(transform);
    // Key rectangles are in GUI space while the finger positions below are in window pixels, so
    // without the transform a finger at (20, 20) would miss this key. x maps to 20 * 0.5 + 100 =
    // 110, its included left edge.
    ASSERT_EQ(AddKey(110, 10, 10, 10, VK_A), 1.0);
    FingerDown(0, 1, 20, 20);  // GUI (110, 10)
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "DP");
    FingerMove(0, 19, 20);  // GUI (109.5, 10) truncates to 109: outside
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "R");
}

// The touch state is handed over by a snapshot that one update uses up. An update without a new
// one sees no touches and releases the key, although the finger is still down; the next full frame
// presses it again. Whoever runs updates must therefore take a snapshot before each.
TEST_F(VirtualKeysTest, EachSnapshotIsUsedOnce) {
    ASSERT_EQ(AddKey(0, 0, 10, 10, VK_A), 1.0);
    FingerDown(0, 1, 5, 5);
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "DP");
    IO_Update();  // a frame without a new snapshot
    EXPECT_EQ(KeyFlags(VK_A), "R");
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "DP");
}

// An entry with a nonzero key code drives a key, and one with key code 0 drives a mouse button.
// Codes outside the valid range must be ignored without setting any state.
TEST_F(VirtualKeysTest, ButtonEntriesAndBadCodes) {
    struct Case {
        const char* name;
        int32_t keyCode;
        int32_t mouseButton;
    };
    const Case cases[] = {
        {"key code above 255", 300, 0},
        {"negative key code", -5, 0},
        {"no button", 0, 0},
        {"button 6", 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualKey_ClearAll();
        ASSERT_EQ(AddKey(0, 0, 10, 10, c.keyCode), 1.0);
        // The script function has no argument for a mouse button, so the test writes it straight
        // into the entry.
        VirtualKey_Get(0)->mouseButton = c.mouseButton;
        FingerDown(5, 1, 5, 5);
        Frame();
        EXPECT_EQ(CallReal("keyboard_check", 1.0), 0.0);
        EXPECT_EQ(CallReal("mouse_check_button", -1.0), 0.0);
        // Lifts the finger and runs a frame so that the next row can put it down on the same slot
        // as a new touch.
        FingerUp(5);
        Frame();
    }

    // An entry with key code 0 drives a button of device 0 (a saved game can
    // restore one); it is held in every frame it is touched.
    VirtualKey_ClearAll();
    ASSERT_EQ(AddKey(0, 0, 10, 10, 0), 1.0);
    VirtualKey_Get(0)->mouseButton = 2;
    FingerDown(5, 1, 5, 5);
    Frame();
    EXPECT_EQ(CallReal("mouse_check_button", 2), 1.0);
    EXPECT_EQ(CallReal("mouse_check_button_pressed", 2), 1.0);
    // The finger stays down for a second frame: the button is still held but its press must not
    // repeat.
    Frame();
    EXPECT_EQ(CallReal("mouse_check_button", 2), 1.0);
    EXPECT_EQ(CallReal("mouse_check_button_pressed", 2), 0.0);
    FingerUp(5);
    Frame();
    EXPECT_EQ(CallReal("mouse_check_button", 2), 0.0);
    EXPECT_EQ(CallReal("mouse_check_button_released", 2), 1.0);
}

TEST_F(VirtualKeysTest, DrawsVisibleKeysOverTheWindow) {
    g_platform.windowW = 220;
    g_platform.windowH = 100;
    // With nothing to show, no draw is recorded at all, not even an empty list of rectangles.
    VirtualKey_Draw();
    EXPECT_TRUE(g_platform.drawn.empty()) << "nothing visible";
    ASSERT_EQ(AddKey(10, 20, 30, 40, VK_A), 1.0);
    ASSERT_EQ(AddKey(0, 0, 5, 5, VK_B), 2.0);
    VirtualKey_Draw();
    EXPECT_TRUE(g_platform.drawn.empty()) << "added keys start hidden";
    // Key 2 is shown and then hidden again, so the single rectangle expected below also tests
    // virtual_key_hide.
    Call("virtual_key_show", {Real(1)});
    Call("virtual_key_show", {Real(2)});
    Call("virtual_key_hide", {Real(2)});

    struct Case {
        const char* name;
        bool guiSet;
        int32_t guiW;
        int32_t guiH;
        int32_t offsetX;
        InputQuad expected;
    };
    // The key spans (10, 20) to (40, 60) in a 220 x 100 window. A 110 x 50 GUI doubles everything.
    // With 10 pixels of letterbox on each side, 200 remain for a GUI width of 100: x scales by 2
    // and shifts by 10, so 10 becomes 30 and 40 becomes 90, while y keeps its scale of 1.
    const Case cases[] = {
        {"no GUI size: window pixels", false, 0, 0, 0, {10, 20, 40, 60}},
        {"GUI of half the window", true, 110, 50, 0, {20, 40, 80, 120}},
        {"letterboxed by 10 on each side", true, 100, 100, 10, {30, 20, 90, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_platform.drawn.clear();
        g_platform.guiSet = c.guiSet;
        g_platform.guiW = c.guiW;
        g_platform.guiH = c.guiH;
        g_platform.letterboxX = c.offsetX;
        VirtualKey_Draw();
        ASSERT_EQ(g_platform.drawn.size(), 1u);
        ASSERT_EQ(g_platform.drawn[0].size(), 1u) << "hidden keys are not drawn";
        const InputQuad& q = g_platform.drawn[0][0];
        EXPECT_FLOAT_EQ(q.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(q.y1, c.expected.y1);
        EXPECT_FLOAT_EQ(q.x2, c.expected.x2);
        EXPECT_FLOAT_EQ(q.y2, c.expected.y2);
    }
    g_platform.drawn.clear();
    Call("virtual_key_delete", {Real(1)});
    VirtualKey_Draw();
    EXPECT_TRUE(g_platform.drawn.empty()) << "deleting hides";
}

// Saves a table, reads it back, then tries data that must be refused and a shorter table that must
// be accepted.
TEST_F(VirtualKeysTest, SavedForm) {
    ASSERT_EQ(AddKey(1, 2, 3, 4, VK_A), 1.0);
    ASSERT_EQ(AddKey(5, 6, 7, 8, VK_B), 2.0);
    Call("virtual_key_show", {Real(2)});
    Buffer_Standard saved(16, buffer_grow, 1);
    ASSERT_TRUE(VirtualKey_Save(&saved));
    // Two 32-bit words, tag and count, come first, then all 128 entries, used or not. An entry is
    // two 16-bit and ten 32-bit values, 44 bytes, so the whole is 8 + 128 * 44 = 5640 bytes.
    EXPECT_EQ(saved.position, 8u + 128u * (2 * 2 + 10 * 4));

    VirtualKey_ClearAll();
    // Saving left the position at the end, so it has to go back to the start before loading.
    saved.Seek(0, 0);
    ASSERT_TRUE(VirtualKey_Load(&saved));
    const VirtualKey& second = *VirtualKey_Get(1);
    EXPECT_EQ(second.flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(second.x1, 5);
    // The edges come back along with the size: y2 is 6 + 8 = 14.
    EXPECT_EQ(second.y2, 14);
    EXPECT_EQ(second.height, 8);
    EXPECT_EQ(second.keyCode, VK_B);
    EXPECT_EQ(VirtualKey_Count(), VIRTUAL_KEY_CAPACITY);
    // This also puts VK_A into entry 2, which the refused loads below must leave in place.
    EXPECT_EQ(AddKey(0, 0, 1, 1, VK_A), 3.0) << "the loaded entries are in use";

    // Buffers that hold no table change nothing.
    struct Case {
        const char* name;
        std::vector<int32_t> words;  // 32-bit words written before the load
    };
    // The "cut short" row promises two entries but ends within the first, so a load has to find
    // out that the data is incomplete before it changes the table or its count.
    const Case cases[] = {
        {"wrong tag", {853, 1, 0}},
        {"count above 128", {VIRTUAL_KEY_SAVE_TAG, 129}},
        {"negative count", {VIRTUAL_KEY_SAVE_TAG, -1}},
        {"cut short", {VIRTUAL_KEY_SAVE_TAG, 2, 0x00000001, 7}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra byte keeps the size above zero for the empty row. The fixed type stops the
        // buffer from growing, so a read past the end can't succeed.
        Buffer_Standard bad(4 * static_cast<int32_t>(c.words.size()) + 1, buffer_fixed, 1);
        for (int32_t word : c.words) {
            RValue value = Real(word);
            ASSERT_EQ(bad.Write(buffer_s32, &value), BUFFER_OK);
        }
        bad.Seek(0, 0);
        EXPECT_FALSE(VirtualKey_Load(&bad));
        EXPECT_EQ(VirtualKey_Get(1)->keyCode, VK_B);
        EXPECT_EQ(VirtualKey_Get(2)->keyCode, VK_A);
        EXPECT_EQ(VirtualKey_Count(), VIRTUAL_KEY_CAPACITY);
    }

    // A shorter table from a saved game: handles past its count are illegal.
    Buffer_Standard small(16, buffer_grow, 1);
    // Built by hand in the saved layout: tag and count 1, then the two 16-bit values and ten
    // 32-bit words of one entry, 52 bytes in all.
    for (int32_t word : {VIRTUAL_KEY_SAVE_TAG, 1}) {
        RValue value = Real(word);
        ASSERT_EQ(small.Write(buffer_s32, &value), BUFFER_OK);
    }
    for (int32_t half : {1, 0}) {
        RValue value = Real(half);
        ASSERT_EQ(small.Write(buffer_s16, &value), BUFFER_OK);
    }
    for (int32_t word : {0, 0, 10, 10, 10, 10, 0, 0, VK_A, 0}) {
        RValue value = Real(word);
        ASSERT_EQ(small.Write(buffer_s32, &value), BUFFER_OK);
    }
    small.Seek(0, 0);
    ASSERT_TRUE(VirtualKey_Load(&small));
    // The count comes from the loaded data and the table does not grow back to 128. Handle 2 is
    // now out of range, and with entry 1 in use there is no room for a new key.
    EXPECT_EQ(VirtualKey_Count(), 1);
    Call("virtual_key_show", {Real(2)});
    // Comparing the whole list also shows that nothing earlier in this test raised an error,
    // including the refused loads.
    EXPECT_EQ(g_platform.errors, std::vector<std::string>{"Illegal virtual key handle"});
    EXPECT_EQ(AddKey(0, 0, 1, 1, VK_A), -1.0) << "its one entry is in use";
}

}  // namespace
}  // namespace virtual_keys_tests
}  // namespace input_test
