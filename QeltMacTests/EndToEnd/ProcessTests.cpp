// The flows' processes end with the program that started them, however it ends.
#include "Process.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace qelt::e2e;
using namespace std::chrono_literals;

namespace {

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

template<typename Condition>
bool within(std::chrono::milliseconds timeout, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/qelt-process.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

} // namespace

TEST_F(ProcessTest, AChildEndsWhenTheProgramThatStartedItIsKilled)
{
    const std::string pidFile = folder + "/child.pid";
    Process holder("holder", {QELT_PROCESS_HOLDER, pidFile, folder + "/sleeper.log"}, baseEnvironment(),
                   folder + "/holder.log");
    ASSERT_TRUE(within(10s, [&] { return std::filesystem::exists(pidFile); })) << holder.logTail();
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    ASSERT_FALSE(ended(child));

    kill(holder.pid(), SIGKILL);
    EXPECT_EQ(holder.waitExit(5s), -1);
    const bool gone = within(10s, [&] { return ended(child); });
    if (!gone)
        kill(child, SIGKILL); // ours to end: its PID came from the holder we started
    EXPECT_TRUE(gone) << "the holder's child " << child << " outlived it";
}

TEST_F(ProcessTest, AProgramThatCannotStartSaysSo)
{
    try {
        Process missing("missing", {"qelt-no-such-program"}, baseEnvironment(), folder + "/missing.log");
        FAIL() << "started a program that does not exist";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("could not start missing (qelt-no-such-program)"), std::string::npos)
            << e.what();
    }
}

TEST_F(ProcessTest, OutputGoesToTheLogAndTheStatusIsKept)
{
    Process echo("echo", {"sh", "-c", "echo to-the-log; echo to-stderr >&2; exit 3"}, baseEnvironment(),
                 folder + "/echo.log");
    EXPECT_EQ(echo.waitExit(10s), 3);
    EXPECT_NE(echo.logTail().find("to-the-log\nto-stderr"), std::string::npos) << echo.logTail();
}

// A window that goes while the driver asks about it (a call's screen leaving as its chat
// opens, the keys sent to the window with the focus) ends nothing: the request fails and
// the flow goes on to read the screen again.
TEST_F(ProcessTest, AWindowGoneWhileTheDriverAsksAboutItEndsNothing)
{
    Desktop desktop(folder + "/desktop");
    Display* display = XOpenDisplay(desktop.display().c_str());
    ASSERT_TRUE(display);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    EXPECT_EQ(XQueryTree(display, gone, &root, &parent, &children, &count), 0);
    XSync(display, False);
    if (children)
        XFree(children);
    XCloseDisplay(display);
}
