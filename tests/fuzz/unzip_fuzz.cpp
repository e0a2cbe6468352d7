// Fuzz target for the reading of zip archives that zip_unzip_async's job
// and zip_unzip share: the bytes are opened as an archive and every entry
// read into memory the way the job reads it. Every entry handed on must lie
// inside the target folder and hold no more than a buffer can.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/net/unzip.h"

namespace {

void Quiet(const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Core_SetPrintHooks(Quiet, Quiet);
    const std::string folder = "/save/target";
    std::vector<UnzipItem> items;
    int64_t count = 0;
    const bool opened = Unzip_ReadArchive(data, size, folder, &items, &count);
    Check(opened || items.empty());
    Check(int64_t(items.size()) <= count);
    for (const UnzipItem& item : items) {
        Check(ZipPath_IsInside(folder.c_str(), item.path.c_str()));
        Check(!item.bytes.empty() && item.bytes.size() <= BUFFER_MAX_SIZE);
    }
    return 0;
}
