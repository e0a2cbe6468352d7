// The runtime error dialog on the null window, whose dialog backend answers
// from a queue: the buttons offered, the answers, "Copy" and "Clear" with
// the clipboard, UTF-8 text, and the answer when no one answers.
#include "runner/dialog/error_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"

namespace error_dialog_test {

// Drives the error dialog without a screen by installing a null window whose dialog backend takes
// its answers from a queue. A test queues its button presses first and then calls
// ErrorDialog_Show, which uses them up in order, one per opened box, and returns the final answer.
// Opened() keeps the requests for the checks that follow. A press is a position in the list of
// offered buttons, so the same number means another button once Ignore is offered.
class ErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto window = std::make_unique<NullWindowBackend>();
        // The raw pointer is taken before the move hands ownership to the platform layer. It is
        // for use up to TearDown, which installs null in the window's place.
        window_ = window.get();
        PlatformWindow_Install(std::move(window));
    }
    void TearDown() override {
        PlatformWindow_Install(nullptr);
        ErrorDialog_Clear();
    }
    ScriptedDialogBackend& Dialogs() { return window_->ScriptedDialogs(); }
    void Press(int32_t button) {
        ScriptedDialogAnswer answer;
        answer.button = button;
        Dialogs().Queue(answer);
    }

    NullWindowBackend* window_ = nullptr;
};

TEST_F(ErrorDialogTest, WithoutIgnoreOffersAbortCopyClearAndAbortAnswersOne) {
    ErrorDialogRecord record{"report\r\nline two", false};
    Press(0);  // Abort
    EXPECT_EQ(ErrorDialog_Show(record), ERROR_DIALOG_ABORT);
    ASSERT_EQ(Dialogs().Opened().size(), 1u);
    const DialogRequest& shown = Dialogs().Opened()[0];
    EXPECT_EQ(shown.kind, DialogKind::Buttons);
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.title, "Code Error");
    EXPECT_EQ(shown.message, "report\r\nline two");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Abort", "Copy", "Clear"}));
}

TEST_F(ErrorDialogTest, IgnoreIsOfferedWhereAllowedAndAnswersZero) {
    ErrorDialogRecord record{"report", true};
    // With Ignore allowed the positions are Abort 0, Ignore 1, Copy 2 and Clear 3; without it Copy
    // and Clear each move down by one.
    Press(1);  // Ignore
    EXPECT_EQ(ErrorDialog_Show(record), ERROR_DIALOG_IGNORE);
    ASSERT_EQ(Dialogs().Opened().size(), 1u);
    EXPECT_EQ(Dialogs().Opened()[0].buttons,
              (std::vector<std::string>{"Abort", "Ignore", "Copy", "Clear"}));
}

TEST_F(ErrorDialogTest, CopyKeepsUtf8TextAndShowsTheBoxAgain) {
    // The text holds a two-byte, a three-byte and a four-byte UTF-8 sequence, so a conversion that
    // handles just the shorter ones would show up here.
    const std::string text = "Fehler in \xc3\xa4nderung \xe2\x80\x94 \xf0\x9f\x90\x9f";
    ErrorDialogRecord record{text.c_str(), true};
    Press(2);  // Copy
    Press(1);  // Ignore
    EXPECT_EQ(ErrorDialog_Show(record), ERROR_DIALOG_IGNORE);
    EXPECT_EQ(window_->GetClipboardText(), text);
    ASSERT_EQ(Dialogs().Opened().size(), 2u);
    EXPECT_EQ(Dialogs().Opened()[0].message, text);
    EXPECT_EQ(Dialogs().Opened()[1].message, text);
}

TEST_F(ErrorDialogTest, ClearThenCopyLeavesTheClipboardAsItWas) {
    window_->SetClipboardText("kept");
    ErrorDialogRecord record{"report", false};
    // Clear drops the record's text to null, so the Copy after it has nothing to put on the
    // clipboard and the box shows a single space.
    Press(2);  // Clear (no Ignore: the third button)
    Press(1);  // Copy
    Press(0);  // Abort
    EXPECT_EQ(ErrorDialog_Show(record), ERROR_DIALOG_ABORT);
    EXPECT_EQ(window_->GetClipboardText(), "kept");
    EXPECT_EQ(record.text, nullptr);
    ASSERT_EQ(Dialogs().Opened().size(), 3u);
    EXPECT_EQ(Dialogs().Opened()[1].message, " ");
}

TEST_F(ErrorDialogTest, UnansweredIgnoresWhereAllowedElseAborts) {
    ErrorDialogRecord ignorable{"report", true};
    EXPECT_EQ(ErrorDialog_Show(ignorable), ERROR_DIALOG_IGNORE);
    ErrorDialogRecord fatal{"report", false};
    EXPECT_EQ(ErrorDialog_Show(fatal), ERROR_DIALOG_ABORT);
    // The report hook answers "end the game" only for Abort, and does not
    // keep the caller's text.
    Press(0);
    EXPECT_TRUE(ErrorDialog_ShowReport("report", true));
    EXPECT_EQ(g_ErrorDialogRecord.text, nullptr);
    // The queued Abort was used up by the call before, so this one goes unanswered and counts as
    // Ignore.
    EXPECT_FALSE(ErrorDialog_ShowReport("report", true));
}

TEST_F(ErrorDialogTest, BreakOnErrorWithoutADebuggerGoesOn) {
    // The setting outlives the record and the dialog, so it is switched off again at the end to
    // keep it from reaching later tests.
    ErrorDialog_SetBreakOnError(true);
    ErrorDialogRecord record{"report", true};
    EXPECT_EQ(ErrorDialog_Show(record), ERROR_DIALOG_IGNORE);
    ErrorDialog_SetBreakOnError(false);
}

}  // namespace error_dialog_test
