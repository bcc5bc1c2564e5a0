// Renders an open chat's message feed from a made-up conversation to PNG files, light
// and dark: ChatFeedShots <folder>. Runs under any platform; QT_QPA_PLATFORM=offscreen
// is set when none is given.

#include "ChatFeed/ChatFeedView.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace qelt;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ChatFeedShots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return 1;
    const Date now = Date::fromMilliseconds(
        QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    int failures = 0;
    for (const auto& [name, palette] :
         {std::pair{QStringLiteral("chat-feed-light.png"), &Palette::lightDefault()},
          std::pair{QStringLiteral("chat-feed-dark.png"), &Palette::darkDefault()}}) {
        ViewTheme::current().setColors(KitColors::fromPalette(*palette));
        FixedChatRoom room;
        room.setMessages(FeedSamples::conversation(now));
        room.setHasMoreOlder(false);
        room.setTypers({ChatTyper::make(FeedSamples::peer, QStringLiteral("Анна"))});
        ChatFeedSetup setup;
        setup.myId = FeedSamples::me;
        setup.zone = QTimeZone::utc();
        setup.now = [now] { return now; };
        setup.animateScrolls = false;
        setup.delivery = [](const ChatMessage& m) {
            return m.id == QLatin1String("m8") ? ChatDelivery::delivered : ChatDelivery::read;
        };
        ChatFeedView feed(&room, setup);
        feed.resize(720, 900);
        feed.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString path = folder.filePath(name);
        if (feed.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
