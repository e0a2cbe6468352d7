// End to end through the in-process harness with the runner's own start-up
// and no service faked: a game object's Create event compresses a buffer of
// text, inflates the result and copies it into a grow buffer with
// buffer_copy; its Step event finds the MD5 digests of the original and of
// the copy equal. The start-up listing has no buffer surface hook left unset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/service_listing.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define PACKER_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_packer_Create_0)   \
    X(Event, vnl_Object_obj_packer_Step_0)

VNL_MANIFEST_DECLARE(PACKER_MANIFEST)
VNL_MANIFEST_NAMES(kPackerManifest, PACKER_MANIFEST);

VNL_FUNC(buffer_create);
VNL_FUNC(buffer_write);
VNL_FUNC(buffer_compress);
VNL_FUNC(buffer_decompress);
VNL_FUNC(buffer_get_size);
VNL_FUNC(buffer_copy);
VNL_FUNC(buffer_md5);
VNL_FUNC(buffer_get_used_size);
VNL_VAR(original);
VNL_VAR(packed);
VNL_VAR(copy);
VNL_VAR(same);
VNL_VAR(digest);

constexpr int32_t kGrow = 1;
constexpr int32_t kText = 13;

// original = buffer_create(16, buffer_grow, 1);
// repeat (40) buffer_write(original, buffer_text, "a line that packs well. ");
// packed = buffer_compress(original, 0, -1);
// var unpacked = buffer_decompress(packed);
// copy = buffer_create(8, buffer_grow, 1);
// buffer_copy(unpacked, 0, buffer_get_size(unpacked), copy, 3);
void vnl_Object_obj_packer_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_packer_Create_0", self, other);
    f.Line(1);
    vnl::Set(f, vnl_var_original, vnl::Call(f, vnl_fn_buffer_create, 16, kGrow, 1));
    f.Line(2);
    for (int i = 0; i < 40; ++i) {
        vnl::Call(f, vnl_fn_buffer_write, vnl::Get(f, vnl_var_original), kText, "a line that packs well. ");
    }
    f.Line(3);
    vnl::Set(f, vnl_var_packed, vnl::Call(f, vnl_fn_buffer_compress, vnl::Get(f, vnl_var_original), 0, -1));
    f.Line(4);
    const vnl::Value unpacked = vnl::Call(f, vnl_fn_buffer_decompress, vnl::Get(f, vnl_var_packed));
    f.Line(5);
    vnl::Set(f, vnl_var_copy, vnl::Call(f, vnl_fn_buffer_create, 8, kGrow, 1));
    f.Line(6);
    vnl::Call(f, vnl_fn_buffer_copy, unpacked, 0, vnl::Call(f, vnl_fn_buffer_get_size, unpacked),
              vnl::Get(f, vnl_var_copy), 3);
}

// digest = buffer_md5(copy, 3, -1);
// same = buffer_md5(original, 0, buffer_get_used_size(original)) == digest;
void vnl_Object_obj_packer_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_packer_Step_0", self, other);
    f.Line(1);
    vnl::Set(f, vnl_var_digest, vnl::Call(f, vnl_fn_buffer_md5, vnl::Get(f, vnl_var_copy), 3, -1));
    f.Line(2);
    // The digests cover the whole size; the original grew past what it holds.
    const vnl::Value original =
        vnl::Call(f, vnl_fn_buffer_md5, vnl::Get(f, vnl_var_original), 0,
                  vnl::Call(f, vnl_fn_buffer_get_used_size, vnl::Get(f, vnl_var_original)));
    vnl::Set(f, vnl_var_same, original.Text() == vnl::Get(f, vnl_var_digest).Text());
}

VNL_MANIFEST_TABLE(g_packerTable, PACKER_MANIFEST);

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_packerTable, int32_t(std::size(g_packerTable)));
}

TEST(BufferHarness, ACompressedBufferComesBackWhole) {
    ManifestGameRun run(DescriptorInit);
    RunnerHarness& harness = run.harness;
    databuild::ObjectDescription packer;
    packer.name = "obj_packer";
    packer.events = {{0, 0, 0}, {3, 0, 1}};
    ASSERT_TRUE(run.Start(ManifestGameRun::Game(packer, kPackerManifest, std::size(kPackerManifest))));
    for (const std::string& entry : Runner_PendingServices()) {
        EXPECT_NE(entry.rfind("BufferSurfaceHooks.", 0), 0u) << entry << " left unset by start-up";
    }
    ASSERT_EQ(harness.StepFrames(2), 2);
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);

    RValue digest = InstanceVariable(instance, "digest");
    ASSERT_EQ(RValue_Kind(&digest), VALUE_STRING);
    EXPECT_EQ(std::string(digest.str->text).size(), 32u);
    RValue_Free(&digest);
    RValue same = InstanceVariable(instance, "same");
    EXPECT_EQ(RValue_Kind(&same), VALUE_BOOL);
    EXPECT_EQ(same.real, 1.0);
    // The compressed buffer is far smaller than the 960 bytes it holds.
    RValue packed = InstanceVariable(instance, "packed");
    EXPECT_LT(RealResult(CallReleasing("buffer_get_size", {packed})), 200.0);
    EXPECT_EQ(harness.Stop(), 0);
}

}  // namespace

#undef PACKER_MANIFEST
