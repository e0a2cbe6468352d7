// The game's extension packages as the game data describes them: packages,
// their files with the functions they declare, and their options; and the
// one table of the run through which a function id reaches its record. The
// extension area fills the table from the EXTN chunk and builds the id
// arrays; this layer answers the lookups. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An owning list of extension objects. Resizing deletes the objects beyond
// the new count and fills new places with fresh default objects.
template <typename T>
class ExtensionList {
public:
    void Resize(int32_t count) {
        const size_t n = count > 0 ? size_t(count) : 0;
        const size_t old = items_.size();
        items_.resize(n);
        for (size_t i = old; i < n; ++i) items_[i] = std::make_unique<T>();
    }
    int32_t Count() const { return int32_t(items_.size()); }
    T* At(int32_t i) const { return i >= 0 && i < Count() ? items_[size_t(i)].get() : nullptr; }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class CExtensionPackage;

constexpr int32_t EXTENSION_MAX_ARGUMENTS = 16;
// Argument and result types: 1 is a string, any other value a real.
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_DEFAULT = 2;

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;

    std::string name;
    std::string externalName;  // the symbol looked up in a native library
    int32_t callingConvention = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentTypes[EXTENSION_MAX_ARGUMENTS] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t resultType = EXTENSION_TYPE_DEFAULT;
    CExtensionPackage* package = nullptr;  // set when the file's library is loaded
};

// A file of kind 5: its functions are not callable through the id tables.
constexpr int32_t EXTENSION_FILE_KIND_UNCALLABLE = 5;

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;

    std::string fileName;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    ExtensionList<CExtensionFunction> functions;
};

// Option kinds.
constexpr int32_t EXTENSION_OPTION_BOOL = 0;
constexpr int32_t EXTENSION_OPTION_REAL = 1;
constexpr int32_t EXTENSION_OPTION_STRING = 2;

class CExtensionOption {
public:
    virtual ~CExtensionOption() = default;

    std::string name;
    std::string value;  // base64 text
    int32_t kind = 0;
};

// The id text of the engine maker's package: it takes part in name lookups
// and options but gives no function id and loads no native file.
constexpr const char EXTENSION_RESERVED_PACKAGE[] = "QuovaGames";

class CExtensionPackage {
public:
    // The id text starts as given (the loader's "temp%d") until the file's
    // text replaces it.
    explicit CExtensionPackage(std::string temporaryId) : id(std::move(temporaryId)) {}
    virtual ~CExtensionPackage() = default;

    bool Reserved() const { return id == EXTENSION_RESERVED_PACKAGE; }

    std::string id;
    std::string name;
    std::string version;
    std::string fourthText;  // kept, never read
    ExtensionList<CExtensionFile> files;
    ExtensionList<CExtensionOption> options;
};

// Function kinds in the id table.
constexpr int32_t EXTENSION_KIND_NONE = -1;
constexpr int32_t EXTENSION_KIND_NATIVE = 0;
constexpr int32_t EXTENSION_KIND_UNCALLABLE = 5;

// The packages of the run; a null place is one the file gives no package.
std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages();
int32_t Extension_PackageCount();
// The package of a place, or null (empty place, outside the table).
CExtensionPackage* Extension_Package(int32_t index);

// The id tables: H, the highest function id of the packages that are not
// reserved (-1 with no function), and for every id 0 to H its native
// function index (-1 when unresolved), kind and record.
struct ExtensionIdTables {
    int32_t highestId = -1;
    std::vector<int32_t> nativeIndex;
    std::vector<int32_t> kind;
    std::vector<CExtensionFunction*> function;
};
ExtensionIdTables& Extension_IdTables();
// The highest function id over the packages that are not reserved; -1 when
// they declare none.
int32_t Extension_HighestId();
// Sizes the three arrays to H + 1 entries, native indices and kinds -1, and
// builds the name index Extension_FindFunction answers from.
void Extension_ResetIdTables();
// Rebuilds the name index from the packages as they stand: each name and
// external name keeps the first function, over packages, files and
// functions in order, that carries it.
void Extension_BuildFunctionIndex();

// Index of the first package (empty places skipped) whose name equals the
// text exactly; -1 when none.
int32_t Extension_FindPackage(const char* name);
// The id of the first function, over packages, files and functions in order,
// whose name or external name equals the text; -1 when none. Answers from
// the name index, so it sees the packages as they were when the id tables
// were last built (nothing after Extension_FreeAll).
int32_t Extension_FindFunction(const char* name);
// The first function of the package (files and functions in order) whose
// name or external name equals the text; null when none.
CExtensionFunction* Extension_FindPackageFunction(const CExtensionPackage& package, const char* name);
// The name of function id over the packages in order: in each, the first
// function of that id gives its name, and the walk stops at the first name
// that is not empty. Null when no package has the id.
const char* Extension_GetFunctionName(int32_t id);
// True when the id lies in 0 to H and has a kind.
bool Extension_FunctionExists(int32_t id);

// Empties the packages, the id tables and the name index (shutdown, a new
// game).
void Extension_FreeAll();
