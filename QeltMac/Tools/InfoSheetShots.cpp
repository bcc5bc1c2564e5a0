// Renders the chat info panel's sheets to PNG files, light and dark: the image preview
// (a picture, one that failed, none), the chat picker (all chats, a search) and the
// add-people sheet (found people with picks, nobody found, a failed add):
// InfoSheetShots <folder>. Pictures are drawn here, nothing is fetched. Runs under any
// platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/ImagePreviewSheet.h"
#include "ChatInfoStore/AddMembersStore.h"
#include "ChatSearch/AddMembersSheet.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/UserAvatar.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <stdexcept>

namespace {

using namespace qelt;

// Gradients in place of downloaded pictures; an address with "gone" fails.
class DrawnImages final : public KitImageSource {
public:
    // Calls deliver exactly once and before it returns, so a sheet may get its picture while it is
    // still asking for it. A null image stands for a failed download.
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        if (url.path().contains(u"gone")) {
            deliver({});
            return;
        }
        // Only the path is looked at: "tall" in it gives 300 by 600, any other address 640 by 400.
        const bool tall = url.path().contains(u"tall");
        QImage image(tall ? 300 : 640, tall ? 600 : 400, QImage::Format_ARGB32_Premultiplied);
        // The hue follows from the address, so different addresses usually get different colours.
        // The second colour lies 40 degrees further and wraps round the circle: 340 becomes 20.
        const int hue = int(qHash(url.toString()) % 360);
        QPainter p(&image);
        QLinearGradient g(0, 0, image.width(), image.height());
        g.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 140));
        p.fillRect(image.rect(), g);
        // Painting has to be finished before the image is handed on, since the painter is still
        // attached to it until then.
        p.end();
        deliver(image);
    }
};

// The title is optional, so that a chat without a name can be made as well.
ChatSummary chat(const QString& id, std::optional<QString> title, const QString& type = QStringLiteral("group"))
{
    ChatSummary c;
    c.id = id;
    c.title = std::move(title);
    c.type = type;
    return c;
}

// Includes a chat with no title, one with a title too long for a short row and one that begins
// with "Ё", which the search in main types as a lower-case "е".
std::vector<ChatSummary> chats()
{
    return {chat(QStringLiteral("c1"), QStringLiteral("Семья")),
            chat(QStringLiteral("c2"), QStringLiteral("Анна Петрова"), QStringLiteral("direct")),
            chat(QStringLiteral("c3"), QStringLiteral("Ёлка во дворе")),
            chat(QStringLiteral("c4"), std::nullopt),
            chat(QStringLiteral("c5"), QStringLiteral("Родительский комитет 5 «Б» класса и все, кто помогает с "
                                                      "выпускным вечером")),
            chat(QStringLiteral("c6"), QStringLiteral("Борис Иванов"), QStringLiteral("direct")),
            chat(QStringLiteral("c7"), QStringLiteral("Дача"))};
}

// The people go from a full set of names down to a bare id, so each step a row can fall back to is
// drawn. Every call builds the list anew in the same order, which lets main pick by index.
std::vector<UserSearchResult> people()
{
    return {UserSearchResult::make(QStringLiteral("u2"), QStringLiteral("anna"), QStringLiteral("Анна"),
                                   QStringLiteral("Петрова"), QStringLiteral("Сергеевна"), QStringLiteral("Иванова"),
                                   std::nullopt),
            UserSearchResult::make(QStringLiteral("u3"), QStringLiteral("boris"), QStringLiteral("Борис"),
                                   QStringLiteral("Иванов"), std::nullopt, std::nullopt, std::nullopt),
            UserSearchResult::make(QStringLiteral("u4"), QStringLiteral("vera"), std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt),
            UserSearchResult::make(QStringLiteral("u5"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt)};
}

// The answer is taken by value so that it lives in the coroutine itself and not in the caller's
// temporary.
QCoro::Task<std::vector<UserSearchResult>> found(std::vector<UserSearchResult> answer)
{
    co_return answer;
}

// The co_return is never reached, but it makes this a coroutine. The exception is therefore kept
// in the task and comes out where the task is awaited; without that line it would be thrown
// straight at the caller.
QCoro::Task<void> refused(QStringList)
{
    throw std::runtime_error("refused");
    co_return;
}

} // namespace

// Each look makes nine files: four image previews, two chat pickers and three add-people sheets.
// The sheets and stores are made anew for each look, after the theme is set.
int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "InfoSheetShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;
    DrawnImages images;
    // Has to be in place before the first sheet is made, so that its picture is drawn here.
    KitImageSource::setCurrent(&images);

    int failures = 0;
    const auto shoot = [&](QWidget& widget, const QString& name) {
        widget.show();
        // The stores answer on the next turns of the event loop.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        failures += saveShot(widget, folder.filePath(name)) ? 0 : 1;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        const auto none = [] {};
        ImagePreviewSheet wide(QStringLiteral("https://img.example/wide.png"), QStringLiteral("Семья"), none);
        shoot(wide, QStringLiteral("image-preview-%1.png").arg(look));
        ImagePreviewSheet tall(QStringLiteral("https://img.example/tall.png"), QStringLiteral("Анна Петрова"), none);
        shoot(tall, QStringLiteral("image-preview-tall-%1.png").arg(look));
        ImagePreviewSheet gone(QStringLiteral("https://img.example/gone.png"), QStringLiteral("Семья"), none);
        shoot(gone, QStringLiteral("image-preview-failed-%1.png").arg(look));
        // No address at all, unlike the sheet above, which has one whose picture fails to load.
        ImagePreviewSheet empty(std::nullopt, QStringLiteral("Семья"), none);
        shoot(empty, QStringLiteral("image-preview-none-%1.png").arg(look));

        const auto chosen = [](std::optional<ChatSummary>) {};
        ChatPickerSheet picker(QStringLiteral("Отправить контакт в…"), chats(), chosen);
        shoot(picker, QStringLiteral("chat-picker-%1.png").arg(look));
        ChatPickerSheet searched(QStringLiteral("Отправить контакт в…"), chats(), chosen);
        // Set before the sheet is shown, so the shot has the filtered list. The text differs from
        // "Ёлка во дворе" both in case and in its first letter.
        searched.searchField()->setText(QStringLiteral("елка"));
        shoot(searched, QStringLiteral("chat-picker-search-%1.png").arg(look));

        const auto ended = [](std::optional<int>) {};
        // The search gives the same people whatever is typed, and every attempt to add them fails.
        AddMembersStore store({}, [](QString) { return found(people()); }, refused);
        // Gives u3 a name of its own in place of the one found; everyone else keeps the fallback.
        AddMembersSheet sheet(store, ended, [](const QString& id, const QString& fallback) {
            return id == u"u3" ? QStringLiteral("Боря (сосед)") : fallback;
        });
        // Picks u3, who has the replaced name, and u5, who has nothing but an id.
        store.toggle(people()[1]);
        store.toggle(people()[3]);
        shoot(sheet, QStringLiteral("add-members-%1.png").arg(look));
        // The task is kept in a variable and not awaited here. The rounds of the event loop below
        // let the refusal reach the store, and the same sheet is then shot a second time with the
        // error.
        auto adding = store.confirm();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        shoot(sheet, QStringLiteral("add-members-failed-%1.png").arg(look));

        AddMembersStore nobody({}, [](QString) { return found({}); }, refused);
        AddMembersSheet empty2(nobody, ended);
        shoot(empty2, QStringLiteral("add-members-nobody-%1.png").arg(look));
    }
    // The source is a local of main, so the shared pointer to it is cleared before it goes out of
    // scope.
    KitImageSource::setCurrent(nullptr);
    return failures == 0 ? 0 : 1;
}
