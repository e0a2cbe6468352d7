// Fuzz target for the PATH reader: the input is a game-data file whose start
// is the PATH chunk (record and name offsets count from the start of that
// file). Whatever loads is walked, edited and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/physics/path_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (Path_Load(data, size, data, uint32_t(size), &error)) {
        volatile float sink = 0;
        for (int32_t i = 0; i < Path_Count(); ++i) {
            PathAsset* path = Path_Find(i);
            sink = sink + float(Path_GetName(i)[0]);
            if (path == nullptr) continue;
            sink = sink + path->GetLength() + path->GetX(0.5f) + path->GetPoint(0).speed;
            path->SetPrecision(int32_t(path->GetPrecision()));
            path->Reverse();
        }
    }
    Path_FreeAll();
    return 0;
}
