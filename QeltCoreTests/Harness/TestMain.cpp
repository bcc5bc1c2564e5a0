// One gtest main for every test program: it owns the Qt application object,
// so tests can run event loops, timers and coroutines.
#include <gtest/gtest.h>

#ifdef QELT_TEST_GUI
#include <QtWidgets/QApplication>
using QeltTestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using QeltTestApplication = QCoreApplication;
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program whose tests have run but that does not end (a worker joined at exit that
// waits for something already gone) would only reach the runner's time limit, saying
// nothing. Past a minute it prints every thread's stack and ends failed instead.
void watchTheEnd()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "the program has not ended 60 s after its tests; its threads:\n");
        std::fflush(stderr);
        const std::string pid = std::to_string(getpid());
        if (const pid_t gdb = fork(); gdb == 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr);
            _exit(127);
        } else if (gdb > 0) {
            waitpid(gdb, nullptr, 0);
        }
        _exit(3);
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
#ifdef QELT_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    testing::InitGoogleTest(&argc, argv);
    QeltTestApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    watchTheEnd();
    return status;
}
