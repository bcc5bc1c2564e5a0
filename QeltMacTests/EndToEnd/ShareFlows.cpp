// Sharing files from another program into a chat, through the share program as a file manager
// starts it (its desktop entry's "QeltMacShare %U": file URLs), with the program running or closed;
// files it cannot take are named with why.
#include "Flow.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qelt::e2e {
namespace {

class Share : public Flow {
protected:
    std::unique_ptr<Process> share(Person& who, const std::vector<std::string>& files)
    {
        std::vector<std::string> argv{build().share};
        for (const std::string& file : files)
            argv.push_back("file://" + file);
        return who.run("share", argv);
    }

    // The share program's window, found by its PID on the accessibility bus.
    Element shareWindow(Person& who, Process& program)
    {
        Element found;
        waitUntil(
            who,
            [&] {
                for (Element& app : applications()) {
                    if (app.processID() == program.pid())
                        found = app;
                }
                // A program can be on the bus before it has a window, so a match by PID is not
                // enough: the wait goes on until the application has a child. What is returned is
                // the application's element, and searches under it take in its windows.
                return bool(found) && !found.children().empty();
            },
            "the share program's window");
        return found;
    }

    // Picks the chat in the share window and sends; the program ends by itself.
    void sendTo(Person& who, Process& program, const std::string& chat)
    {
        const Element window = shareWindow(who, program);
        click(who, waitFor(who, window, named("list item", chat)));
        const Element send = waitFor(who, window, button("Отправить"));
        // The button is there before it can be used, so the click waits until picking the chat has
        // enabled it.
        waitUntil(who, [&] { return send.enabled(); }, "«Отправить» to be enabled once a chat is picked");
        click(who, send);
        const std::optional<int> status = program.waitExit(30s);
        // An empty status means the program still ran after 30 seconds. Compared with 0 it counts
        // as different, so a hang and a non-zero exit both end in this failure, and the message
        // tells them apart.
        if (status != 0)
            fail(&who, "the share program did not end well after sending (status "
                           + (status ? std::to_string(*status) : std::string("still running")) + "):\n"
                           + program.logTail());
    }

    struct Files {
        std::string photo;
        std::string pdf;
    };
    Files writeFiles(Person& who)
    {
        Files files{who.folder() + "/home/garden.png", who.folder() + "/home/invitation.pdf"};
        writePhoto(files.photo, "#8a4fbf");
        writePDF(files.pdf, "Invitation");
        return files;
    }

    // Takes the receiver's open message list, not the sender's. The photo's row is known by its
    // sender and kind, the PDF's by its file name, so garden.png is not looked for.
    void expectReceived(Person& who, const Element& feed)
    {
        step(who.login() + " sees the shared photo and PDF");
        waitFor(who, feed, Query{"list item", "Анна, фото", true}, 30s);
        waitFor(who, feed, Query{"list item", "invitation.pdf", true}, 30s);
    }

    Element openChatWithAnna(Person& sergey)
    {
        step("sergey opens his chat with anna");
        click(sergey, Query{"push button", "Анна", true}, 30s);
        return waitFor(sergey, named("list", "Сообщения"));
    }

    // The first showing element of the share program's windows that matches, once there is one.
    Element waitInShare(Person& who, Process& share, const Query& query, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Looks through the applications anew on each turn, because the share program may join the
        // bus or open its window late. Only elements under its own PID count, so the main program
        // showing the same words cannot satisfy the wait.
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Element& app : applications()) {
                if (app.processID() != share.pid())
                    continue;
                for (const Element& window : windowsOf(app))
                    if (Element found = findFirst(window, query))
                        return found;
            }
            // Checked after the search has found nothing: a program that has ended will show
            // nothing more, so the flow fails at once with its log instead of sitting out the
            // timeout.
            if (!share.running())
                fail(&who, "the share program ended while waiting for " + query.describe() + "; its last words:\n"
                               + share.logTail());
            std::this_thread::sleep_for(150ms);
        }
        fail(&who, "waited for " + query.describe() + " in the share program's window");
    }

    // The programs on the bus started for a share job (by the share program, not by the flow).
    static std::vector<pid_t> shareJobPrograms()
    {
        std::vector<pid_t> found;
        for (const Element& app : applications()) {
            // The kernel separates the arguments in cmdline with zero bytes, so the whole file is
            // read into a std::string, which keeps them, and searched there. If the process has
            // gone meanwhile, the file does not open, the text stays empty and the PID is passed
            // over.
            std::ifstream cmdline("/proc/" + std::to_string(app.processID()) + "/cmdline");
            std::stringstream text;
            text << cmdline.rdbuf();
            if (text.str().find("--share-job") != std::string::npos)
                found.push_back(app.processID());
        }
        return found;
    }

    // Asks the test server what was uploaded and returns the reply as text. curl writes the body
    // to a file and its own output to a log, so the two do not mix. Its exit status is not looked
    // at: the caller polls and simply asks again.
    std::string uploads()
    {
        const std::string out = workFolder() + "/uploads.json";
        Process curl("curl", {"curl", "-s", "-o", out, server().baseURL() + "/api/__chats/uploads"}, baseEnvironment(),
                     workFolder() + "/curl.log");
        curl.waitExit(10s);
        std::ifstream file(out);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(Share, APhotoAndAPDFReachTheChatWhileTheAppRuns)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const Files files = writeFiles(anna);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    // Sergey's chat is open before anything is shared, so the files have to arrive in a list
    // already on screen.
    const Element feed = openChatWithAnna(sergey);

    step("anna shares a photo and a PDF from the file manager into her chat with sergey");
    std::unique_ptr<Process> program = share(anna, {files.photo, files.pdf});
    sendTo(anna, *program, "Сергей");
    expectReceived(sergey, feed);
}

TEST_F(Share, AMissingFileAFolderAndAnEmptyFileAreEachNamedWithWhy)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);

    const std::string folder = workFolder() + "/files";
    std::filesystem::create_directories(folder + "/Документы");
    // Opening and closing the stream creates a file of zero bytes. The missing file is simply
    // never made.
    std::ofstream(folder + "/empty.png").close();
    step("anna shares a missing file, a folder and an empty picture");
    // Plain paths here, where share() passes file URLs: the program is given both forms in these
    // flows.
    auto share = anna.run("share", {build().share, folder + "/нет.png", folder + "/Документы", folder + "/empty.png"});
    for (const char* line : {"«нет.png»: такого файла нет.", "«Документы» — это папка, а отправить можно только файлы.",
                             "«empty.png» — пустой файл, отправлять нечего."})
        waitInShare(anna, *share, showingText(line));

    step("anna closes the share");
    click(anna, waitInShare(anna, *share, button("Закрыть")));
    // Nothing could be sent, so the program ends with 1; after a successful hand-over the other
    // flows expect 0.
    EXPECT_EQ(share->waitExit(20s), 1);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

TEST_F(Share, APhotoAndAPDFSharedWithTheProgramClosedAreSentWithoutItsWindow)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    step("anna quits");
    key(anna, "ctrl+q");
    // The program must really have ended: were it still running, the share would not need to start
    // one, and the flow would test the wrong case.
    ASSERT_EQ(waitForExit(anna), 0);

    const std::string folder = workFolder() + "/files";
    std::filesystem::create_directories(folder);
    writePhoto(folder + "/дача.png");
    writePDF(folder + "/report.pdf", "Report");
    step("anna shares a photo and a PDF with Сергей");
    auto share = anna.run("share", {build().share, folder + "/дача.png", folder + "/report.pdf"});
    click(anna, waitInShare(anna, *share, Query{"", "Сергей", true}, 30s));
    click(anna, waitInShare(anna, *share, button("Отправить")));
    EXPECT_EQ(share->waitExit(30s), 0);

    step("the program, started for the job, sends both and shows no window");
    std::vector<pid_t> started;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string sent;
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked until a program turns up, then kept: the PIDs are needed after the loop to end
        // what was started.
        if (started.empty())
            started = shareJobPrograms();
        // Repeated on every turn, since the window could appear at any moment while the files are
        // being sent. A main window that exists but is not showing is allowed.
        for (const Element& app : applications())
            for (const Element& window : windowsOf(app))
                if (window.role() == "frame" && window.name() == "VAMO" && window.showing())
                    fail(&anna, "the main window showed for a share job:\n" + dumpTree(window, 40));
        sent = uploads();
        // Both files must be in the same reply. The PDF is known by its name, the photo by the
        // start of a quoted type, so "image/png" and "image/jpeg" would both do.
        if (sent.find("report.pdf") != std::string::npos && sent.find("\"image/") != std::string::npos)
            break;
        std::this_thread::sleep_for(500ms);
    }
    // Ended by the PID the bus gives: the share program started it for this flow.
    for (pid_t pid : started) {
        ::kill(pid, SIGTERM);
        // Signal 0 delivers nothing and only tells whether the PID still exists. The wait is at
        // most 100 turns of 100 ms, about 10 seconds for each program.
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(100ms);
    }
    // The loop also ends at its deadline, so the last reply is checked again here and printed if a
    // file is missing. These checks come after the programs were ended and do not stop the test,
    // so all three can report.
    EXPECT_NE(sent.find("report.pdf"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\"image/"), std::string::npos) << sent;
    EXPECT_FALSE(started.empty()) << "no program was started for the share job";
}

} // namespace
} // namespace qelt::e2e
