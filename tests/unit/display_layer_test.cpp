// The parts of the display layer and the shell that work without a display: message-box
// answers and their echo, the quit message, the window-procedure cases, and entry points that
// are asked for before any GL library is loaded.

#include <gtest/gtest.h>

#include <string>

#include "platform/display/events.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/message_box.h"
#include "runtime/window_state.h"
#include "shell/show_window.h"

namespace {

TEST(MessageBox, AnswersWithoutShowingAndEchoesToStderr) {
    using namespace display;
    struct Case {
        DialogPolicy policy;
        MessageButtons buttons;
        MessageAnswer expected;
    };
    const Case cases[] = {
        {DialogPolicy::yes, MessageButtons::yesNo, MessageAnswer::yes},
        {DialogPolicy::no, MessageButtons::yesNo, MessageAnswer::no},
        {DialogPolicy::yes, MessageButtons::ok, MessageAnswer::ok},
        {DialogPolicy::no, MessageButtons::ok, MessageAnswer::ok},
    };
    for (const Case& c : cases) {
        setDialogPolicy(c.policy);
        testing::internal::CaptureStderr();
        const MessageAnswer answer = showMessageBox("ORB GL ;-)", "Use Windowed Mode Instead?", c.buttons,
                                                    MessageIcon::exclamation);
        const std::string echoed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(echoed, "ORB GL ;-): Use Windowed Mode Instead?\n");
    }
    setDialogPolicy(DialogPolicy::ask);
}

TEST(WindowMessages, CloseBecomesAQuitWithStatus0AheadOfOtherEvents) {
    display::WindowMessage close;
    close.kind = display::MessageKind::close;
    WindowState window;
    handleWindowMessage(window, close);
    display::WindowMessage next;
    ASSERT_TRUE(display::pollMessage(next));
    EXPECT_EQ(next.kind, display::MessageKind::quit);
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_FALSE(display::pollMessage(next));   // posted once, taken once (no video: no events)
}

TEST(WindowMessages, KeysAndActivity) {
    WindowState state;
    display::WindowMessage message;
    message.kind = display::MessageKind::keyDown;
    message.keyCode = display::keyEscape;
    handleWindowMessage(state, message);
    EXPECT_TRUE(state.keyState[27]);
    message.kind = display::MessageKind::keyUp;
    handleWindowMessage(state, message);
    EXPECT_FALSE(state.keyState[27]);
    // Pressed and released between two idle turns: the press still ends the show, once.
    EXPECT_TRUE(takeEscapeRequest(state));
    EXPECT_FALSE(takeEscapeRequest(state));
    message.kind = display::MessageKind::keyDown;
    handleWindowMessage(state, message);
    EXPECT_TRUE(takeEscapeRequest(state));
    EXPECT_TRUE(takeEscapeRequest(state));   // still held
    message.kind = display::MessageKind::keyUp;
    handleWindowMessage(state, message);
    EXPECT_FALSE(takeEscapeRequest(state));
    message.keyCode = 'a';
    message.kind = display::MessageKind::keyDown;
    handleWindowMessage(state, message);
    EXPECT_TRUE(state.keyState['a']);
    EXPECT_FALSE(takeEscapeRequest(state));   // only Esc ends the show

    message.kind = display::MessageKind::keyDown;
    message.keyCode = 300;   // out of the table: ignored, nothing written out of bounds
    handleWindowMessage(state, message);

    message = {};
    message.kind = display::MessageKind::activate;
    message.minimised = true;
    handleWindowMessage(state, message);
    EXPECT_FALSE(state.windowActive);
    message.minimised = false;
    handleWindowMessage(state, message);
    EXPECT_TRUE(state.windowActive);
}

TEST(EntryPoints, UnresolvableNamesYieldZeroAndStayUnresolved) {
    // No video subsystem and no GL library: every lookup fails.
    EXPECT_EQ(ext::glIsFramebuffer(1), GL_FALSE);
    EXPECT_EQ(ext::glCheckFramebufferStatus(GL_FRAMEBUFFER), 0u);
    EXPECT_EQ(ext::glCreateProgram(), 0u);
    EXPECT_EQ(ext::glGetUniformLocation(1, "decal"), 0);
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);   // nothing to call: simply returns
    EXPECT_FALSE(ext::isResolved("glActiveTextureARB"));
    EXPECT_FALSE(ext::isResolved("glCreateProgram"));
    EXPECT_FALSE(ext::isResolved("glNoSuchEntryPoint"));
}

}  // namespace
