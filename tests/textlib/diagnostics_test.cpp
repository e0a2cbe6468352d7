// The library's three reports: the trace's number forms, the loud message in
// the log and the message box, the fatal error's logged and raised texts,
// and game code catching a library error after its line reached the log.
#include <string>
#include <vector>

#include "tests/textlib/textlib_fixture.h"

namespace diagnostics_test {

using textlib_fixture::TextlibRun;

// The tests send values to the trace, loud and error scripts and compare the exact text each one
// adds to the log, shows in a message box or raises. Log checks note the length before the call
// and look only at what follows, so startup output does not count. This helper makes true 32-bit
// integers, since a literal like 7.0 is a real and the reports may format the two differently.
vnl::Value Int32(int32_t number) {
    vnl::Value value;
    RValue_InitInt32(value.Raw(), number);
    return value;
}

class DiagnosticsTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }
    // The lines the call adds to the log.
    std::string Logged(const LinkRecord& script, std::initializer_list<vnl::Value> args) {
        // The length must be taken before the call, as the log keeps growing over the whole test.
        const size_t before = Log().size();
        Call(script, args);
        return Log().substr(before);
    }
};

TEST_F(DiagnosticsTest, TraceWritesNotWholeRealsWithFourDecimalsAndTheRestAsText) {
    // 2.000001 counts as whole, so it skips the four-decimal form and ordinary text conversion
    // gives 2.00. In the joined row the pieces are "a string", "3" and "0.2500", which run
    // together as "a string30.2500".
    const struct {
        const char* name;
        std::vector<vnl::Value> args;
        const char* line;
    } cases[] = {
        {"nothing", {}, "RedoveruVA: "},
        {"whole real", {7.0}, "RedoveruVA: 7"},
        {"within the epsilon of a whole", {2.000001}, "RedoveruVA: 2.00"},
        {"rounded, not cut", {1.23456}, "RedoveruVA: 1.2346"},
        {"joined with nothing between", {"a string", Int32(3), 0.25}, "RedoveruVA: a string30.2500"},
        {"negative", {-2.25}, "RedoveruVA: -2.2500"},
        {"bool and undefined", {true, vnl::Value()}, "RedoveruVA: 1undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Log().size();
        vnl::Frame f("textlib_test", nullptr, nullptr);
        // Each argument list is written out with a fixed length, so the count picks the branch.
        // The last branch reads exactly three; a row with four would need a branch of its own.
        if (c.args.empty()) {
            vnl::CallArgs(f, vnl_self_vnl_Script___ruzovazo_trace, {});
        } else if (c.args.size() == 1) {
            vnl::CallArgs(f, vnl_self_vnl_Script___ruzovazo_trace, {c.args[0]});
        } else if (c.args.size() == 2) {
            vnl::CallArgs(f, vnl_self_vnl_Script___ruzovazo_trace, {c.args[0], c.args[1]});
        } else {
            vnl::CallArgs(f, vnl_self_vnl_Script___ruzovazo_trace, {c.args[0], c.args[1], c.args[2]});
        }
        EXPECT_EQ(Log().substr(before), std::string(c.line) + "\n");
    }
}

TEST_F(DiagnosticsTest, LoudWritesEveryRealWithFourDecimalsToTheLogAndAMessageBox) {
    // Marks where the recorded window text ends now, so the search below cannot match a box shown
    // earlier.
    const size_t raisedBefore = raised.size();
    // Unlike the trace, a whole real also gets decimals, 7.0 giving 7.0000, while the integer 2
    // stays plain.
    EXPECT_EQ(Logged(vnl_self_vnl_Script___ruzovazo_loud, {7.0, " ", Int32(2)}), "Zeroruru Zavuri:\n7.0000 2\n");
    // The headless message box answers at once; the log keeps what it said.
    EXPECT_NE(raised.find("window: Zeroruru Zavuri:\nwindow: 7.0000 2\n", raisedBefore), std::string::npos)
        << raised.substr(raisedBefore);
}

TEST_F(DiagnosticsTest, ErrorLogsItsLineIndentedAndRaisesTheFramedText) {
    // Reals take ordinary text conversion here, so 1.5 gives 1.50, not 1.5000. A line break inside
    // the message is followed by an indent in the log but stays bare in the raised text, which is
    // framed by a space and a line break at each end.
    const struct {
        std::vector<vnl::Value> args;
        const char* logged;
        const char* raised;
    } cases[] = {
        {{1.5}, "Zeroruru Zavuri 9.7.3.3: 1.50\n", " \nZeroruru Zavuri 9.7.3.3:\n1.50\n "},
        {{"first\nsecond", Int32(2)},
         "Zeroruru Zavuri 9.7.3.3: first\n          second2\n",
         " \nZeroruru Zavuri 9.7.3.3:\nfirst\nsecond2\n "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        const size_t before = Log().size();
        const std::string message =
            c.args.size() == 1 ? CallCaught(vnl_self_vnl_Script___ruzovazo_error, {c.args[0]})
                               : CallCaught(vnl_self_vnl_Script___ruzovazo_error, {c.args[0], c.args[1]});
        EXPECT_EQ(message, c.raised);
        // Comparing the whole addition also shows that a caught error puts nothing more in the log
        // than this one report.
        EXPECT_EQ(Log().substr(before), c.logged);
    }
}

TEST_F(DiagnosticsTest, GameCodeCatchesALibraryErrorAfterItsLineWasLogged) {
    vnl::Frame f("game_code", nullptr, nullptr);
    std::string message, logAtCatch;
    bool after = false;
    vnl::Try(
        [&] {
            vnl::Call(f, vnl_self_vnl_Script___ruzovazo_process_colour, "c_unknown");
            // Reached only if the call returns normally, which would mean the error did not stop
            // the caller.
            after = true;
        },
        [&](const vnl::Value& error) {
            message = Field(error, "message").Text();
            // Copied inside the handler to prove the order: a log read after Try could not tell
            // whether the line came before or after the catch.
            logAtCatch = Log();
        });
    EXPECT_FALSE(after) << "nothing after the report runs";
    EXPECT_EQ(message,
              " \nZeroruru Zavuri 9.7.3.3:\nColour \"c_unknown\" not recognised. Please add it to "
              "__ruzovazo_config_colours()\n ");
    // The logged form has the text on the same line as the heading, so the raised message cannot
    // be searched for as it stands.
    EXPECT_NE(logAtCatch.find("Zeroruru Zavuri 9.7.3.3: Colour \"c_unknown\" not recognised."), std::string::npos);
}

}  // namespace diagnostics_test
