// Fuzz target for the data-structure text readers: the first byte picks the
// reader (the six containers' hex texts, the map's colon form, or zlib
// inflation of a stream) and whether the legacy record layout is asked
// for; the rest is the text (hex-encoded first unless bit 4 is set, so the
// mutations reach the decoded records).
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_stream.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

std::string AsText(const uint8_t* data, size_t size, bool raw) {
    if (raw) return std::string(reinterpret_cast<const char*>(data), size).c_str();
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

// Writes what was read and reads it back: the writer must take whatever
// the reader built.
template <typename Container>
void Again(Container& container, bool legacy) {
    char* text = container.WriteToString();
    if constexpr (std::is_same_v<Container, CDS_Map>) {
        container.ReadFromString(text);
    } else {
        container.ReadFromString(text, legacy);
    }
    if (text != nullptr) MemoryManager_Free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log_SetSink(&DropLog, nullptr), Core_SetPrintHooks(DropPrint, DropPrint), true);
    (void)quiet;
    if (size < 1 || size > 1 << 21) return 0;
    const uint8_t selector = data[0];
    const bool legacy = (selector & 8) != 0;
    const std::string text = AsText(data + 1, size - 1, (selector & 16) != 0);
    switch (selector & 7) {
        case 0: {
            CDS_List list;
            list.ReadFromString(text.c_str(), legacy);
            Again(list, false);
            break;
        }
        case 1: {
            CDS_Map map;
            map.ReadFromString(text.c_str());
            Again(map, false);
            break;
        }
        case 2: {
            CDS_Grid grid(1, 1);
            grid.ReadFromString(text.c_str(), legacy);
            Again(grid, false);
            break;
        }
        case 3: {
            CDS_Stack stack;
            stack.ReadFromString(text.c_str(), legacy);
            Again(stack, false);
            break;
        }
        case 4: {
            CDS_Queue queue;
            queue.ReadFromString(text.c_str(), legacy);
            Again(queue, false);
            break;
        }
        case 5: {
            CDS_Priority priority;
            priority.ReadFromString(text.c_str(), legacy);
            Again(priority, false);
            break;
        }
        case 6: {
            CDS_Map map;
            map.ReadFromString(("1:" + text).c_str());
            break;
        }
        default: {
            ByteStream input(data + 1, static_cast<int64_t>(size - 1));
            delete ZDecompressStream(&input);
            break;
        }
    }
    GCArrayThing_FreeAll();
    return 0;
}
