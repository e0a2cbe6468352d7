// The text library in the real start-up on the game's own data (built from
// assets/ by game_databuild) with the game's descriptor, nothing faked: the
// library state is built by its global script with its traces and no fatal
// error, and its time source ticks it once per frame.
#include <string>

#include "tests/game/code/game_code_fixture.h"

namespace text_library_test {

using game_code_fixture::GameRun;

class TextLibraryRun : public GameRun {
protected:
    // The state as the library's own static holds it (no call builds it).
    vnl::Value State() {
        const vnl::Value system = TextLibrary();
        return system.Object() ? vnl::Member(system, vnl_var___state) : vnl::Value();
    }
};

TEST_F(TextLibraryRun, TheGameStartsTheLibraryWhichTicksOncePerFrame) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));
    const std::string log = AllText();
    const size_t welcome = log.find("RedoveruVA: Welcome to Zeroruru Zavuri by ");
    const size_t verbose = log.find("RedoveruVA: Verbose mode is off, set RUZOVAZO_VERBOSE to <true> to see more");
    ASSERT_NE(welcome, std::string::npos) << log;
    EXPECT_NE(verbose, std::string::npos);
    EXPECT_LT(welcome, verbose);
    EXPECT_EQ(log.find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << "no fatal error";
    EXPECT_EQ(log.find("Warning!"), std::string::npos);

    const vnl::Value state = State();
    ASSERT_NE(state.Object(), nullptr);
    EXPECT_EQ(vnl::Member(state, vnl_var___frames).Real(), 0);
    EXPECT_EQ(vnl::Member(state, vnl_var___default_font).Text(), "ruzovazo_fallback_font");
    ASSERT_EQ(harness_.StepFrames(5), 5);
    EXPECT_EQ(vnl::Member(State(), vnl_var___frames).Real(), 5);
}

}  // namespace text_library_test
