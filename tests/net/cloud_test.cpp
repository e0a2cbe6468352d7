// The completion of cloud requests: a finished request of the test's own
// (no hook on this platform completes one) split at its offset into the
// event map's "description" and its result or error text, and requests that
// are not cloud requests, or whose offset lies past what they received.
#include "runner/net/cloud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_value.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_request.h"
#include "runner/vm/console.h"

namespace {

// A map value as text: the text, the real printed, or "missing".
std::string Value(int32_t mapIndex, const char* key) {
    CDS_Map* map = DsMap_FromIndex(mapIndex);
    if (map == nullptr) return "no map";
    RValue k{};
    Value_SetString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    RValue_Free(&k);
    if (pair == nullptr) return "missing";
    if (RValue_Kind(&pair->value) == VALUE_STRING) return pair->value.str != nullptr ? pair->value.str->text : "";
    if (RValue_Kind(&pair->value) == VALUE_REAL) return std::to_string(int64_t(pair->value.real));
    return "other";
}

class CloudCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &output_;
    }
    void TearDown() override { g_pOutputConsole = saved_; }

    TErrStreamConsole output_;

private:
    tagIConsole* saved_ = nullptr;
};

TEST_F(CloudCompletion, SplitsTheBytesAtTheOffsetByStatus) {
    struct Case {
        const char* bytes;
        int32_t status, offset;
        const char* description;
        const char* resultString;
        const char* errorString;
    };
    const Case cases[] = {
        {"descpayload", 0, 4, "desc", "payload", "0"},
        {"descpayload", -1, 4, "0", "0", "payload"},
        // Nothing after the offset: no payload text.
        {"desc", 0, 4, "desc", "0", "0"},
        // A status above 0 is neither a result nor an error.
        {"descpayload", 2, 4, "desc", "0", "0"},
        // An offset outside what was received is held to it.
        {"descpayload", 0, 99, "descpayload", "0", "0"},
        {"descpayload", 0, -5, "", "descpayload", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " status " + std::to_string(c.status) + " offset " +
                     std::to_string(c.offset));
        const int32_t length = int32_t(std::strlen(c.bytes));
        // No terminator after the bytes: the completion must not need one.
        auto* request = new CLOUD_REQ_CONTEXT(length);
        std::memcpy(request->data, c.bytes, size_t(length));
        request->received = length;
        request->resultStatus = c.status;
        request->downloadOffset = c.offset;
        request->status = HTTP_STATUS_FINISHED;
        int32_t map = -1;
        EXPECT_EQ(request->onComplete(request, request->user, &map), 67);
        ASSERT_GE(map, 0);
        EXPECT_EQ(Value(map, "id"), std::to_string(request->id));
        EXPECT_EQ(Value(map, "status"), std::to_string(c.status));
        EXPECT_EQ(Value(map, "description"), c.description);
        EXPECT_EQ(Value(map, "resultString"), c.resultString);
        EXPECT_EQ(Value(map, "errorString"), c.errorString);
        DestroyDsMap(map, true);
        HttpRequest_RemoveAndDelete(request);
    }
    const std::string printed = output_.Text();
    EXPECT_NE(printed.find("CloudFuncAsync. nDownloadBufferSize: 11. nDownloadOffset: 4. Buffer: descpayload.\n"),
              std::string::npos)
        << printed;
}

TEST_F(CloudCompletion, OtherRequestsGiveNoMap) {
    const int32_t eventMap = CreateDsMap(0);
    HTTP_REQ_CONTEXT* posted = Async_PostEvent(eventMap, 75);
    int32_t map = -1;
    EXPECT_EQ(CloudFuncAsync(posted, nullptr, &map), 0);
    EXPECT_EQ(map, -1);
    HttpRequest_RemoveAndDelete(posted);
    DestroyDsMap(eventMap, true);
    EXPECT_EQ(std::string(output_.Text()), "");
}

}  // namespace
