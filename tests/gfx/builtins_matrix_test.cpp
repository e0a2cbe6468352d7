// Tests of the matrix built-ins: building, transforming and inverting script
// matrices, the pipeline matrices through matrix_get and matrix_set, the
// refusals and their messages, and the script matrix stack.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/gfx/viewport.h"
#include "tests/gfx/builtins_3d_support.h"

namespace {

using MatrixBuiltinsTest = Builtins3DTest;

// Set when a test of this process has cleared or popped the matrix stack
// (its base then no longer holds the zeros it starts with).
bool g_stackTouched = false;

// The size check comes first because the loop indexes both vectors by the length of expected.
// ASSERT_EQ leaves only this helper, so after a size mismatch the calling test still runs on. The
// tolerance of 1e-6 is absolute, not relative to the value.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "element " << i;
}

// Arguments run position, angles in degrees, scale. With z = 90 the first row comes out as
// cos(-90), sin(-90) = 0, -1; an angle used with its own sign would give 0, 1.
TEST_F(MatrixBuiltinsTest, BuildNegatesAnglesAndScalesEachColumn) {
    const std::vector<double> rotated =
        Reals(Call("matrix_build", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(90), Real(1), Real(1), Real(1)}));
    // Only the first two rows of four are compared, since a turn about z shows in those.
    ExpectNear({rotated.begin(), rotated.begin() + 8}, {0, -1, 0, 0, 1, 0, 0, 0});

    const RValue scaled =
        Call("matrix_build", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(0), Real(2), Real(3), Real(4)});
    // Elements lie row by row: the scale 2, 3, 4 is on the diagonal and the position is in
    // elements 12 to 14. The position stays 1, 2, 3, so it is not multiplied by the scale.
    ExpectNear(Reals(scaled), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
}

TEST_F(MatrixBuiltinsTest, TransformVertex) {
    const RValue identity = Call("matrix_build_identity");
    // Without a w argument the answer has three elements; once w is passed, even as undefined, it
    // has four. ExpectNear checks the length, so these cases pin that as well.
    ExpectNear(Reals(Call("matrix_transform_vertex", {identity, Real(1), Real(2), Real(3)})), {1, 2, 3});

    const RValue moved =
        Call("matrix_build", {Real(10), Real(20), Real(30), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1)});
    ExpectNear(Reals(Call("matrix_transform_vertex", {moved, Real(1), Real(2), Real(3)})), {11, 22, 33});
    // w = 0 leaves the translation out; an undefined w counts as 1.
    ExpectNear(Reals(Call("matrix_transform_vertex", {moved, Real(1), Real(2), Real(3), Real(0)})), {1, 2, 3, 0});
    ExpectNear(Reals(Call("matrix_transform_vertex", {moved, Real(1), Real(2), Real(3), Undefined()})),
               {11, 22, 33, 1});
    // The result array is the argument after w, so a caller who wants it filled has to pass a w
    // too. The array is then written in place and the call itself answers undefined.
    RValue out = Zeros(4);
    const RValue answer = Call("matrix_transform_vertex", {moved, Real(1), Real(2), Real(3), Real(1), out});
    EXPECT_EQ(answer.kind, VALUE_UNDEFINED);
    ExpectNear(Reals(out), {11, 22, 33, 1});
    EXPECT_TRUE(errors.empty());
}

TEST_F(MatrixBuiltinsTest, InverseOfASingularMatrixIsUndefined) {
    // All zeros gives a determinant of 0. The answer is a plain undefined and not an error, which
    // the check of errors at the end of this test relies on.
    EXPECT_EQ(Call("matrix_inverse", {Zeros(16)}).kind, VALUE_UNDEFINED);
    // The determinant is 2 x 4 x 8 = 64, and the inverse has to undo the translation as well as
    // the scale: its last row should begin -1/2, -2/4, -3/8. Multiplying back to the identity
    // checks both at once.
    const RValue scaled =
        Call("matrix_build", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(0), Real(2), Real(4), Real(8)});
    const RValue inverse = Call("matrix_inverse", {scaled});
    ExpectNear(Reals(Call("matrix_multiply", {scaled, inverse})), Reals(Call("matrix_build_identity")));
    EXPECT_TRUE(errors.empty());
}

// Every refusal: the message, and nothing stored into a given result array.
TEST_F(MatrixBuiltinsTest, RefusalsAndTheirMessages) {
    const RValue m = Call("matrix_build_identity");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // One element short of the 16 a matrix needs, and below it one short of the 4 a vector needs,
    // so a check that merely asked for an array would let them through.
    const RValue r15 = Zeros(15);
    const RValue r3 = Zeros(3);
    // As look-at arguments, nine ones put the eye and the target at the same point. The message
    // expected there is still the one about the result array.
    const std::vector<RValue> nine(9, Real(1));
    // Takes the vector by value, so nine and four keep their length and can be used again by later
    // rows.
    auto with = [](std::vector<RValue> args, const RValue& extra) {
        args.push_back(extra);
        return args;
    };
    // Width, height, near and far. The sizes are not zero, so the perspective row meets the
    // refusal of the result array and not the one about a zero width or height.
    const std::vector<RValue> four = {Real(1), Real(1), Real(1), Real(10)};
    // Messages are compared whole, and their prefixes differ from one built-in to the next
    // ("name::", "name: ", "name() - " or none), so a new row needs the exact text. Each stack row
    // has to be a refusal: a matrix_stack_set that went through would change the zeros
    // StackBaseHoldsZerosUntilTheFirstClear expects, without g_stackTouched being set.
    const Case cases[] = {
        {"matrix_build", with(nine, r15), "matrix_build::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build", {Real(1)}, "matrix_build::Illegal argument count expected 9 or 10 got 1"},
        {"matrix_build_lookat", with(nine, r15),
         "matrix_build_lookat::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_lookat", {}, "matrix_build_lookat::Illegal argument count expected 9 or 10 got 0"},
        {"matrix_build_projection_ortho", with(four, r15),
         "matrix_build_projection_ortho::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_ortho", {Real(1)},
         "matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got 1"},
        {"matrix_build_projection_perspective", {Real(0), Real(1), Real(1), Real(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective", with(four, r15),
         "matrix_build_projection_perspective::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_perspective_fov", {Real(60), Real(0), Real(1), Real(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov", {Real(60)},
         "matrix_build_projection_perspective_fov::Illegal argument count expected 4 or 5 got 1"},
        {"matrix_get", {Real(3)}, "Illegal matrix type"},
        {"matrix_get", {Real(0), r15}, "matrix_get::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_get", {}, "matrix_get::Illegal argument count expected 1 or 2 got 0"},
        {"matrix_set", {Real(3), m}, "Illegal matrix type"},
        {"matrix_set", {Real(0), Real(5)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {Real(0), r15}, "Illegal matrix"},
        {"matrix_multiply", {m}, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_multiply", {m, Real(1)}, "Illegal argument type expected array"},
        {"matrix_multiply", {m, r15}, "Illegal matrix expected array with 16 elements"},
        {"matrix_multiply", {m, m, r15}, "matrix_multiply::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_inverse", {}, "matrix_inverse: Illegal argument count expected 1 got 0"},
        {"matrix_inverse", {Real(1)}, "matrix_inverse: Illegal argument type expected array"},
        {"matrix_inverse", {r15}, "matrix_inverse: Illegal matrix expected array with 16 elements"},
        {"matrix_inverse", {m, r15}, "matrix_inverse::Illegal result matrix, expecting an array with 16 elements"},
        // A short matrix is refused rather than read past its end.
        {"matrix_transform_vertex", {r15, Real(1), Real(2), Real(3)}, "Illegal argument type"},
        {"matrix_transform_vertex", {Real(1), Real(1), Real(2), Real(3)}, "Illegal argument type"},
        {"matrix_transform_vertex", {m, Real(1), Real(2), Real(3), Real(1), r3},
         "matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements"},
        {"matrix_stack_push", {Real(1)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {r15}, "matrix_stack_push() - matrix not valid"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {r15}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a call that raises nothing cannot pass on the message of the
        // row before.
        errors.clear();
        std::vector<RValue> args = c.args;
        const RValue answer = Call(c.name, args);
        EXPECT_EQ(LastError(), c.message) << c.name;
        EXPECT_EQ(answer.kind, VALUE_UNDEFINED) << c.name;
    }
    // The same r15 went into many rows, so one look after the loop covers them all. A built-in
    // that stored elements before checking the length would leave a trace here, such as the 1 that
    // begins an identity matrix.
    for (double value : Reals(r15)) EXPECT_EQ(value, 0.0);
}

TEST_F(MatrixBuiltinsTest, ResultArrayReceivesTheMatrix) {
    RValue out = Zeros(16);
    const RValue answer =
        Call("matrix_build", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(0), Real(2), Real(3), Real(4), out});
    // With a tenth argument the matrix goes into that array and the answer is undefined, so a
    // script must read one or the other.
    EXPECT_EQ(answer.kind, VALUE_UNDEFINED);
    ExpectNear(Reals(out), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
}

TEST_F(MatrixBuiltinsTest, GetAndSetThePipelineMatrices) {
    // The 30 degree turn gives the matrix unequal elements off the diagonal, so rows and columns
    // swapped on the way in or out would show.
    const RValue world =
        Call("matrix_build", {Real(5), Real(6), Real(7), Real(0), Real(0), Real(30), Real(1), Real(1), Real(1)});
    // Index 2 is the world matrix, 1 the projection and 0 the view, as the calls in this test use
    // them.
    Call("matrix_set", {Real(2), world});
    ExpectNear(Reals(Call("matrix_get", {Real(2)})), Reals(world));

    // A new view recomputes the view region (here a 640 x 480 view at 100, 50).
    const RValue view = Call("matrix_build_lookat", {Real(420), Real(290), Real(-10), Real(420), Real(290), Real(0),
                                                     Real(0), Real(1), Real(0)});
    const RValue projection = Call("matrix_build_projection_ortho", {Real(640), Real(480), Real(1), Real(32000)});
    // The projection goes in before the view: setting the view recomputes the region, and the 640
    // x 480 size has to be in place by then.
    Call("matrix_set", {Real(1), projection});
    Call("matrix_set", {Real(0), view});
    const GR_ViewRegion& region = GR_GetViewRegion();
    // The view looks at the centre of the region, so its corner is 420 - 640 / 2 = 100 and 290 -
    // 480 / 2 = 50.
    EXPECT_NEAR(region.x, 100.0f, 1e-3f);
    EXPECT_NEAR(region.y, 50.0f, 1e-3f);
    EXPECT_NEAR(region.width, 640.0f, 1e-3f);
    EXPECT_NEAR(region.height, 480.0f, 1e-3f);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MatrixBuiltinsTest, StackBaseHoldsZerosUntilTheFirstClear) {
    // The stack outlives a single test, so this one depends on running before any clear or pop. In
    // declaration order it does; shuffled or repeated runs can bring it later, and then it is
    // skipped.
    if (g_stackTouched) GTEST_SKIP() << "the stack was cleared earlier in this process";
    EXPECT_EQ(Reals(Call("matrix_stack_top")), std::vector<double>(16, 0.0));
    const RValue m =
        Call("matrix_build", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(0), Real(2), Real(3), Real(4)});
    // A push multiplies its matrix with the top. With zeros at the base each product is zeros
    // again, so the top stays zero however many matrices are pushed. The two entries are left
    // behind; the next test starts with a clear.
    Call("matrix_stack_push", {m});
    Call("matrix_stack_push", {m});
    EXPECT_EQ(Reals(Call("matrix_stack_top")), std::vector<double>(16, 0.0));
}

TEST_F(MatrixBuiltinsTest, StackPushesMultiplyAndRefuseBeyondFifty) {
    // Set before the first clear, so the flag holds even if a later check in this test fails.
    g_stackTouched = true;
    Call("matrix_stack_clear");
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 1.0);
    // A push without an argument still adds an entry, so the stack stops being empty although no
    // new matrix was given.
    Call("matrix_stack_push");
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 0.0);
    Call("matrix_stack_pop");
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 1.0);

    const RValue m =
        Call("matrix_build", {Real(1), Real(2), Real(3), Real(0), Real(0), Real(45), Real(2), Real(1), Real(1)});
    // The base is the identity after a clear, so the first push leaves m on top and the second
    // leaves m x m. A stack that only stored its argument would still show m.
    Call("matrix_stack_push", {m});
    Call("matrix_stack_push", {m});
    ExpectNear(Reals(Call("matrix_stack_top")), Reals(Call("matrix_multiply", {m, m})));

    Call("matrix_stack_clear");
    // The base does not count towards the limit: 50 pushes on top of it succeed and the 51st is
    // refused.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
    EXPECT_TRUE(errors.empty());
    const RValue scaled =
        Call("matrix_build", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(3), Real(3), Real(3)});
    // Marks the 50th entry with a matrix unlike its neighbours, so that the checks after the
    // refused push can tell which entry is on top.
    Call("matrix_stack_set", {scaled});
    Call("matrix_stack_push", {m});
    EXPECT_EQ(LastError(), "matrix_stack_push() - stack is full");
    // Refused: the top is still the 50th entry, as set.
    ExpectNear(Reals(Call("matrix_stack_top")), Reals(scaled));
    // Uncovers the 49th entry. It is still the identity, because pushes without an argument onto
    // an identity base keep it and matrix_stack_set replaced only the top.
    Call("matrix_stack_pop");
    ExpectNear(Reals(Call("matrix_stack_top")), Reals(Call("matrix_build_identity")));

    // A refused argument leaves the stack as it was too.
    Call("matrix_stack_clear");
    Call("matrix_stack_push", {Zeros(15)});
    EXPECT_EQ(Call("matrix_stack_is_empty").real, 1.0);

    // Popping below the base keeps it at index 0 with the identity.
    Call("matrix_stack_set", {scaled});
    // matrix_stack_set has just written the scale over the base itself, so finding the identity
    // afterwards shows that the pop rewrites the base and does not merely leave it alone.
    Call("matrix_stack_pop");
    ExpectNear(Reals(Call("matrix_stack_top")), Reals(Call("matrix_build_identity")));
}

}  // namespace
