// The data-structure built-ins as compiled code reaches them: by name through
// the registry that the runner's own registrars fill, with the edge cases of
// each family, the messages they print or raise, and the release-mode swap
// of the grid accessors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "tests/support/call_registered.h"

namespace {

// Calls the data-structure built-ins by name and checks their results, their messages and, for
// grids, the containers behind them. SetUp registers the functions on top of the application
// fixture. Call keeps each result in kept_ until TearDown, so a test can go on using strings,
// arrays and handles without freeing them. Messages collect in three places that Said joins and
// Forget empties, so a test calls Forget before a step whose messages it examines.
class DsBuiltins : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InitVNLFunctions();
    }
    void TearDown() override {
        for (RValue& value : kept_) {
            // A kind may carry list or map marks above its basic type. They are stripped so that
            // RValue_Free is given a plain kind.
            value.kind &= VALUE_KIND_MASK;
            RValue_Free(&value);
        }
        kept_.clear();
        // Puts the checked grid accessors back even if a test ended early with the others
        // selected.
        Function_SelectReleaseMode(true);
        // Runs after the kept values are released and takes away the containers that tests leave
        // behind, so the next test begins without them.
        DS_FreeAll();
        AppTest::TearDown();
    }

    // Calls the built-in; the result is released after the test.
    RValue Call(const char* name, std::vector<RValue> args = {}) {
        // kept_ owns the result and frees it in TearDown, so a test must not free the copy it gets
        // back.
        kept_.push_back(CallRegistered(name, args));
        return kept_.back();
    }
    double Real(const char* name, std::vector<RValue> args) {
        const RValue result = Call(name, std::move(args));
        // Compares the raw kind, so a bool, an undefined value or a number still carrying a mark
        // fails here even if its number fits.
        EXPECT_EQ(result.kind, VALUE_REAL) << name;
        return result.real;
    }
    RValue Text(const char* text) {
        RValue value{};
        RValue_InitUndefined(&value);
        Value_SetString(&value, text);
        kept_.push_back(value);
        return value;
    }
    static RValue N(double x) { return RValue_MakeReal(x); }
    static std::string TextOf(const RValue& value) {
        // Any other value gives "<not text>", so a failed comparison prints something readable and
        // no string pointer is followed.
        return RValue_Kind(&value) == VALUE_STRING && value.str != nullptr ? value.str->text : "<not text>";
    }
    // A handle keeps its type in the upper 32 bits and its index in the lower 32. The tests
    // compare v64 >> 32 with the REF_DS constants for the other half.
    static int32_t Index(const RValue& handle) { return static_cast<int32_t>(handle.v64 & 0xFFFFFFFF); }

    // Joins the three places so that a test need not depend on which of them a message takes.
    std::string Said() const { return output.text + debug.text + raised; }
    void Forget() {
        output.text.clear();
        debug.text.clear();
        raised.clear();
    }

    std::vector<RValue> kept_;
};

TEST_F(DsBuiltins, ListAddsFindsMarksAndSets) {
    const RValue l = Call("ds_list_create");
    ASSERT_EQ(l.kind, VALUE_REF);
    EXPECT_EQ(l.v64 >> 32, REF_DS_LIST);
    // A call with the list and no values is allowed and adds nothing.
    Call("ds_list_add", {l});
    EXPECT_EQ(Real("ds_list_size", {l}), 0);
    // Several values go in by one call, in argument order, so "a" lands at index 1.
    Call("ds_list_add", {l, N(1), Text("a"), N(2)});
    ASSERT_EQ(Real("ds_list_size", {l}), 3);
    EXPECT_EQ(Real("ds_list_find_value", {l, N(0)}), 1);
    EXPECT_EQ(TextOf(Call("ds_list_find_value", {l, N(1)})), "a");
    EXPECT_EQ(Real("ds_list_find_index", {l, N(2)}), 2);
    // Reading one past the end gives undefined, as does asking about index -1 below.
    EXPECT_EQ(Call("ds_list_find_value", {l, N(3)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_is_list", {l, N(-1)}).kind, VALUE_UNDEFINED);

    const RValue empty = Call("ds_list_create");
    // There is no item 0 to mark, and the call answers -1.
    EXPECT_EQ(Real("ds_list_mark_as_map", {empty, N(0)}), -1);
    const RValue five = Call("ds_list_create");
    Call("ds_list_add", {five, N(5)});
    const RValue marked = Call("ds_list_mark_as_map", {five, N(0)});
    // Marking returns the item itself, and the mark stays inside the list: the value read back is
    // a plain real 5, while ds_list_is_map now answers true.
    EXPECT_EQ(marked.kind, VALUE_REAL) << "marks left the list";
    EXPECT_EQ(marked.real, 5);
    EXPECT_EQ(Call("ds_list_is_map", {five, N(0)}).kind, VALUE_BOOL);
    EXPECT_EQ(Call("ds_list_is_map", {five, N(0)}).real, 1);
    EXPECT_EQ(Call("ds_list_is_list", {five, N(0)}).real, 0);
    EXPECT_EQ(Call("ds_list_find_value", {five, N(0)}).kind, VALUE_REAL);

    Forget();
    // A negative index is reported and nothing is stored, so the size stays 0.
    Call("ds_list_set", {empty, N(-1), N(7)});
    EXPECT_NE(Said().find("LIST " + std::to_string(Index(empty)) + " index is negative (-1)"), std::string::npos)
        << Said();
    EXPECT_EQ(Real("ds_list_size", {empty}), 0);
    // Setting past the end lengthens the list: index 3 in an empty list gives size 4. The post
    // form returns what was there before, here the 0 of a slot just created.
    EXPECT_EQ(Real("ds_list_set_post", {empty, N(3), Text("x")}), 0);
    EXPECT_EQ(Real("ds_list_size", {empty}), 4);
    // The pre form returns the value just stored and the post form the one it replaced, so "y"
    // comes back from both calls.
    EXPECT_EQ(TextOf(Call("ds_list_set_pre", {empty, N(1), Text("y")})), "y");
    EXPECT_EQ(TextOf(Call("ds_list_set_post", {empty, N(1), N(8)})), "y");
    Forget();
    Call("ds_list_set_post", {empty, N(-2), N(1)});
    EXPECT_NE(Said().find("DS_LIST index is negative (-2)"), std::string::npos) << Said();
}

TEST_F(DsBuiltins, MapAddReplaceAndSetResults) {
    const RValue m = Call("ds_map_create");
    EXPECT_EQ(m.v64 >> 32, REF_DS_MAP);
    EXPECT_EQ(Real("ds_map_add", {m, Text("k"), N(1)}), 1);
    // Adding under a key that exists returns 0 and leaves the old value, which is why the next
    // line still finds 1.
    EXPECT_EQ(Real("ds_map_add", {m, Text("k"), N(2)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {m, Text("k")}), 1);
    EXPECT_EQ(Real("ds_map_replace", {m, Text("k"), N(3)}), 1);
    // Replace stores the value either way; its result tells whether the key was there. "z" was
    // not, so it gives 0 and the map gains an entry.
    EXPECT_EQ(Real("ds_map_replace", {m, Text("z"), N(4)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {m, Text("k")}), 3);
    // For a new key there is no earlier value to return, so the post form gives the stored 9. The
    // next call returns that 9 while storing 10.
    EXPECT_EQ(Real("ds_map_set_post", {m, Text("new"), N(9)}), 9);
    EXPECT_EQ(Real("ds_map_set_post", {m, Text("new"), N(10)}), 9);
    EXPECT_EQ(Real("ds_map_set_pre", {m, Text("new"), N(11)}), 11);
    EXPECT_EQ(Real("ds_map_find_value", {m, Text("new")}), 11);
    // The three keys are "k", "z" and "new"; the repeated calls added none.
    EXPECT_EQ(Real("ds_map_size", {m}), 3);
    EXPECT_EQ(Call("ds_map_find_value", {m, Text("absent")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_is_list", {m, Text("absent")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Real("ds_map_exists", {m, Text("z")}), 1);
    Call("ds_map_delete", {m, Text("z")});
    EXPECT_EQ(Real("ds_map_exists", {m, Text("z")}), 0);
}

TEST_F(DsBuiltins, MapNestingMarksAndTheirErrors) {
    const RValue m = Call("ds_map_create");
    const RValue l = Call("ds_list_create");
    // Added by plain index: handed back as that plain number.
    EXPECT_EQ(Real("ds_map_add_list", {m, Text("list"), N(Index(l))}), 1);
    const RValue found = Call("ds_map_find_value", {m, Text("list")});
    EXPECT_EQ(found.kind, VALUE_REAL);
    EXPECT_EQ(found.real, Index(l));
    EXPECT_EQ(Call("ds_map_is_list", {m, Text("list")}).real, 1);
    EXPECT_EQ(Call("ds_map_is_map", {m, Text("list")}).real, 0);
    // A handle stays a handle, without its mark.
    EXPECT_EQ(Real("ds_map_add_list", {m, Text("handle"), l}), 1);
    const RValue handle = Call("ds_map_find_value", {m, Text("handle")});
    EXPECT_EQ(handle.kind, VALUE_REF);
    // The full 64 bits are compared, so the type half of the handle must survive storage as well
    // as the index.
    EXPECT_EQ(handle.v64, l.v64);

    struct Case {
        const char* name;
        RValue nested;
        const char* message;
    };
    const RValue other = Call("ds_map_create");
    // Destroyed on purpose: its handle is still well formed but leads to no map, which two of the
    // cases below need.
    Call("ds_map_destroy", {other});
    // The rows cover a map replaced into itself, a destroyed map, a bare index with no list, a
    // handle of the wrong type and a stale handle given to the add form.
    const Case errors[] = {
        {"ds_map_replace_map", m, "Unable to use same map for replace"},
        {"ds_map_replace_map", other, "Invalid map index for value"},
        {"ds_map_replace_list", N(40), "Invalid list index for value"},
        {"ds_map_add_list", m, "incorrect type (ds_map) expecting a ds_list"},
        {"ds_map_add_map", other, "invalid reference to (ds_map)"},
    };
    for (const Case& c : errors) {
        Forget();
        const RValue result = Call(c.name, {m, Text("bad"), c.nested});
        EXPECT_NE(Said().find(c.message), std::string::npos) << c.name << ": " << Said();
        EXPECT_EQ(result.kind, VALUE_UNDEFINED) << c.name;
        // A refused call must not leave the key behind, not even with an undefined value.
        EXPECT_EQ(Real("ds_map_exists", {m, Text("bad")}), 0) << c.name;
    }
    // The new value is the list already stored under this key, and the entry must still be marked
    // as a list afterwards.
    EXPECT_EQ(Real("ds_map_replace_list", {m, Text("list"), l}), 1);
    EXPECT_EQ(Call("ds_map_is_list", {m, Text("list")}).real, 1);
}

TEST_F(DsBuiltins, AMapHoldingItselfClearsAndDestroysOnce) {
    const RValue m = Call("ds_map_create");
    const RValue l = Call("ds_list_create");
    EXPECT_EQ(Real("ds_map_add_map", {m, Text("self"), m}), 1);
    EXPECT_EQ(Real("ds_map_add_list", {m, Text("list"), l}), 1);
    // Builds a loop: the map holds itself and the list, and the list holds the map with a map
    // mark. Following the marks without a stop would come back to the map while it is being
    // cleared.
    Call("ds_list_add", {l, m});
    Call("ds_list_mark_as_map", {l, N(0)});
    Call("ds_map_clear", {m});
    EXPECT_EQ(Real("ds_map_size", {m}), 0);
    // Clearing empties the map but keeps it alive even though it was marked as its own child. The
    // list it held is destroyed.
    EXPECT_TRUE(Ds_Exists(DS_KIND_MAP, Index(m)));
    EXPECT_FALSE(Ds_Exists(DS_KIND_LIST, Index(l)));

    EXPECT_EQ(Real("ds_map_add_map", {m, Text("self"), m}), 1);
    Forget();
    Call("ds_map_destroy", {m});
    EXPECT_FALSE(Ds_Exists(DS_KIND_MAP, Index(m)));
    // Silence matters because destroying a map a second time prints a message, so the
    // self-reference was not followed into another destroy.
    EXPECT_EQ(Said(), "");
}

TEST_F(DsBuiltins, KeysAndValuesToArrays) {
    // A single bucket makes the order of the keys predictable, which the checks by position need.
    const RValue m = Call("ds_map_create", {N(1)});
    Call("ds_map_add", {m, Text("a"), N(1)});
    Call("ds_map_add", {m, Text("b"), N(2)});
    Call("ds_map_add", {m, Text("c"), N(3)});
    const RValue keys = Call("ds_map_keys_to_array", {m});
    ASSERT_EQ(keys.kind, VALUE_ARRAY);
    ASSERT_EQ(keys.arr->length, 3);
    // One bucket: insertion order.
    EXPECT_EQ(TextOf(keys.arr->items[0]), "a");
    EXPECT_EQ(TextOf(keys.arr->items[2]), "c");

    // The given array starts as 7, 7 and the values are appended to it, giving 7, 7, 1, 2, 3. The
    // pointer comparison below shows that this array itself was extended.
    const RValue given = Call("array_create", {N(2), N(7)});
    const RValue into = Call("ds_map_values_to_array", {m, given});
    ASSERT_EQ(into.kind, VALUE_ARRAY);
    EXPECT_EQ(into.arr, given.arr) << "not the given array";
    ASSERT_EQ(into.arr->length, 5);
    EXPECT_EQ(into.arr->items[0].real, 7);
    EXPECT_EQ(into.arr->items[1].real, 7);
    EXPECT_EQ(into.arr->items[2].real, 1);
    EXPECT_EQ(into.arr->items[4].real, 3);

    const RValue none = Call("ds_map_create");
    EXPECT_EQ(Call("ds_map_keys_to_array", {none}).arr->length, 0);
    Forget();
    // A second argument that is no array is refused with a message; it is not ignored in favour of
    // a new array.
    EXPECT_EQ(Call("ds_map_keys_to_array", {m, N(5)}).kind, VALUE_UNDEFINED);
    EXPECT_NE(Said().find("expected array got number"), std::string::npos) << Said();
}

TEST_F(DsBuiltins, DestroyingTwice) {
    const RValue l = Call("ds_list_create");
    const RValue m = Call("ds_map_create");
    const RValue s = Call("ds_stack_create");
    const RValue exists = Call("ds_exists", {l, N(DS_KIND_LIST)});
    EXPECT_EQ(exists.kind, VALUE_BOOL);
    EXPECT_EQ(exists.real, 1);
    // The type passed must match too: the list's handle does not exist as a map, even though it is
    // alive.
    EXPECT_EQ(Call("ds_exists", {l, N(DS_KIND_MAP)}).real, 0);
    Call("ds_list_destroy", {l});
    Call("ds_map_destroy", {m});
    Call("ds_stack_destroy", {s});
    EXPECT_EQ(Call("ds_exists", {l, N(DS_KIND_LIST)}).real, 0);
    Forget();
    // The second destroy differs by family: a list stays silent while its index is inside the
    // table, a map prints its own message and a stack reports an invalid reference.
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Said(), "");
    Call("ds_map_destroy", {m});
    EXPECT_NE(Said().find("ds_map_destroy::Attempting to destroy a dsmap that is already null at index " +
                          std::to_string(Index(m))),
              std::string::npos)
        << Said();
    Forget();
    Call("ds_stack_destroy", {s});
    EXPECT_NE(Said().find("argument 1 invalid reference to (ds_stack) - requested " + std::to_string(Index(s))),
              std::string::npos)
        << Said();
    // Past the table the list's range check speaks too. The table never
    // shrinks, and earlier tests in the process may have grown it: the index
    // is taken past its present size.
    Forget();
    // The distance puts the index well beyond the current table, where a list destroy does report
    // an error.
    const int32_t past = DsList_GetTable().Count() + 100000;
    Call("ds_list_destroy", {N(past)});
    EXPECT_NE(Said().find("invalid reference to (ds_list) - requested " + std::to_string(past) + " max is"),
              std::string::npos)
        << Said();
}

TEST_F(DsBuiltins, GridCellsWarningsAndResults) {
    const RValue g = Call("ds_grid_create", {N(3), N(2)});
    EXPECT_EQ(g.v64 >> 32, REF_DS_GRID);
    const std::string name = "Grid " + std::to_string(Index(g));
    struct Miss {
        double x, y;
        const char* where;
    };
    // The grid is 3 wide and 2 high, so x = 3 and y = 2 are the first cells outside. The negative
    // x covers the other edge.
    for (const Miss& miss : {Miss{3, 0, "[3,0]"}, Miss{-1, 0, "[-1,0]"}, Miss{0, 2, "[0,2]"}}) {
        Forget();
        EXPECT_EQ(Call("ds_grid_get", {g, N(miss.x), N(miss.y)}).kind, VALUE_UNDEFINED);
        EXPECT_NE(Said().find(name + ", index out of bounds reading " + miss.where + " - size is [3,2]"),
                  std::string::npos)
            << Said();
        for (const char* set : {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post"}) {
            Forget();
            // The three setters refuse the cell alike: undefined comes back, also from the pre and
            // post forms, and the message says "writing" instead of "reading".
            EXPECT_EQ(Call(set, {g, N(miss.x), N(miss.y), N(9)}).kind, VALUE_UNDEFINED) << set;
            EXPECT_NE(Said().find(name + ", index out of bounds writing " + miss.where + " - size is [3,2]"),
                      std::string::npos)
                << set << ": " << Said();
        }
    }
    // The region is the whole grid, so a 9 stored at a wrong place inside it would show in the
    // sum.
    EXPECT_EQ(Real("ds_grid_get_sum", {g, N(0), N(0), N(2), N(1)}), 0) << "a miss stored something";

    Call("ds_grid_set", {g, N(0), N(0), Text("a")});
    EXPECT_EQ(TextOf(Call("ds_grid_set_post", {g, N(0), N(0), Text("b")})), "a");
    EXPECT_EQ(TextOf(Call("ds_grid_set_pre", {g, N(0), N(0), Text("c")})), "c");
    EXPECT_EQ(TextOf(Call("ds_grid_get", {g, N(0), N(0)})), "c");

    const CDS_Grid* grid = DsGrid_GetTable().Get(Index(g));
    // A new grid has no proxy, and the numbers and strings stored so far have not made one. The
    // first struct stored below does.
    EXPECT_EQ(grid->Proxy(), nullptr);
    RValue st{};
    RValue_InitUndefined(&st);
    Value_NewStruct(&st);
    kept_.push_back(st);
    Call("ds_grid_set", {g, N(1), N(0), st});
    const DS_GCProxy* proxy = grid->Proxy();
    ASSERT_NE(proxy, nullptr);
    Call("ds_grid_set", {g, N(2), N(0), st});
    Call("ds_grid_set", {g, N(1), N(0), N(4)});
    // Storing a second struct and overwriting the first with a number keep the same proxy, so it
    // is not built anew for each change.
    EXPECT_EQ(grid->Proxy(), proxy);

    Call("ds_grid_resize", {g, N(2), N(3)});
    EXPECT_EQ(Real("ds_grid_width", {g}), 2);
    EXPECT_EQ(Real("ds_grid_height", {g}), 3);
    // Resizing from 3x2 to 2x3 changes the row width, yet the cell at (1,0) must keep its 4: cells
    // are kept by coordinates and not by their place in memory.
    EXPECT_EQ(Real("ds_grid_get", {g, N(1), N(0)}), 4);
}

TEST_F(DsBuiltins, GridSortsReadsAndHandsOffToMotionGrids) {
    const RValue g = Call("ds_grid_create", {N(2), N(3)});
    for (int y = 0; y < 3; ++y) {
        // Column 0 becomes 0, 9, 2 and column 1 becomes 0, 10, 20, so a row that is not moved as a
        // whole can be recognised by its second cell.
        Call("ds_grid_set", {g, N(0), N(y), N(y == 1 ? 9 : y)});
        Call("ds_grid_set", {g, N(1), N(y), N(10 * y)});
    }
    // Sorts on column 0, and the last argument of 0 means descending: 9, 2, 0, with 10, 20 and 0
    // following in column 1.
    Call("ds_grid_sort", {g, N(0), N(0)});
    const double expected[][2] = {{9, 10}, {2, 20}, {0, 0}};
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Real("ds_grid_get", {g, N(0), N(y)}), expected[y][0]) << y;
        EXPECT_EQ(Real("ds_grid_get", {g, N(1), N(y)}), expected[y][1]) << y;
    }
    // After the sort the 20 sits in the middle row, hence y = 1.
    EXPECT_EQ(Real("ds_grid_value_y", {g, N(0), N(0), N(1), N(2), N(20)}), 1);
    EXPECT_EQ(Real("ds_grid_get_max", {g, N(0), N(0), N(1), N(2)}), 20);
    const RValue text = Call("ds_grid_write", {g});
    const RValue copy = Call("ds_grid_create", {N(1), N(1)});
    Call("ds_grid_read", {copy, text});
    // The receiving grid was 1x1, so reading takes over the written size as well as the cells.
    EXPECT_EQ(Real("ds_grid_width", {copy}), 2);
    EXPECT_EQ(Real("ds_grid_get", {copy, N(1), N(1)}), 20);

    // Two cells in the legacy record layout: (real 3) and (string "ok").
    const RValue legacy = Text(
        "5B020000"
        "02000000"
        "01000000"
        "00000000"
        "0000000000000840"
        "00000000"
        "01000000"
        "0000000000000000"
        "02000000"
        "6F6B");
    for (const double flag : {1.0, 0.0, -1.0}) {
        Call("ds_grid_read", {copy, legacy, N(flag)});
        EXPECT_EQ(Real("ds_grid_get", {copy, N(0), N(0)}), 3) << flag;
        // The number reads the same with any flag, but the string comes out as "ok" only when the
        // flag is positive. The call without a flag below behaves like one that is off.
        EXPECT_EQ(TextOf(Call("ds_grid_get", {copy, N(1), N(0)})) == "ok", flag > 0) << flag;
    }
    Call("ds_grid_read", {copy, legacy});
    EXPECT_NE(TextOf(Call("ds_grid_get", {copy, N(1), N(0)})), "ok");

    Forget();
    Call("ds_grid_to_mp_grid", {g, N(0)});
    EXPECT_NE(Said().find("ds_grid_to_mp_grid :: Invalid source or destination grid"), std::string::npos)
        << Said();
}

// Every region, disk and grid-to-grid built-in hands its arguments to the
// container in their places: each is checked against the container operation
// called directly on a second grid of the same cells.
TEST_F(DsBuiltins, RegionDiskAndGridRegionArgumentsReachTheContainer) {
    const RValue a = Call("ds_grid_create", {N(5), N(4)});
    const RValue b = Call("ds_grid_create", {N(1), N(1)});
    const RValue source = Call("ds_grid_create", {N(3), N(3)});
    for (int y = 0; y < 4; ++y) {
        // Twenty different values, 0 to 19, so a shifted or swapped coordinate shows in the
        // comparison.
        for (int x = 0; x < 5; ++x) Call("ds_grid_set", {a, N(x), N(y), N(x + 5 * y)});
    }
    Call("ds_grid_set_region", {source, N(0), N(0), N(2), N(2), N(2)});
    // The same grid is used in two ways: by handle for ds_grid_copy and by this pointer for the
    // direct operations.
    CDS_Grid* direct = DsGrid_GetTable().Get(Index(b));
    const CDS_Grid* from = DsGrid_GetTable().Get(Index(source));
    const RValue v = N(3);

    // Pairs a built-in and its arguments with the same operation made directly on the second grid.
    struct Change {
        const char* name;
        std::vector<RValue> args;
        std::function<void()> same;
    };
    // The first number given to the direct calls picks the operation: 1 sets, 2 adds and 3
    // multiplies. The first row passes its corners in reverse, (3,2) to (1,0), and the coordinates
    // differ from row to row to catch arguments that change places.
    const Change changes[] = {
        {"ds_grid_set_region", {a, N(3), N(2), N(1), N(0), v}, [&] { direct->SetRegion(1, 3, 2, 1, 0, &v); }},
        {"ds_grid_add_region", {a, N(0), N(1), N(4), N(3), v}, [&] { direct->SetRegion(2, 0, 1, 4, 3, &v); }},
        {"ds_grid_multiply_region", {a, N(1), N(1), N(2), N(3), v},
         [&] { direct->SetRegion(3, 1, 1, 2, 3, &v); }},
        {"ds_grid_set_disk", {a, N(1.5), N(2), N(1.2), v}, [&] { direct->SetDisk(1, 1.5, 2, 1.2, &v); }},
        {"ds_grid_add_disk", {a, N(3), N(1), N(2), v}, [&] { direct->SetDisk(2, 3, 1, 2, &v); }},
        {"ds_grid_multiply_disk", {a, N(4), N(3), N(1), v}, [&] { direct->SetDisk(3, 4, 3, 1, &v); }},
        {"ds_grid_add", {a, N(4), N(0), v}, [&] { direct->SetCell(Index(b), 2, 4, 0, &v); }},
        {"ds_grid_multiply", {a, N(0), N(3), v}, [&] { direct->SetCell(Index(b), 3, 0, 3, &v); }},
        {"ds_grid_set_grid_region", {a, source, N(0), N(0), N(1), N(2), N(3), N(1)},
         [&] { direct->SetGridRegion(1, from, 0, 0, 1, 2, 3, 1); }},
        {"ds_grid_add_grid_region", {a, source, N(2), N(2), N(0), N(1), N(1), N(0)},
         [&] { direct->SetGridRegion(2, from, 2, 2, 0, 1, 1, 0); }},
        {"ds_grid_multiply_grid_region", {a, source, N(1), N(0), N(2), N(2), N(0), N(2)},
         [&] { direct->SetGridRegion(3, from, 1, 0, 2, 2, 0, 2); }},
    };
    for (const Change& change : changes) {
        // Makes both grids equal before each change, so a difference found below comes from this
        // row. The changes pile up in the first grid from row to row.
        Call("ds_grid_copy", {b, a});
        Call(change.name, change.args);
        change.same();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(Real("ds_grid_get", {a, N(x), N(y)}), direct->Cell(x, y)->real)
                    << change.name << " at " << x << "," << y;
            }
        }
    }

    // The direct form of a query writes its answer through a pointer, in the way a built-in fills
    // its result.
    struct Query {
        const char* name;
        std::vector<RValue> args;
        std::function<void(RValue*)> same;
    };
    // Takes a value that is in the grid after the changes above, so the searches have something to
    // find. It is copied as a number and does not depend on the cell staying in place.
    const RValue find = N(direct->Cell(3, 2)->real);
    const Query queries[] = {
        {"ds_grid_get_sum", {a, N(4), N(3), N(1), N(0)}, [&](RValue* out) { direct->GetSum(out, 4, 3, 1, 0); }},
        {"ds_grid_get_max", {a, N(0), N(0), N(2), N(3)}, [&](RValue* out) { direct->GetMax(out, 0, 0, 2, 3); }},
        {"ds_grid_get_min", {a, N(1), N(1), N(4), N(2)}, [&](RValue* out) { direct->GetMin(out, 1, 1, 4, 2); }},
        {"ds_grid_get_mean", {a, N(0), N(2), N(3), N(3)}, [&](RValue* out) { direct->GetMean(out, 0, 2, 3, 3); }},
        {"ds_grid_get_disk_sum", {a, N(2), N(1), N(1.5)}, [&](RValue* out) { direct->GetDiskSum(out, 2, 1, 1.5); }},
        {"ds_grid_get_disk_max", {a, N(1), N(2), N(1)}, [&](RValue* out) { direct->GetDiskMax(out, 1, 2, 1); }},
        {"ds_grid_get_disk_min", {a, N(3), N(2), N(2)}, [&](RValue* out) { direct->GetDiskMin(out, 3, 2, 2); }},
        {"ds_grid_get_disk_mean", {a, N(4), N(0), N(2.5)},
         [&](RValue* out) { direct->GetDiskMean(out, 4, 0, 2.5); }},
        {"ds_grid_value_exists", {a, N(0), N(0), N(4), N(3), find},
         [&](RValue* out) { direct->ValueExists(out, 0, 0, 4, 3, &find); }},
        {"ds_grid_value_x", {a, N(4), N(3), N(0), N(0), find},
         [&](RValue* out) { direct->ValueX(out, 4, 3, 0, 0, &find); }},
        {"ds_grid_value_y", {a, N(1), N(0), N(4), N(3), find},
         [&](RValue* out) { direct->ValueY(out, 1, 0, 4, 3, &find); }},
        {"ds_grid_value_disk_exists", {a, N(3), N(2), N(0.5), find},
         [&](RValue* out) { direct->ValueDiskExists(out, 3, 2, 0.5, &find); }},
        {"ds_grid_value_disk_x", {a, N(2), N(2), N(1.5), find},
         [&](RValue* out) { direct->ValueDiskX(out, 2, 2, 1.5, &find); }},
        {"ds_grid_value_disk_y", {a, N(3), N(3), N(1), find},
         [&](RValue* out) { direct->ValueDiskY(out, 3, 3, 1, &find); }},
    };
    // Both grids must hold the same cells before the queries, since one side reads a and the other
    // b.
    Call("ds_grid_copy", {b, a});
    for (const Query& query : queries) {
        RValue expected{};
        RValue_InitUndefined(&expected);
        query.same(&expected);
        const RValue got = Call(query.name, query.args);
        // Comparing the kind as well catches an answer with the right number but the wrong type,
        // such as a real where the container gives a bool.
        EXPECT_EQ(got.kind, expected.kind) << query.name;
        EXPECT_EQ(got.real, expected.real) << query.name;
        RValue_Free(&expected);
    }
}

TEST_F(DsBuiltins, StacksQueuesAndPriorities) {
    const RValue s = Call("ds_stack_create");
    // As with lists, a call without values is allowed and leaves the stack empty.
    Call("ds_stack_push", {s});
    EXPECT_EQ(Real("ds_stack_empty", {s}), 1);
    Call("ds_stack_push", {s, N(1), N(2), N(3)});
    // Values are pushed in argument order, so 3 is on top. Pop removes it and top merely looks,
    // which leaves 2 and 1.
    EXPECT_EQ(Real("ds_stack_pop", {s}), 3);
    EXPECT_EQ(Real("ds_stack_top", {s}), 2);
    EXPECT_EQ(Real("ds_stack_size", {s}), 2);

    const RValue q = Call("ds_queue_create");
    Call("ds_queue_enqueue", {q, Text("a"), Text("b")});
    EXPECT_EQ(TextOf(Call("ds_queue_head", {q})), "a");
    // The head is the next value to leave and the tail the latest to arrive.
    EXPECT_EQ(TextOf(Call("ds_queue_tail", {q})), "b");
    EXPECT_EQ(TextOf(Call("ds_queue_dequeue", {q})), "a");
    EXPECT_EQ(Real("ds_queue_size", {q}), 1);
    Call("ds_queue_clear", {q});
    EXPECT_EQ(Call("ds_queue_dequeue", {q}).kind, VALUE_UNDEFINED);

    const RValue p = Call("ds_priority_create");
    // On an empty priority queue deleting gives the number 0, while finding gives undefined.
    EXPECT_EQ(Real("ds_priority_delete_min", {p}), 0);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).kind, VALUE_UNDEFINED);
    Call("ds_priority_add", {p, Text("x"), N(5)});
    Call("ds_priority_add", {p, Text("y"), N(5)});
    Call("ds_priority_add", {p, Text("z"), N(1)});
    Forget();
    // Changing the priority of a value that is not held neither reports anything nor adds it, as
    // the lookup that follows confirms.
    Call("ds_priority_change_priority", {p, Text("absent"), N(99)});
    EXPECT_EQ(Said(), "");
    EXPECT_EQ(Call("ds_priority_find_priority", {p, Text("absent")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Real("ds_priority_find_priority", {p, Text("y")}), 5);
    // "x" and "y" share priority 5, and the one added first wins for both find and delete. "y"
    // follows once "x" is gone.
    EXPECT_EQ(TextOf(Call("ds_priority_find_max", {p})), "x");
    EXPECT_EQ(TextOf(Call("ds_priority_delete_max", {p})), "x");
    EXPECT_EQ(TextOf(Call("ds_priority_delete_max", {p})), "y");
    EXPECT_EQ(TextOf(Call("ds_priority_find_min", {p})), "z");

    // The priority read takes its legacy flag as a bool (0.7 is on); the
    // stack read as an int32 (0.7 is 0, off).
    const RValue copy = Call("ds_stack_create");
    Call("ds_stack_push", {s, Text("t")});
    const RValue stackText = Call("ds_stack_write", {s});
    // Cut to an int32 the flag is 0, so the text is read in the current form and the top value
    // survives.
    Call("ds_stack_read", {copy, stackText, N(0.7)});
    EXPECT_EQ(TextOf(Call("ds_stack_top", {copy})), "t");
    const RValue priorityText = Call("ds_priority_write", {p});
    const RValue other = Call("ds_priority_create");
    Call("ds_priority_read", {other, priorityText, N(0.4)});
    EXPECT_EQ(TextOf(Call("ds_priority_find_min", {other})), "z");
    Call("ds_priority_read", {other, priorityText, N(0.7)});
    // The text was written in the current form, so reading it as legacy must not yield "z". The
    // 0.4 above counted as off, which puts the turning point between the two.
    EXPECT_NE(TextOf(Call("ds_priority_find_min", {other})), "z") << "0.7 did not read the legacy form";
}

TEST_F(DsBuiltins, ReleaseModePutsTheUncheckedGridAccessorsBehindTheSameNames) {
    const RValue g = Call("ds_grid_create", {N(4), N(3)});
    const auto functionOf = RegisteredBody;
    // The bodies are remembered to show later that the names lead to other functions, and that
    // switching back restores these two.
    const BuiltinFunction checkedGet = functionOf("ds_grid_get");
    const BuiltinFunction checkedSet = functionOf("ds_grid_set");
    // Passing false selects the accessors without messages; TearDown and the end of this test pass
    // true.
    Function_SelectReleaseMode(false);
    EXPECT_NE(functionOf("ds_grid_get"), checkedGet);
    EXPECT_NE(functionOf("ds_grid_set"), checkedSet);
    Call("ds_grid_set", {g, N(3), N(2), Text("in")});
    Forget();
    Call("ds_grid_set", {g, N(4), N(0), N(1)});
    Call("ds_grid_set", {g, N(0), N(-1), N(1)});
    // Without the message the bounds still hold: reading outside gives undefined, and the two
    // writes above store nothing.
    EXPECT_EQ(Call("ds_grid_get", {g, N(-1), N(0)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Said(), "") << "release mode warned";
    // Columns 0 to 2 and rows 0 to 2 leave out (3,2), which holds the text written above.
    EXPECT_EQ(Real("ds_grid_get_sum", {g, N(0), N(0), N(2), N(2)}), 0) << "a miss stored something";
    // Read with the unchecked accessor and compared after the switch, so both forms are shown to
    // find the same cell.
    const RValue unchecked = Call("ds_grid_get", {g, N(3), N(2)});

    Function_SelectReleaseMode(true);
    EXPECT_EQ(functionOf("ds_grid_get"), checkedGet);
    EXPECT_EQ(functionOf("ds_grid_set"), checkedSet);
    EXPECT_EQ(TextOf(unchecked), "in");
    EXPECT_EQ(TextOf(Call("ds_grid_get", {g, N(3), N(2)})), "in");
    Call("ds_grid_get", {g, N(4), N(0)});
    EXPECT_NE(Said().find("index out of bounds reading [4,0]"), std::string::npos) << Said();
}

TEST_F(DsBuiltins, NativeOperationsForExtensions) {
    const int32_t map = CreateDsMap(0);
    EXPECT_TRUE(DsMapAddReal(map, "r", 1.5));
    // The key exists, so the add is refused and the size check below counts it once.
    EXPECT_FALSE(DsMapAddReal(map, "r", 2));
    EXPECT_TRUE(DsMapAddString(map, "s", "text"));
    EXPECT_TRUE(DsMapAddInt64(map, "i", int64_t{1} << 40));
    // Indices an extension made up: refused, not followed.
    for (const int32_t bad : {-1, map + 1, 1 << 20}) {
        EXPECT_FALSE(DsMapAddReal(bad, "r", 1)) << bad;
        EXPECT_FALSE(DsMapAddString(bad, "s", "x")) << bad;
        EXPECT_FALSE(DsMapAddInt64(bad, "i", 1)) << bad;
    }
    // A null key is refused as well and adds nothing to the map.
    EXPECT_FALSE(DsMapAddReal(map, nullptr, 1));
    const CDS_Map* record = DsMap_GetTable().Get(map);
    ASSERT_EQ(record->Size(), 3);

    const int32_t list = DsListCreate();
    DsListAddInt64(list, 12);
    DsListAddMap(list, map);
    // From here each container holds the other under a mark, which the clearing at the end depends
    // on.
    DsMapAddList(map, "list", list);
    const CDS_List* items = DsList_GetTable().Get(list);
    ASSERT_EQ(items->Size(), 2);
    EXPECT_EQ(items->GetItem(0)->kind, VALUE_INT64);
    // The container is read directly, so the mark is visible: a plain index stored as a real with
    // the map bit added to its kind. The built-ins strip that bit when they return the item.
    EXPECT_EQ(items->GetItem(1)->kind, VALUE_REAL | DS_MARK_MAP);
    RValue key = Text("list");
    EXPECT_EQ(record->Find(&key)->value.kind, VALUE_REAL | DS_MARK_LIST);
    const RValue seven = N(7);
    DsMapAddValue(map, "v", &seven);
    // The entries are "r", "s", "i", "list" and "v".
    EXPECT_EQ(record->Size(), 5);
    Forget();
    DsMapAddValue(map + 3, "v", &seven);
    // Unlike the three adds above, which answer false, this one returns no result that is checked
    // and reports the bad index as a message.
    EXPECT_NE(Said().find("invalid reference to (ds_map)"), std::string::npos) << Said();

    // The list marks the map and the map the list: clearing either frees the
    // other once.
    DsListClear(list);
    EXPECT_FALSE(Ds_Exists(DS_KIND_MAP, map));
    // The map held this list under a mark, yet the list survives: the container being cleared is
    // not freed through its own child.
    EXPECT_TRUE(Ds_Exists(DS_KIND_LIST, list));
    // Repeats the check from the other side: the list is now the child, so clearing the new map
    // must free it.
    const int32_t again = CreateDsMap(0);
    DsMapAddList(again, "list", list);
    DsMapClear(again);
    EXPECT_FALSE(Ds_Exists(DS_KIND_LIST, list));
}

}  // namespace
