// Renders the conversation media panel over a made-up conversation to PNG files, light
// and dark, one per section and one of the empty favourites: ChatMediaPanelShots
// <folder>. Pictures are drawn here, nothing is fetched. Runs under any platform;
// QT_QPA_PLATFORM=offscreen is set when none is given.

#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatInfo/ChatMediaPanel.h"
#include "ChatInfo/MediaFavorites.h"
#include "ChatStore/ChatStore.h"
#include "Tools/ChatShotSession.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

// Gradients in place of downloaded pictures, a hue per address.
struct DrawnImages {
    static void load(const QUrl& url, QObject*, const std::function<void(const QImage&)>& deliver)
    {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        // The same address gives the same hue in the light and the dark pictures. The remainder
        // stays in 0 to 359, the range fromHsv takes, and the second colour wraps round it as
        // well: hue 340 goes with 20.
        const int hue = int(qHash(url.toString()) % 360);
        QPainter p(&image);
        QLinearGradient g(0, 0, 160, 120);
        g.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 140));
        p.fillRect(image.rect(), g);
        // Painting is ended before the image is handed on, so no painter is still active on it.
        // The delivery happens before load() returns.
        p.end();
        deliver(image);
    }
};

Date at(int year, int month, int day, int hour)
{
    // Every time is at a quarter past the hour in UTC, the zone the store in main() is given:
    // at(2026, 3, 9, 12) is 9 March, 12:15.
    return Date::fromMilliseconds(
        QDateTime(QDate(year, month, day), QTime(hour, 15), QTimeZone::utc()).toMSecsSinceEpoch());
}

Attachment file(const QString& kind, const QString& url, std::optional<QString> name = std::nullopt,
                std::optional<qint64> size = std::nullopt)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.name = std::move(name);
    a.size = size;
    return a;
}

ChatMessage message(const QString& id, Date date, const QString& sender, std::vector<Attachment> files,
                    std::optional<QString> text = std::nullopt)
{
    ChatMessage m;
    m.id = id;
    // The same id as that of the route in main(), whose store these messages are loaded into.
    m.chatId = QStringLiteral("c1");
    m.senderId = sender;
    m.senderName = sender;
    m.createdAt = date;
    m.attachments = std::move(files);
    m.text = std::move(text);
    return m;
}

std::vector<ChatMessage> conversation()
{
    std::vector<ChatMessage> out;
    int n = 0;
    // Seven items in January, seven in February and five in March make p1 to p19, dated from the
    // 2nd of the month on, each a day and an hour after the last.
    for (int month : {1, 2, 3}) {
        for (int i = 0; i < (month == 3 ? 5 : 7); ++i) {
            const QString id = QStringLiteral("p%1").arg(++n);
            Attachment a = file(i % 3 == 2 ? QStringLiteral("video") : QStringLiteral("image"),
                                QStringLiteral("/uploads/%1.jpg").arg(id));
            // The videos are at i = 2 and 5. The one at i = 5 gets no preview address, which
            // leaves p6 and p13 as videos without a picture; March stops at i = 4, so its one
            // video has a preview.
            if (a.kind == QLatin1String("video") && i != 5)
                a.thumbUrl = QStringLiteral("/uploads/%1-thumb.jpg").arg(id);
            out.push_back(message(id, at(2026, month, 2 + i, 10 + i), i % 2 ? QStringLiteral("Анна") : QStringLiteral("Олег"),
                                  {a}));
        }
    }
    out.push_back(message(QStringLiteral("l1"), at(2026, 3, 9, 12), QStringLiteral("Анна"), {},
                          QStringLiteral("Смотри https://example.org/article/about-family-trees-and-history и www.vamo.ru")));
    // A sender of two spaces, and a text that is nothing but an address. The messages from l1 on
    // run backwards in time, from 9 March to 20 February, so the list as a whole is not in date
    // order.
    out.push_back(message(QStringLiteral("l2"), at(2026, 3, 8, 9), QStringLiteral("  "), {},
                          QStringLiteral("https://maps.example.com/place?id=42")));
    out.push_back(message(QStringLiteral("d1"), at(2026, 3, 7, 18), QStringLiteral("Олег"),
                          {file(QStringLiteral("file"), QStringLiteral("/uploads/plan.pdf"),
                                QStringLiteral("План поездки.pdf"), 1'540'000)}));
    // One message with two files: the first has a size and no name, the second a name and no size.
    out.push_back(message(QStringLiteral("d2"), at(2026, 2, 20, 8), QStringLiteral("Анна"),
                          {file(QStringLiteral("file"), QStringLiteral("/uploads/x.docx"), std::nullopt, 48'213),
                           file(QStringLiteral("file"), QStringLiteral("/uploads/scan.zip"), QStringLiteral("Архив.zip"))}));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    ChatShotSession session(argc, argv, "ChatMediaPanelShots");
    if (session.exitCode() != 0)
        return session.exitCode();
    ChatMediaContext media;
    media.pictures.load = [](const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) {
        DrawnImages::load(url, context, deliver);
    };
    const ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Семья"), std::nullopt,
                                            QStringLiteral("group"));

    int failures = 0;
    const auto shoot = [&](QWidget& widget, const QString& name) {
        // Three columns at their smallest width, with 50 pixels over for what lies around them.
        widget.resize(ChatMediaCanvas::minColumn * 3 + 50, 640);
        widget.show();
        // One pass can post further events, such as a new layout, so several are run before the
        // widget is drawn.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString path = session.folder().filePath(name);
        if (widget.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        session.theme().setDark(dark);
        ChatInfoStore store(route, ChatInfoDependencies{session.db(), {}, QTimeZone::utc()});
        // Blocks until the store has taken the messages, so the first panel is not drawn over an
        // empty one. The temporary list lives until the end of this statement, and so through the
        // wait.
        QCoro::waitFor(store.reloadMessages(conversation()));
        for (const ChatMediaPanel::Tab tab : ChatMediaPanel::allTabs) {
            ChatMediaPanel panel(&store, false, {}, &media);
            panel.setTab(tab);
            const QString section = tab == ChatMediaPanel::Tab::media   ? QStringLiteral("media")
                                    : tab == ChatMediaPanel::Tab::links ? QStringLiteral("links")
                                                                        : QStringLiteral("docs");
            shoot(panel, QStringLiteral("chat-media-%1-%2.png").arg(section, look));
        }
        ChatMediaPanel favorites(&store, true, {}, &media);
        shoot(favorites, QStringLiteral("chat-media-favorites-%1.png").arg(look));
    }
    return failures == 0 ? 0 : 1;
}
