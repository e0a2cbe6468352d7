// load_csv: the file found in the save area, else the program folder, read
// whole into a private copy, parsed (csv_load.h) and stored into a new grid,
// every cell a string.
#include "runner/lib/builtins_csv.h"

#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/data/save_paths.h"
#include "runner/lib/csv_load.h"
#include "runner/vm/authoring_ds.h"
#include "runner/vm/vm_error.h"

namespace {

void LoadCsv(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ds_SetNoHandle(&result, DS_KIND_GRID);
    const RValue* name = Arg_GetValue(args, argc, 0);
    if (RValue_Kind(name) != VALUE_STRING) {
        VM_RaiseError("load_csv - parameter should be a filename");
        return;
    }
    uint32_t size = 0;
    uint8_t* file = LoadSave_ReadNamedFile(RValue_GetStringOrEmpty(name), &size);
    if (!file) return;
    std::vector<uint8_t> bytes(file, file + size);
    MemoryManager_Free(file);
    const CsvTable table = Csv_Parse(bytes);
    if (table.rows.empty()) return;
    // The grid's size is checked against the table's limit before anything
    // is made: a long first row and many short ones cannot ask for more.
    RValue grid{};
    DsGrid_Create(&grid, table.width, int32_t(table.rows.size()));
    const int32_t index = RValue_RefIndex(&grid);
    CDS_Grid* record = DsGrid_GetTable().Get(index);
    if (!record) return;
    for (size_t y = 0; y < table.rows.size(); ++y) {
        const std::vector<std::string>& row = table.rows[y];
        for (size_t x = 0; x < row.size(); ++x) {
            RValue text{};
            RValue_InitUndefined(&text);
            Value_SetString(&text, row[x].c_str());
            record->SetCell(index, DS_GRID_SET, int32_t(x), int32_t(y), &text);
            RValue_Free(&text);
        }
    }
    result = grid;
}

const BuiltinRow kRows[] = {
    {"load_csv", 1, LoadCsv},
};

}  // namespace

std::span<const BuiltinRow> Builtins_CsvRows() { return kRows; }
