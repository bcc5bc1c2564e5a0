// The share program as a file manager runs it: files it cannot take are named with why, and
// a photo and a PDF shared while the program is closed are sent without its window showing.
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
    // The first showing element of the share program's windows that matches, once there is one.
    Element waitInShare(Person& who, Process& share, const Query& query, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Element& app : applications()) {
                if (app.processID() != share.pid())
                    continue;
                for (const Element& window : windowsOf(app))
                    if (Element found = findFirst(window, query))
                        return found;
            }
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
            std::ifstream cmdline("/proc/" + std::to_string(app.processID()) + "/cmdline");
            std::stringstream text;
            text << cmdline.rdbuf();
            if (text.str().find("--share-job") != std::string::npos)
                found.push_back(app.processID());
        }
        return found;
    }

    // The program keeps the chat list the share program offers once its list is shown.
    void waitForShareChatList(Person& who)
    {
        const std::string list = who.folder() + "/data/qelt/Share/chats.json";
        waitUntil(who, [&] { return std::filesystem::exists(list); }, "the chat list kept for the share program", 30s);
    }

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

TEST_F(Share, AMissingFileAFolderAndAnEmptyFileAreEachNamedWithWhy)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    waitForShareChatList(anna);

    const std::string folder = workFolder() + "/files";
    std::filesystem::create_directories(folder + "/Документы");
    std::ofstream(folder + "/empty.png").close();
    step("anna shares a missing file, a folder and an empty picture");
    auto share = anna.run("share", {build().share, folder + "/нет.png", folder + "/Документы", folder + "/empty.png"});
    for (const char* line : {"«нет.png»: такого файла нет.", "«Документы» — это папка, а отправить можно только файлы.",
                             "«empty.png» — пустой файл, отправлять нечего."})
        waitInShare(anna, *share, showingText(line));

    step("anna closes the share");
    click(anna, waitInShare(anna, *share, button("Закрыть")));
    EXPECT_EQ(share->waitExit(20s), 1);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

TEST_F(Share, APhotoAndAPDFSharedWithTheProgramClosedAreSentWithoutItsWindow)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    waitForShareChatList(anna);
    step("anna quits");
    key(anna, "ctrl+q");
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
        if (started.empty())
            started = shareJobPrograms();
        for (const Element& app : applications())
            for (const Element& window : windowsOf(app))
                if (window.role() == "frame" && window.name() == "VAMO" && window.showing())
                    fail(&anna, "the main window showed for a share job:\n" + dumpTree(window, 40));
        sent = uploads();
        if (sent.find("report.pdf") != std::string::npos && sent.find("\"image/") != std::string::npos)
            break;
        std::this_thread::sleep_for(500ms);
    }
    // Ended by the PID the bus gives: the share program started it for this flow.
    for (pid_t pid : started) {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(sent.find("report.pdf"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\"image/"), std::string::npos) << sent;
    EXPECT_FALSE(started.empty()) << "no program was started for the share job";
}

} // namespace
} // namespace qelt::e2e
