// Tests of the run lifecycle run in-process on databuild-written files: the
// start-up steps in order and the log files they reach, the exit codes of a
// missing game and of bad data, the absolute game path, the "-exit" relaunch,
// a windowed run, the splash image, and the message pump's thread check.
#include "runner/app/run_lifecycle.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_test_util.h"
#include "platform/pads/null/null_pads.h"
#include "platform/pads/pads_platform.h"
#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/process_services.h"
#include "runner/app/run_services.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/window/window.h"

namespace startup_lifecycle_test {

namespace fs = std::filesystem;

// Console and log text land in this one string, so the order of lines between the two is kept.
// Reset leaves it alone: SetUp clears it once, and a test that loops over several runs clears it
// before each.
std::string g_stdout;

void CaptureStdout(const char* text) { g_stdout += text; }

// Puts the area in front, so a line reads "area: text". The checks search for substrings, so a
// step is found with or without such a prefix.
void CaptureLog(LogLevel, const char* area, const char* text, void*) {
    g_stdout += std::string(area) + ": " + text + "\n";
}

// Every start-up step's text, in order, without the optional wallpaper step.
const std::vector<std::string> kStartupSteps = {
    "Create Error Form\n", "Get Resolution\n", "Create Window\n", "Init Graphics\n",
    "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n", "Part Create Textures\n",
    "Debug Init Remote Interface\n", "VM Init\n", "Create Load Form\n", "Do The Work\n",
    "Variable_Global_Init()\n", "PrepareGame()\n", "Run_Start\n", "Entering main loop.\n",
};

// The steps the output console logs (the others go to the start-up console).
const std::vector<std::string> kOutputSteps = {
    "Variable_Global_Init()\n", "PrepareGame()\n", "Run_Start\n", "Entering main loop.\n",
};

// Fails the test unless every step appears in text, each after the one before.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& steps) {
    // A fatal failure here ends only this helper; the calling test goes on with its next check.
    size_t at = 0;
    for (const std::string& step : steps) {
        const size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "in:\n" << text;
        // The search goes on behind the match, so a step listed twice needs two separate
        // occurrences. The relaunch test relies on this for its two "Entering main loop." lines.
        // Text between the steps is ignored, which means that extra or repeated lines need a check
        // of their own.
        at = found + step.size();
    }
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moves on by one character after each match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Gives each test its own temporary folder, a null window backend and null pads, and captures what
// the run prints. Tests write a game file into the folder, run the whole lifecycle in this process
// through Run, then look at the exit code, the captured text and the process globals. Since those
// globals outlive a run, Reset has to come between two runs of one test.
class RunLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_run_XXXXXX";
        // mkdtemp writes the final name into the array, which is why the pattern is a local array
        // and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        g_stdout.clear();
        previousSink_ = Console_SetStdoutSink(CaptureStdout);
        Log_SetSink(CaptureLog, nullptr);
        auto backend = std::make_unique<NullWindowBackend>();
        // The pointer is taken before the backend is moved into the platform layer, which owns it
        // from then on.
        window_ = backend.get();
        PlatformWindow_Install(std::move(backend));
        // The runs here use no controllers; a pad backend left installed
        // would outlive the test.
        PlatformPads_Install(std::make_unique<NullPadsBackend>());
        // Starts from clean globals whatever an earlier test in this process left behind.
        Reset();
    }

    // Reset runs while the null backends and the capturing sinks are still in place; only then are
    // they taken out and the earlier console sink put back.
    void TearDown() override {
        Reset();
        PlatformPads_Install(nullptr);
        PlatformWindow_Install(nullptr);
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
        std::error_code ec;
        // Leaves the temporary folder before it is removed, as the process would otherwise stand
        // in a deleted folder. The path is empty unless ChangeToTempFolder ran. The error code
        // overloads keep a failed clean-up from throwing.
        if (!savedWorkingFolder_.empty()) fs::current_path(savedWorkingFolder_, ec);
        fs::remove_all(dir_, ec);
    }

    // Returns the process to its state before a run: services, both console output files, the
    // shared test state and the runner's flags. The window backend and the captured text stay, so
    // results read from g_Runner must be checked before this is called.
    static void Reset() {
        Run_ResetServices();
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
        AppTest::ResetState();
        g_Runner = RunnerProcessState{};
    }

    std::string Path(const char* name) const { return (dir_ / name).string(); }

    // An existing file is truncated, so loops can reuse one name for each case, and no bytes still
    // give an empty file. The stream closes on return, so the content is complete before a run
    // opens it.
    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string WriteGame(const char* name) { return WriteFile(name, databuild::Build(SampleGame())); }

    // Every entry offset of the chunk made the first one (the entries follow
    // headWords words and the count).
    static void ShareTheFirstEntry(std::vector<uint8_t>& bytes, const char* tag, size_t headWords) {
        // Offset of the count word: 8 bytes of tag and size, then the head words. With one head
        // word the count is at chunk + 12 and the first entry offset at chunk + 16.
        const size_t list = FindChunk(bytes, tag) + 8 + 4 * headWords;
        // Entry 0 keeps its offset and the rest get a copy of it; with a count of 40, entries 1 to
        // 39 change. The records they pointed to stay in the file, now unreferenced.
        for (uint32_t i = 1; i < ReadU32(bytes, list); ++i) WriteU32(bytes, list + 4 + 4 * i, ReadU32(bytes, list + 4));
    }

    // The smallest description the tests share; cases that need assets add them to a copy.
    static databuild::Description SampleGame() {
        databuild::Description game;
        game.header->roomOrder = {0};
        game.options = databuild::Options{};
        return game;
    }

    // A file that can't be opened reads as empty text, which then fails the search for the first
    // expected step.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the lifecycle over a command line (the executable's name first)
    // with the start-up console printing through "-debugoutput".
    int Run(const std::string& arguments) {
        return Runner_Run(("vandrel -debugoutput \"" + Path("debug.log") + "\" " + arguments).c_str());
    }

    // A windowed run's main loop goes on until the window closes: the first
    // frame closes it, and the pump after the frame takes the close.
    void InjectClose() {
        // The lambda captures nothing, so it reaches the window through a static. The static is
        // set on each call because every test installs a backend of its own.
        static NullWindowBackend* window = nullptr;
        window = window_;
        // Has to be installed before Run, and again after a Reset, which resets the run's
        // services.
        Run_Services().updatePhases[RUN_PHASE_STEP] = [] {
            WindowEvent close;
            close.kind = WindowEventKind::Close;
            window->Inject(close);
        };
    }

    // The old folder is stored before the change, so that TearDown can go back to it.
    void ChangeToTempFolder() {
        savedWorkingFolder_ = fs::current_path();
        fs::current_path(dir_);
    }

    fs::path dir_;
    // Not owned: the installed backend, which TearDown destroys by installing none.
    NullWindowBackend* window_ = nullptr;

private:
    ConsoleTextHook previousSink_ = nullptr;
    fs::path savedWorkingFolder_;
};

// Runs the same start-up with and without "-wallpaper", with a Reset between the two because both
// share this process.
TEST_F(RunLifecycleTest, HeadlessStartUpLogsEveryStepInOrderAndExitsWithZero) {
    struct Case {
        const char* extra;
        bool wallpaper;
    };
    for (const Case& c : {Case{"", false}, Case{" -wallpaper", true}}) {
        g_stdout.clear();
        const std::string game = WriteGame("game.win");
        EXPECT_EQ(Run("-game \"" + game + "\" -headless" + c.extra), 0);
        std::vector<std::string> steps = kStartupSteps;
        if (c.wallpaper) {
            // Index 11 is "Create Load Form", so the optional step is expected right after "VM
            // Init". A step added earlier in the list moves this index.
            steps.insert(steps.begin() + 11, "Wallpaper Network\n");
        } else {
            // ExpectInOrder passes over extra text, so the absence of the step is checked
            // separately.
            EXPECT_EQ(g_stdout.find("Wallpaper Network"), std::string::npos);
        }
        ExpectInOrder(g_stdout, steps);
        // The ordered search would also accept a step that ran twice; the count rules that out for
        // the first one.
        EXPECT_EQ(CountOf(g_stdout, "Create Error Form\n"), 1u);
        EXPECT_FALSE(window_->State().open);  // shut down
        Reset();
    }
}

TEST_F(RunLifecycleTest, OutputFilesGetTheStepsOfTheirConsoles) {
    const std::string game = WriteGame("game.win");
    const std::string output = Path("output.log");
    EXPECT_EQ(Run("-game \"" + game + "\" -headless -output \"" + output + "\""), 0);
    // Read before any Reset detaches the output files, so this also requires the text to be on
    // disk when Run returns.
    const std::string outputText = Read(output);
    ExpectInOrder(outputText, kOutputSteps);
    // The start-up console's steps are not output-console lines.
    EXPECT_EQ(outputText.find("Create Error Form"), std::string::npos);
    // Dropping the last four steps, which are those of kOutputSteps, leaves the 13 from "Create
    // Error Form" to "Do The Work". The two lists and this 4 must change together.
    ExpectInOrder(Read(Path("debug.log")), std::vector<std::string>(kStartupSteps.begin(), kStartupSteps.end() - 4));
}

// Covers a named file that is missing and no file named at all, each headless and windowed. The
// windowed cases need no injected close, because they end before a main loop starts.
TEST_F(RunLifecycleTest, NoGameEndsWithExitCodeOneAndSaysWhy) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::string missing = Path("missing.win");
    const Case cases[] = {
        {"-game \"" + missing + "\" -headless", "Unable to find game!!: " + missing},
        {"-game \"" + missing + "\"", "Unable to find game!!: " + missing},
        {"-headless", "No game to run: name a game-data file with -game <file>"},
        {"", "No game to run: name a game-data file with -game <file>"},
    };
    for (const Case& c : cases) {
        g_stdout.clear();
        EXPECT_EQ(Run(c.arguments), 1) << c.arguments;
        EXPECT_NE(g_stdout.find(c.message), std::string::npos) << c.arguments << "\n" << g_stdout;
        // "Get Resolution" is the second start-up step, so its absence shows that the run stopped
        // at the very beginning.
        EXPECT_EQ(g_stdout.find("Get Resolution"), std::string::npos) << c.arguments;
        Reset();
    }
}

// Each case damages one thing in an otherwise well-formed file, and the loop at the end expects
// the same refusal for all of them: exit code 1, both load errors, and no main loop.
TEST_F(RunLifecycleTest, BadGameDataEndsWithExitCodeOneAndAClearError) {
    const std::vector<uint8_t> good = databuild::Build(SampleGame());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Damage to the file's outer structure must be found before the window is created. Damage
        // inside a chunk may be found later, but still before the global variables are set up.
        const char* stopsBefore;  // the first step that must not run
        const char* reason = "";
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, "Create Window"});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "Create Window"});
    std::vector<uint8_t> wrongSize = good;
    // The word at offset 4 is the size of everything after the 8-byte file header; it now claims
    // 16 bytes that aren't there.
    WriteU32(wrongSize, 4, ReadU32(wrongSize, 4) + 16);
    cases.push_back({"wrong size field", wrongSize, "Create Window"});
    std::vector<uint8_t> chunkPastEnd = good;
    WriteU32(chunkPastEnd, FindChunk(chunkPastEnd, "GEN8") + 4, 0x7FFFFFF0);
    cases.push_back({"chunk past the end", chunkPastEnd, "Create Window"});
    std::vector<uint8_t> unknownTag = good;
    // A complete chunk of 12 bytes: the tag, the little-endian length 4 and four bytes of content.
    const uint8_t extraChunk[] = {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4};
    unknownTag.insert(unknownTag.end(), std::begin(extraChunk), std::end(extraChunk));
    // The outer size is brought up to date, so the unknown tag is the only thing wrong and the
    // size check can't refuse the file first.
    WriteU32(unknownTag, 4, uint32_t(unknownTag.size() - 8));
    cases.push_back({"unknown tag", unknownTag, "Variable_Global_Init()"});
    // Texture groups and tile sets whose counts leave the file.
    databuild::Description withAssets = SampleGame();
    withAssets.textureGroups = std::vector<databuild::TextureGroupDescription>(1);
    withAssets.tilesets = std::vector<databuild::TilesetDescription>(1);
    withAssets.tilesets->at(0).name = "ts";
    withAssets.tilesets->at(0).source = databuild::Image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 255)};
    const std::vector<uint8_t> assets = databuild::Build(withAssets);
    std::vector<uint8_t> badGroups = assets;
    // The group count follows one head word, hence chunk + 12.
    WriteU32(badGroups, FindChunk(badGroups, "TGIN") + 12, 0x7FFFFFFF);
    cases.push_back({"group count past the chunk", badGroups, "Variable_Global_Init()", "TGIN chunk: "});
    std::vector<uint8_t> badTiles = assets;
    // This chunk has no head word: the count is at + 8 and the first entry offset at + 12, which
    // leads to the tile set's record.
    const uint32_t tileSet = ReadU32(badTiles, FindChunk(badTiles, "BGND") + 12);
    // 0x10000 x 0x10000 is 2^32, which becomes 0 in 32 bits. A product taken in 32 bits would look
    // like an empty list and pass the size check.
    WriteU32(badTiles, tileSet + 52, 0x10000);  // frames x tiles wraps in 32 bits
    WriteU32(badTiles, tileSet + 56, 0x10000);
    cases.push_back({"tile ids past the file", badTiles, "Variable_Global_Init()", "BGND chunk: "});
    // Particle emitter and system assets whose counts leave the chunk or the file.
    databuild::Description withParticles = SampleGame();
    withParticles.particleEmitters = std::vector<databuild::ParticleEmitterDescription>(1);
    withParticles.particleSystems = std::vector<databuild::ParticleSystemDescription>(1);
    withParticles.particleSystems->at(0).emitters = {0};
    const std::vector<uint8_t> particles = databuild::Build(withParticles);
    std::vector<uint8_t> badEmitters = particles;
    WriteU32(badEmitters, FindChunk(badEmitters, "PSEM") + 12, 0x7FFFFFFF);
    cases.push_back({"emitter count past the chunk", badEmitters, "Variable_Global_Init()", "PSEM chunk: "});
    std::vector<uint8_t> badSystems = particles;
    // Here a head word and the count come first, so the first entry offset is at chunk + 16.
    const uint32_t system = ReadU32(badSystems, FindChunk(badSystems, "PSYS") + 16);
    WriteU32(badSystems, system + 20, 0x10000000);
    cases.push_back({"emitter indices past the file", badSystems, "Variable_Global_Init()", "PSYS chunk: "});
    // Entries that all point at one record with a long name or list, and a
    // parent chain that would copy every event to every object: each would
    // cost the square of the file, and is refused instead.
    databuild::Description sharing = SampleGame();
    sharing.particleEmitters = std::vector<databuild::ParticleEmitterDescription>(40);
    // If all 40 entries led to this name, reading them would take 40 x 20000 = 800000 characters
    // out of a file that stores 20000.
    sharing.particleEmitters->at(0).name = std::string(20000, 'e');
    sharing.textureGroups = std::vector<databuild::TextureGroupDescription>(40);
    for (size_t i = 0; i < 40; ++i) sharing.textureGroups->at(i).name = "group" + std::to_string(i);
    sharing.textureGroups->at(0).fonts.assign(20000, 0);
    const std::vector<uint8_t> shared = databuild::Build(sharing);
    // Each fault goes into its own copy of the shared bytes, so the emitter case doesn't also
    // carry the group fault.
    std::vector<uint8_t> oneEmitter = shared;
    ShareTheFirstEntry(oneEmitter, "PSEM", 1);
    cases.push_back({"emitters sharing one long-named record", oneEmitter, "Variable_Global_Init()",
                     "its record overlaps the records before it"});
    std::vector<uint8_t> oneGroup = shared;
    ShareTheFirstEntry(oneGroup, "TGIN", 1);
    cases.push_back({"groups sharing one long list", oneGroup, "Variable_Global_Init()",
                     "TGIN chunk: the lists of the groups together claim more than the file holds"});
    // Shaders, sounds and audio groups sharing one record with a long name or
    // attribute list, and texture pages sharing one page record.
    databuild::Description named = SampleGame();
    named.shaders = std::vector<databuild::ShaderDescription>(40);
    for (uint32_t a = 0; a < 2000; ++a) named.shaders->at(0).attributes.push_back("in_Attribute" + std::to_string(a));
    named.sounds = std::vector<databuild::SoundDescription>(40);
    named.sounds->at(0).name = std::string(20000, 's');
    named.audioGroups = std::vector<databuild::AudioGroupDescription>(40);
    named.audioGroups->at(0).name = std::string(20000, 'g');
    const std::vector<uint8_t> namedBytes = databuild::Build(named);
    for (const char* tag : {"SHDR", "SOND", "AGRP"}) {
        std::vector<uint8_t> oneRecord = namedBytes;
        // These three chunks have no head word, unlike PSEM and TGIN above, so the count directly
        // follows the chunk's size.
        ShareTheFirstEntry(oneRecord, tag, 0);
        cases.push_back({tag, oneRecord, "Variable_Global_Init()", "its record overlaps the records before it"});
    }
    std::vector<uint8_t> pages = good;
    // Where the one page record will start: behind the tag, size and count (12 bytes) and the
    // 20000 entry offsets. It must be worked out before the insert below changes the size of the
    // vector.
    const uint32_t pageCount = 20000, pageRecord = uint32_t(pages.size()) + 12 + 4 * pageCount;
    pages.insert(pages.end(), {'T', 'X', 'T', 'R', 0, 0, 0, 0});
    // Fills in the chunk size just appended as zero: 4 for the count, 80000 for the offsets and 28
    // for the record, 80032 in all.
    WriteU32(pages, pages.size() - 4, 4 + 4 * pageCount + 28);
    pages.resize(pages.size() + 4 + 4 * pageCount + 28, 0);
    WriteU32(pages, pageRecord - 4 - 4 * pageCount, pageCount);
    // The offsets end where the record begins, so they are addressed backwards from it, and each
    // one points at that record.
    for (uint32_t i = 0; i < pageCount; ++i) WriteU32(pages, pageRecord - 4 * pageCount + 4 * i, pageRecord);
    WriteU32(pages, 4, uint32_t(pages.size() - 8));
    cases.push_back({"texture entries sharing one page record", pages, "Variable_Global_Init()",
                     "TXTR chunk: texture 5739: its record overlaps the records before it"});
    databuild::Description chain = SampleGame();
    chain.objects = std::vector<databuild::ObjectDescription>(400);
    // Object 0 gets parent -1 and heads the chain; each later object has the one before it as
    // parent, down to object 399.
    for (int32_t i = 0; i < 400; ++i) chain.objects->at(size_t(i)).parent = i - 1;
    // With 400 events on the head, the 399 objects below it would inherit 399 x 400 = 159600
    // entries.
    for (uint32_t e = 0; e < 400; ++e) chain.objects->at(0).events.push_back({0, e, -1, true});
    cases.push_back({"a chain inheriting every event", databuild::Build(chain), "Variable_Global_Init()",
                     "OBJT chunk: the parents and collision events ask for more inherited event entries"});

    for (const Case& c : cases) {
        g_stdout.clear();
        const std::string path = WriteFile("bad.win", c.bytes);
        EXPECT_EQ(Run("-game \"" + path + "\" -headless"), 1) << c.what;
        EXPECT_NE(g_stdout.find("Failed to load the game\n"), std::string::npos) << c.what << "\n" << g_stdout;
        EXPECT_NE(g_stdout.find("Failed to load the game data: "), std::string::npos) << c.what;
        EXPECT_NE(g_stdout.find(c.reason), std::string::npos) << c.what << "\n" << g_stdout;
        EXPECT_EQ(g_stdout.find(c.stopsBefore), std::string::npos) << c.what;
        EXPECT_EQ(g_stdout.find("Entering main loop."), std::string::npos) << c.what;
        Reset();
    }
}

TEST_F(RunLifecycleTest, ARelativeGamePathIsMadeAbsolute) {
    WriteGame("game.win");
    ChangeToTempFolder();
    // No folder "sub" exists, so the ".." has to be resolved in the path's text; opening the path
    // as given would fail. The expected log line names the file directly in the temporary folder.
    EXPECT_EQ(Run("-game ./sub/../game.win -headless"), 0);
    EXPECT_NE(g_stdout.find("RunnerLoadGame() - " + Path("game.win") + "\n"), std::string::npos) << g_stdout;
}

TEST_F(RunLifecycleTest, ExitRunsTheSecondGameInTheSameProcess) {
    const std::string first = WriteGame("first.win");
    const std::string second = WriteGame("second.win");
    EXPECT_EQ(Run("-game \"" + first + "\" -exit \"" + second + "\" -headless"), 0);
    // The order shows that the second game is loaded only after the first has reached its main
    // loop.
    ExpectInOrder(g_stdout, {"RunnerLoadGame() - " + first + "\n", "Entering main loop.\n",
                             "RunnerLoadGame() - " + second + "\n", "Entering main loop.\n"});
    EXPECT_EQ(CountOf(g_stdout, "Entering main loop.\n"), 2u);
    // The request to relaunch is used up, so no third run follows.
    EXPECT_FALSE(g_Runner.relaunch);
}

TEST_F(RunLifecycleTest, AWindowedRunOpensTheWindowAndEndsWhenTheWindowCloses) {
    const std::string game = WriteGame("game.win");
    // Without this the windowed main loop would not end.
    InjectClose();
    EXPECT_EQ(Run("-game \"" + game + "\""), WINDOW_CLOSE_EXIT_CODE);
    EXPECT_NE(g_stdout.find("###game_end###254\n"), std::string::npos);
    ExpectInOrder(g_stdout, {"Create Window\n", "CreateWindowEx\n", "Init Graphics\n"});
    // Each call searches from the start of the text again, so the window line checked above and
    // the full list of steps may interleave.
    ExpectInOrder(g_stdout, kStartupSteps);
    EXPECT_EQ(g_MainWindow.caption, "Test Game");
    EXPECT_EQ(g_MainWindow.mainWindow, nullptr);  // destroyed at shutdown
    EXPECT_FALSE(window_->State().open);
}

TEST_F(RunLifecycleTest, AWindowThatCannotOpenEndsWithExitCodeOne) {
    const std::string game = WriteGame("game.win");
    // Set on the backend before the run. The backend goes away in TearDown, so the failure doesn't
    // reach other tests.
    window_->SetFailCreate(true);
    EXPECT_EQ(Run("-game \"" + game + "\""), 1);
    EXPECT_NE(g_stdout.find("Failed to create mainwindow\n"), std::string::npos);
    EXPECT_EQ(g_stdout.find("Init Graphics"), std::string::npos);
}

// A small valid PNG image of width x height.
std::vector<uint8_t> MakePng(int width, int height) {
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    const std::vector<uint8_t> pixels(size_t(width * height * 4), 0x80);
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call writes into a buffer of
    // that size. The row stride of 0 lets libpng work it out from the width.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    // The second call sets size to the bytes really written, and the vector is cut to that.
    bytes.resize(size);
    return bytes;
}

TEST_F(RunLifecycleTest, TheSplashIsReadWhenWindowedAndNotWhenHeadless) {
    const std::string game = WriteGame("game.win");
    const std::string splash = Path("splash.png");
    struct Case {
        std::vector<uint8_t> image;
        const char* arguments;
        std::string expected;  // empty: no splash line at all
        bool windowed;         // the window is closed to end the run
    };
    const Case cases[] = {
        {MakePng(3, 2), "", "Splash image " + splash + ": 3 x 2\n", true},
        {{'n', 'o', 't', ' ', 'p', 'n', 'g'}, "", "Splash image " + splash + " could not be read as a PNG image\n",
         true},
        {MakePng(3, 2), " -headless", "", false},
    };
    for (const Case& c : cases) {
        g_stdout.clear();
        WriteFile("splash.png", c.image);
        // Needed for each windowed case, as the Reset at the end of the previous one resets the
        // services that hold the hook.
        if (c.windowed) InjectClose();
        // An unreadable image must not stop the run: that case ends with the same exit code as the
        // good one.
        EXPECT_EQ(Run("-game \"" + game + "\"" + c.arguments), c.windowed ? WINDOW_CLOSE_EXIT_CODE : 0);
        if (c.expected.empty()) {
            EXPECT_EQ(g_stdout.find("Splash image"), std::string::npos);
        } else {
            // The result has to be logged between the splash step and the next step, so the image
            // is read at that point of the start-up.
            ExpectInOrder(g_stdout, {"Splash!\n", c.expected, "Start Frame\n"});
        }
        Reset();
    }
}

// Drives the pump directly, without a run, so the test itself names the main thread and raises the
// running flag.
TEST_F(RunLifecycleTest, TheMessagePumpWorksOnlyOnTheMainThread) {
    Thread_SetMain();
    g_Runner.running = true;
    Window_PostQuit();
    // The quit is already posted when the other thread pumps, and the join comes before the flags
    // are read, so the checks don't race with it.
    std::thread([] { Platform_ProcessMessages(); }).join();
    EXPECT_TRUE(g_Runner.running);
    EXPECT_FALSE(g_Runner.quitReceived);
    // The same quit is still waiting, since the call on the other thread did not take it, and now
    // it ends the run.
    Platform_ProcessMessages();
    EXPECT_FALSE(g_Runner.running);
    EXPECT_TRUE(g_Runner.quitReceived);
    // Taken back by hand so that the posted quit doesn't end a run in a later test.
    g_MainWindow.quitPosted = false;
}

}  // namespace startup_lifecycle_test
