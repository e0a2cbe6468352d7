// The package table of the run and the lookups over it.
#include "runner/vm/extension_package.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// A package's place in this vector is its package index, so removing one from the middle would
// renumber those after it. The vector owns the packages and, through them, the files, functions
// and options.
std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
// The function column holds raw pointers to records owned by g_packages, so the tables must not be
// used once the packages are gone.
ExtensionIdTables g_ids;
// Function name or external name -> id of the first function, over packages,
// files and functions in order, that carries it; built with the id tables.
std::unordered_map<std::string, int32_t> g_functionIds;

bool Names(const CExtensionFunction& function, const char* name) {
    return function.name == name || function.externalName == name;
}

}  // namespace

std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages() { return g_packages; }

int32_t Extension_PackageCount() { return int32_t(g_packages.size()); }

// Both an index outside the table and an empty place give null, so callers need a single test.
CExtensionPackage* Extension_Package(int32_t index) {
    return index >= 0 && index < Extension_PackageCount() ? g_packages[size_t(index)].get() : nullptr;
}

ExtensionIdTables& Extension_IdTables() { return g_ids; }

int32_t Extension_HighestId() {
    int32_t highest = -1;
    for (const auto& package : g_packages) {
        // Ids of a reserved package do not count, so they never enlarge the id tables.
        if (!package || package->Reserved()) continue;
        for (int32_t f = 0; f < package->files.Count(); ++f) {
            const CExtensionFile& file = *package->files.At(f);
            for (int32_t k = 0; k < file.functions.Count(); ++k) {
                highest = std::max(highest, file.functions.At(k)->id);
            }
        }
    }
    return highest;
}

void Extension_ResetIdTables() {
    // The highest id is taken first because it sizes the arrays: ids 0, 1 and 4 give H = 4 and 5
    // entries, with 2 and 3 as unused places. Without functions H is -1 and the arrays are empty.
    g_ids.highestId = Extension_HighestId();
    const size_t entries = size_t(g_ids.highestId + 1);
    g_ids.nativeIndex.assign(entries, -1);
    // With every kind reset, Extension_FunctionExists is false for all ids until kinds are filled
    // in again.
    g_ids.kind.assign(entries, EXTENSION_KIND_NONE);
    g_ids.function.assign(entries, nullptr);
    Extension_BuildFunctionIndex();
}

void Extension_BuildFunctionIndex() {
    g_functionIds.clear();
    for (const auto& package : g_packages) {
        if (!package) continue;
        for (int32_t f = 0; f < package->files.Count(); ++f) {
            const CExtensionFile& file = *package->files.At(f);
            for (int32_t k = 0; k < file.functions.Count(); ++k) {
                const CExtensionFunction& function = *file.functions.At(k);
                // try_emplace leaves an existing key alone, which is what makes the first carrier
                // win. Reserved packages are indexed too, unlike in Extension_HighestId, so an id
                // found by name need not pass Extension_FunctionExists.
                g_functionIds.try_emplace(function.name, function.id);
                g_functionIds.try_emplace(function.externalName, function.id);
            }
        }
    }
}

int32_t Extension_FindPackage(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        // The empty-place test has to come before the name is read.
        if (g_packages[size_t(i)] && g_packages[size_t(i)]->name == name) return i;
    }
    return -1;
}

// This walks the records themselves instead of the name index, so it also sees functions changed
// since the index was last built.
CExtensionFunction* Extension_FindPackageFunction(const CExtensionPackage& package, const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t f = 0; f < package.files.Count(); ++f) {
        const CExtensionFile& file = *package.files.At(f);
        for (int32_t k = 0; k < file.functions.Count(); ++k) {
            if (Names(*file.functions.At(k), name)) return file.functions.At(k);
        }
    }
    return nullptr;
}

int32_t Extension_FindFunction(const char* name) {
    if (name == nullptr) return -1;
    const auto found = g_functionIds.find(name);
    return found != g_functionIds.end() ? found->second : -1;
}

const char* Extension_GetFunctionName(int32_t id) {
    const char* found = nullptr;
    for (const auto& package : g_packages) {
        if (!package) continue;
        // Only the first function with the id counts in each package; an empty name there sends
        // the walk on to the next package. If id 7 is unnamed in package 0 and "Foo" in package 1,
        // the answer is "Foo"; if both are unnamed it is "", not null.
        const CExtensionFunction* first = nullptr;
        for (int32_t f = 0; f < package->files.Count() && first == nullptr; ++f) {
            const CExtensionFile& file = *package->files.At(f);
            for (int32_t k = 0; k < file.functions.Count(); ++k) {
                if (file.functions.At(k)->id == id) {
                    first = file.functions.At(k);
                    break;
                }
            }
        }
        if (first == nullptr) continue;
        // The pointer leads into the function's own string and lasts only as long as that record
        // and its name.
        found = first->name.c_str();
        if (*found != '\0') break;
    }
    return found;
}

bool Extension_FunctionExists(int32_t id) {
    // The range test guards the array access after it. An uncallable function counts as existing,
    // since its kind is 5 and not -1.
    return id >= 0 && id <= g_ids.highestId && g_ids.kind[size_t(id)] != EXTENSION_KIND_NONE;
}

void Extension_FreeAll() {
    // The records go first, then the tables that point at them; nothing reads the tables in
    // between. H returns to -1, so every id is unknown afterwards.
    g_packages.clear();
    g_ids = ExtensionIdTables{};
    g_functionIds.clear();
}
