// load_csv and the secure ds_map files: the CSV reader's cases as a table of
// texts and the grids they give, the built-in's failures, and secure maps
// written and read back through files and buffers, refused silently when the
// tag, the length or the text is wrong or another machine wrote them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/data/save_paths.h"
#include "runner/lib/builtins_csv.h"
#include "runner/lib/builtins_ds.h"
#include "runner/lib/csv_load.h"
#include "runner/lib/ds_map_secure.h"
#include "runner/lib/json.h"
#include "tests/support/call_registered.h"
#include "tests/support/temp_path.h"
#include "tests/vm/vm_test_support.h"

namespace {

// Checks the CSV reader on raw text, then load_csv and the secure map built-ins on files in a
// temporary save folder. The parser table goes straight through Csv_Parse and compares the result
// as one line of text. The fixture points the save area at its folder and registers the built-ins,
// while Write and Read touch the files directly, so a test can see the stored bytes or alter them
// before a load. The machine identity is shared by the whole process, so TearDown sets it back to
// empty.
void Drop(RValue value) { RValue_Free(&value); }

// Prints the table's width and row count, then the rows with the fields they really hold. A short
// row therefore shows fewer fields than the width: "a,b,c\n1,2\n" gives "3x2: [a|b|c] [1|2]".
std::string Cells(const CsvTable& table) {
    std::string out = std::to_string(table.width) + "x" + std::to_string(table.rows.size()) + ":";
    for (const auto& row : table.rows) {
        out += " [";
        // The bar goes before a field unless it is the first, so empty fields stay visible: "a,,"
        // prints as [a||].
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i];
        out += "]";
    }
    return out;
}

std::string Parsed(const std::string& text) {
    // Copying by iterators carries a zero byte inside the text over to the parser; going through a
    // C string would end the text there before the parser saw it.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return Cells(Csv_Parse(bytes));
}

TEST(CsvParse, LinesQuotesAndEndsGiveTheirRowsAndFields) {
    // The text is a std::string so that a row can hold a zero byte. That row gives its length, 6,
    // explicitly, because a plain literal would be measured up to the zero.
    const struct {
        const char* name;
        std::string text;
        const char* cells;
    } cases[] = {
        {"LF lines, a short second row", "a,b,c\n1,2\n", "3x2: [a|b|c] [1|2]"},
        {"blank CR LF lines skipped", "x\r\n\r\n\r\n\r\ny", "1x2: [x] [y]"},
        {"a last line without line end", "a\nb", "1x2: [a] [b]"},
        {"no row after the last LF", "a\nb\n", "1x2: [a] [b]"},
        {"CR alone ends a line", "a\rb\r", "1x2: [a] [b]"},
        {"a quoted comma", "\"a,b\",c\n", "2x1: [a,b|c]"},
        {"doubled quotes", "\"say \"\"hi\"\"\"\n", "1x1: [say \"hi\"]"},
        {"a quoted line break", "\"line\nbreak\",x\n", "2x1: [line\nbreak|x]"},
        {"two quoted lines", "\"one\"\n\"two\"\n", "1x2: [one] [two]"},
        {"an empty quoted field", "\"\",b\n", "2x1: [|b]"},
        {"numbers stay text", "1,2,3", "3x1: [1|2|3]"},
        {"extra fields dropped", "a\nb,c,d\n", "1x2: [a] [b]"},
        {"empty fields", "a,,\n", "3x1: [a||]"},
        {"the byte-order mark", "\xEF\xBB\xBF" "a,b\n", "2x1: [a|b]"},
        {"blank lines before the first row", "\n\r\nx\n", "1x1: [x]"},
        {"a zero byte ends the text", std::string("a\nb\0c\n", 6), "1x2: [a] [b]"},
        {"only line ends", "\n\r\n\r", "0x0:"},
        {"nothing", "", "0x0:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parsed(c.text), c.cells);
    }
}

class CsvSecure : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        folder_ = Test_TempPath("csv_secure");
        std::filesystem::create_directories(folder_);
        // File names are appended to this without a separator, so the slash has to be part of it.
        area_ = folder_ + "/";
        // The path lambda captures nothing, so it reaches the fixture through this static pointer.
        // Each test has its own fixture object, hence the new assignment on every SetUp.
        static std::string* area = nullptr;
        area = &area_;
        SavePathSources sources;
        sources.saveArea = [] { return area->c_str(); };
        sources.folderName = [] { return "CsvSecure"; };
        LoadSave_SetPathSources(sources);
        Builtins_DS_Register();
        for (const BuiltinRow& row : Builtins_CsvRows()) Function_Add(row.name, row.function, row.argc);
        for (const BuiltinRow& row : Builtins_BufferRows()) Function_Add(row.name, row.function, row.argc);
    }
    // The path sources are reset before the fixture goes away, since they read its area_ string.
    // Buffers and ds structures are freed while the VM of the base class still exists.
    void TearDown() override {
        DsMapSecure_SetIdentity("");
        LoadSave_SetPathSources(SavePathSources{});
        Buffer_FreeAll();
        DS_FreeAll();
        std::filesystem::remove_all(folder_);
        VMTest::TearDown();
    }
    // Binary mode keeps CR and LF as given. The temporary stream closes at the end of the
    // statement, so the file is complete before a built-in opens it.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(area_ + name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(area_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A map {"name": "keeper", "level": 3}; its handle.
    RValue Map() {
        RValue map = CallReleasing("ds_map_create", {});
        Drop(CallReleasing("ds_map_add", {map, TextArgument("name"), TextArgument("keeper")}));
        Drop(CallReleasing("ds_map_add", {map, TextArgument("level"), RealArgument(3)}));
        return map;
    }
    // The map's value of the key as text ("<none>" for another kind).
    std::string Value(const RValue& map, const char* key) {
        // The text is copied out before the value is freed. Reals are cut to whole numbers, so the
        // stored level 3 reads "3".
        RValue value = CallReleasing("ds_map_find_value", {map, TextArgument(key)});
        std::string text = RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value)
                           : RValue_Kind(&value) == VALUE_REAL ? std::to_string(int(value.real))
                                                               : "<none>";
        RValue_Free(&value);
        return text;
    }

    std::string folder_;
    std::string area_;
};

int32_t Index(const RValue& handle) { return RValue_RefIndex(&handle); }

TEST_F(CsvSecure, LoadCsvMakesAGridOfStringsAndRefusesWhatIsNoFile) {
    Write("table.csv", "a,b,c\n1,2\n");
    const RValue grid = CallReleasing("load_csv", {TextArgument("table.csv")});
    ASSERT_EQ(RValue_Kind(&grid), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&grid), REF_DS_GRID);
    const CDS_Grid* record = DsGrid_GetTable().Get(Index(grid));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Width(), 3);
    EXPECT_EQ(record->Height(), 2);
    // Cells are addressed by column, then row: (1, 1) is the second field of "1,2".
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(record->Cell(1, 1))), "2");
    EXPECT_EQ(RValue_Kind(record->Cell(0, 1)), VALUE_STRING) << "a number stays a string";
    EXPECT_EQ(RValue_Kind(record->Cell(2, 1)), VALUE_REAL) << "a short row keeps real 0";

    // This file exists but holds nothing except line ends, so it gives no rows and ends like the
    // missing one: a grid reference with index -1.
    Write("blank.csv", "\r\n\n");
    for (const char* name : {"missing.csv", "blank.csv"}) {
        SCOPED_TRACE(name);
        const RValue none = CallReleasing("load_csv", {TextArgument(name)});
        EXPECT_EQ(RValue_RefType(&none), REF_DS_GRID);
        EXPECT_EQ(Index(none), -1);
    }
    EXPECT_EQ(RaisedMessage([] { CallReleasing("load_csv", {RealArgument(4)}); }),
              "load_csv - parameter should be a filename");
}

TEST_F(CsvSecure, AnEmptyMapIsStoredAsTheTagAndTheBase64OfItsBraces) {
    const RValue map = CallReleasing("ds_map_create", {});
    CallReleasing("ds_map_secure_save", {map, TextArgument("empty.dat")});
    const std::string tag = DsMapSecure_MachineTag();
    // The tag takes the first 80 characters of a stored file as lower-case hex digits; the base64
    // text follows directly, with no separator.
    ASSERT_EQ(tag.size(), 80u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    // "{ }" and its zero byte.
    EXPECT_EQ(Read("empty.dat"), tag + "eyB9AA==");
}

TEST_F(CsvSecure, MapsComeBackFromFilesAndBuffersWrittenOnThisMachine) {
    const RValue map = Map();
    CallReleasing("ds_map_secure_save", {map, TextArgument("keep.dat")});
    const RValue loaded = CallReleasing("ds_map_secure_load", {TextArgument("keep.dat")});
    ASSERT_GE(Index(loaded), 0);
    // Loading builds a new map beside the saved one, so the values checked below cannot come from
    // the original.
    EXPECT_NE(Index(loaded), Index(map));
    EXPECT_EQ(Value(loaded, "name"), "keeper");
    EXPECT_EQ(Value(loaded, "level"), "3");

    const RValue buffer = CallReleasing("buffer_create", {RealArgument(256), RealArgument(buffer_grow), RealArgument(1)});
    const RValue written = CallReleasing("ds_map_secure_save_buffer", {map, buffer});
    EXPECT_EQ(RValue_Kind(&written), VALUE_REAL);
    // Without the seek back the read starts where the write ended.
    const RValue atEnd = CallReleasing("ds_map_secure_load_buffer", {buffer});
    EXPECT_EQ(Index(atEnd), -1);
    // Base 0 with offset 0 moves the position back to the beginning, where the save started
    // writing.
    CallReleasing("buffer_seek", {buffer, RealArgument(0), RealArgument(0)});
    const RValue fromStart = CallReleasing("ds_map_secure_load_buffer", {buffer});
    ASSERT_GE(Index(fromStart), 0);
    EXPECT_EQ(Value(fromStart, "name"), "keeper");
}

TEST_F(CsvSecure, WrongTagsShortFilesOtherMachinesAndBadTextLoadNothingSilently) {
    const RValue map = Map();
    CallReleasing("ds_map_secure_save", {map, TextArgument("good.dat")});
    const std::string good = Read("good.dat");
    std::string changed = good;
    // Position 17 lies within the 80 tag characters. Choosing 'b' when an 'a' is already there
    // guarantees a difference, and the tag stays plain hex.
    changed[17] = changed[17] == 'a' ? 'b' : 'a';
    Write("changed.dat", changed);
    // One character less than a tag.
    Write("short.dat", good.substr(0, 79));
    // The tag is right here, so the refusal has to come from the text behind it. The array file
    // goes one step further: it decodes to well-formed JSON, but not to an object.
    Write("text.dat", DsMapSecure_MachineTag() + "not base64 json!");
    Write("array.dat", DsMapSecure_MachineTag() + "WzEsMl0A");  // "[1,2]"
    for (const char* name : {"changed.dat", "short.dat", "text.dat", "array.dat", "missing.dat"}) {
        SCOPED_TRACE(name);
        // Cleared per file, so that a message is charged to the file that caused it.
        output.text.clear();
        const RValue loaded = CallReleasing("ds_map_secure_load", {TextArgument(name)});
        EXPECT_EQ(output.text, "") << "no message";
        EXPECT_EQ(g_VMErrorState.pending, false);
        EXPECT_EQ(RValue_RefType(&loaded), REF_DS_MAP);
        EXPECT_EQ(Index(loaded), -1);
    }
    // The tag depends on the identity, so good.dat, written under the former one, no longer
    // matches although its bytes are unchanged.
    DsMapSecure_SetIdentity("another machine");
    EXPECT_NE(DsMapSecure_MachineTag(), good.substr(0, 80));
    const RValue elsewhere = CallReleasing("ds_map_secure_load", {TextArgument("good.dat")});
    EXPECT_EQ(Index(elsewhere), -1);
}

}  // namespace
