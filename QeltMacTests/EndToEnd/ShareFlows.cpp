// Sharing files from another program into a chat, through the share program as a file manager
// starts it (its desktop entry's "QeltMacShare %U": file URLs).
#include "Flow.h"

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
        waitUntil(who, [&] { return send.enabled(); }, "«Отправить» to be enabled once a chat is picked");
        click(who, send);
        const std::optional<int> status = program.waitExit(30s);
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
};

TEST_F(Share, APhotoAndAPDFReachTheChatWhileTheAppRuns)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const Files files = writeFiles(anna);
    startAndSignIn(anna);
    startAndSignIn(sergey);
    const Element feed = openChatWithAnna(sergey);

    step("anna shares a photo and a PDF from the file manager into her chat with sergey");
    std::unique_ptr<Process> program = share(anna, {files.photo, files.pdf});
    sendTo(anna, *program, "Сергей");
    expectReceived(sergey, feed);
}

// Still missing: the chat list the share program reads is written a second after the list shows, and
// a quit before then leaves the share program asking to sign in.
TEST_F(Share, DISABLED_APhotoAndAPDFReachTheChatWhileTheAppIsNotRunning)
{
    Person& anna = person("anna");
    Person& sergey = person("sergey");
    const Files files = writeFiles(anna);
    startAndSignIn(anna);
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    step("anna quits the program");
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
    startAndSignIn(sergey);
    const Element feed = openChatWithAnna(sergey);

    step("anna shares a photo and a PDF from the file manager, the program closed");
    std::unique_ptr<Process> program = share(anna, {files.photo, files.pdf});
    sendTo(anna, *program, "Сергей");
    expectReceived(sergey, feed);
}

} // namespace
} // namespace qelt::e2e
