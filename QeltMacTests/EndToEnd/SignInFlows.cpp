// Signing in with a password, out from the settings hub, in as another person; quitting;
// what a sign-out leaves of the conversation in the account's folders.
#include "Flow.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qelt::e2e {
namespace {

class SignIn : public Flow {
protected:
    Element mainWindow(Person& who) { return waitFor(who, named("frame", "VAMO")); }

    void signOutFromSettings(Person& who)
    {
        step(who.login() + " signs out from the settings hub");
        click(who, button("Настройки"));
        click(who, button("Выйти"));
        const Element confirmation = waitFor(who, named("alert", "Выйти из аккаунта?"));
        click(who, waitFor(who, confirmation, button("Выйти")));
        waitFor(who, button("Войти"), 30s);
    }

    // Through «+», the panel's tile and the file chooser, then the preview's «Отправить».
    void attach(Person& who, const std::string& tile, const std::string& chooserTitle, const std::string& file)
    {
        click(who, button("Прикрепить"));
        click(who, button(tile));
        waitFor(who, named("dialog", chooserTitle));
        typeInto(who, named("text", "Имя файла:"), file);
        key(who, "Return");
        click(who, button("Отправить"));
        waitGone(who, button("Отправить"));
    }
};

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files under the person's data, cache, config and state folders whose bytes hold the
// needle (the home, with the files the person picked, is not the program's).
std::vector<std::string> holding(Person& who, const std::string& needle)
{
    std::vector<std::string> found;
    for (const char* folder : {"data", "cache", "config", "state"}) {
        std::error_code ec;
        const std::filesystem::path root = who.folder() + "/" + folder;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && bytesOf(it->path()).find(needle) != std::string::npos)
                found.push_back(it->path().string().substr(who.folder().size()));
        }
    }
    return found;
}

std::string listed(const std::vector<std::string>& files)
{
    std::string out;
    for (const std::string& file : files)
        out += (out.empty() ? "" : ", ") + file;
    return out;
}

TEST_F(SignIn, AnotherPersonAfterSignOutSeesNothingOfTheFirst)
{
    Person& desk = person("anna");
    startAndSignIn(desk);
    step("anna sees her chats");
    waitFor(desk, Query{"push button", "Мария Ивановна", true}, 30s);

    signOutFromSettings(desk);
    signIn(desk, demoLogin("sergey"));

    step("sergey sees his own chats and nothing of anna's");
    waitFor(desk, Query{"push button", "Анна", true}, 30s);
    // Anna's own chat with her mother, its last message and her name on the profile row.
    for (const char* hers : {"Мария Ивановна", "Вот новый номер Оли", "Анна Смирнова"}) {
        if (Element left = find(desk, showingText(hers)))
            fail(&desk, "after signing in as sergey, anna's \"" + std::string(hers) + "\" still shows: " + left.summary());
    }

    step("sergey quits with Ctrl+Q");
    click(desk, named("label", "Выберите чат слева, чтобы начать переписку."));
    key(desk, "ctrl+q");
    EXPECT_EQ(waitForExit(desk), 0);
}

// «Выйти» says the conversation on this computer will be erased: afterwards, with the
// program still running on its sign-in page, no file of the account holds the text anna
// sent, nor the photo or the PDF she attached.
TEST_F(SignIn, ASignOutLeavesNothingOfTheConversationInTheAccountsFolders)
{
    Person& anna = person("anna");
    const std::string photo = anna.folder() + "/home/dacha.png";
    const std::string pdf = anna.folder() + "/home/schedule.pdf";
    writePhoto(photo, "#7a3c8d");
    writePDF(pdf, "Schedule for the weekend");
    const std::string text = "hello from anna 1, the keys are under the mat";
    startAndSignIn(anna);

    step("anna writes to sergey and attaches a photo and a PDF");
    click(anna, Query{"push button", "Сергей", true}, 30s);
    typeInto(anna, named("text", "Сообщение"), text);
    key(anna, "Return");
    const Element feed = waitFor(anna, named("list", "Сообщения"));
    waitFor(anna, feed, Query{"list item", "the keys are under the mat", true}, 30s);
    attach(anna, "Галерея", "Фото и видео", photo);
    attach(anna, "Файл", "Файл", pdf);
    waitFor(anna, feed, Query{"list item", "schedule.pdf", true}, 30s);
    step("anna's text is in her folders while she is signed in");
    waitUntil(anna, [&] { return !holding(anna, text).empty(); }, "the text to be written to anna's folders", 30s);

    signOutFromSettings(anna);
    step("nothing of the conversation is left in anna's folders");
    const std::string photoBytes = bytesOf(photo);
    const std::string pdfBytes = bytesOf(pdf);
    ASSERT_FALSE(photoBytes.empty());
    ASSERT_FALSE(pdfBytes.empty());
    waitUntil(
        anna,
        [&] { return holding(anna, text).empty() && holding(anna, photoBytes).empty() && holding(anna, pdfBytes).empty(); },
        [&] {
            return "the text, the photo and the PDF to be gone from anna's folders; the text is in [" + listed(holding(anna, text))
                + "], the photo in [" + listed(holding(anna, photoBytes)) + "], the PDF in [" + listed(holding(anna, pdfBytes))
                + "]";
        },
        10s);
}

TEST_F(SignIn, TheWindowsCloseButtonQuitsAndTheSessionStays)
{
    Person& anna = person("anna");
    startAndSignIn(anna);
    step("anna closes the window with its ×");
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    const Rect window = mainWindow(anna).extents();
    desktop().input().clickCloseButtonOfWindowAt(window.x + window.width / 2, window.y + window.height / 2);
    EXPECT_EQ(waitForExit(anna), 0);

    step("anna starts the program again and is still signed in");
    anna.startApp();
    waitFor(anna, Query{"push button", "Сергей", true}, 30s);
    key(anna, "ctrl+q");
    EXPECT_EQ(waitForExit(anna), 0);
}

} // namespace
} // namespace qelt::e2e
