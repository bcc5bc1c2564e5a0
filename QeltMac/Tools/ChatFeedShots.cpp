// Renders an open chat's message feed from a made-up conversation to PNG files, light
// and dark, alone and in the whole chat pane (header, pinned strip, feed, field), the
// pane with its in-chat search open, the header with its "Ещё" menu, the feed of a
// group whose other sender is online with unseen statuses, and the pane over each chat
// background (the administrators' one without a picture on the server):
// ChatFeedShots <folder>. Runs under any platform; QT_QPA_PLATFORM=offscreen is set
// when none is given.

#include "Account/LocalSettingsStore.h"
#include "ChatFeed/ChatFeedView.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ChatVisuals/WallpaperArt.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FeedVoicePlayer.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatsApi/UploadProgress.h"
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatPane/ChatSearchBar.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatSearch/MessageSearchStore.h"
#include "ChatPane/MessageInfoSheet.h"
#include "MessageInfo/MessageInfoStore.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <cstdio>

namespace {

// The samples' "sample:<hue>" pictures: a sky over a field, at once; "sample:loading"
// never comes and "sample:failed" fails.
struct SamplePictures : qelt::FeedPictureSource {
    std::optional<QUrl> address(const qelt::Attachment& a) const override
    {
        if (!a.url.startsWith(QLatin1String("sample:")))
            return std::nullopt;
        return QUrl(a.url);
    }
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        if (url.path() == QLatin1String("loading"))
            return;
        if (url.path() == QLatin1String("failed"))
            return deliver(QImage());
        const int hue = url.path().toInt();
        QImage image(480, 360, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 360);
        sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 170));
        p.fillRect(image.rect(), sky);
        p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(360, 300), 260, 120);
        p.setBrush(QColor(255, 250, 220));
        p.drawEllipse(QPointF(120, 90), 36, 36);
        p.end();
        deliver(image);
    }
};

// The made-up chat with two live pins, the second one shown.
class PinnedRoom final : public qelt::FixedChatRoom {
public:
    std::vector<qelt::PinnedMessage> pins() const override { return m_pins; }
    qint64 pinIndex() const override { return 1; }
    std::vector<qelt::PinnedMessage> m_pins;
};

// The feed of the samples: a fixed clock, no scroll animation, the last message of mine
// delivered and the others read.
// The voice player as the feed shows it mid-play: Анна's voice message at 0:05 of 0:14,
// one and a half times as fast; every other voice message at rest.
class PlayingVoice final : public qelt::FeedVoicePlayer {
public:
    qelt::VoicePlaybackState state(const QString& key, std::optional<qint64> knownMs) const override
    {
        qelt::VoicePlaybackState state;
        state.speed = qelt::VoicePlaybackSpeed::oneAndHalf;
        state.durationMs = knownMs.value_or(0);
        if (key.contains(QStringLiteral("\"p4\""))) {
            state.current = true;
            state.isPlaying = true;
            state.positionMs = 5'000;
        }
        return state;
    }
    bool startedHere(const qelt::VoiceIdentity&) const override { return false; }
    void toggle(const qelt::ChatMessage&, std::size_t) override {}
    void seek(const qelt::ChatMessage&, std::size_t, double) override {}
    void cycleSpeed() override {}
};

qelt::ChatFeedOptions sampleSetup(qelt::Date now, qelt::FeedPictureSource& pictures, qelt::FixedChatRoom& room)
{
    using namespace qelt;
    room.facts.myId = FeedSamples::me;
    room.facts.zone = QTimeZone::utc();
    room.facts.delivery = [](const ChatMessage& m) {
        return m.id == QLatin1String("m8") ? ChatDelivery::delivered : ChatDelivery::read;
    };
    ChatFeedOptions options;
    options.now = [now] { return now; };
    options.animateScrolls = false;
    options.pictures = &pictures;
    return options;
}

// Anna online, with statuses she has not yet been seen in.
class OnlineAnna final : public qelt::AvatarDecorationSource {
public:
    qelt::AvatarDecorationState state(const QString& userID) const override
    {
        return {userID == qelt::FeedSamples::peer,
                userID == qelt::FeedSamples::peer ? qelt::AvatarStoryState115::unseen : qelt::AvatarStoryState115::none};
    }
    void track(QSet<QString>, QUuid) override {}
};

// The whole pane of the open chat: the peer is online and types.
bool shootPane(const QString& path, qelt::Date now, qelt::FeedPictureSource& pictures, QSize size = {760, 1040},
               std::function<QWidget*()> wallpaper = {})
{
    using namespace qelt;
    PinnedRoom room;
    room.setMessages(FeedSamples::conversation(now));
    room.setHasMoreOlder(false);
    room.setTypers({ChatTyper::make(FeedSamples::peer, QStringLiteral("Анна"))});
    for (const ChatMessage& m : room.messages()) {
        if (m.text && room.m_pins.size() < 2)
            room.m_pins.push_back(PinnedMessage{m, now, std::nullopt, FeedSamples::peer, QStringLiteral("Анна")});
    }
    ChatFeedOptions setup = sampleSetup(now, pictures, room);
    setup.wallpaper = std::move(wallpaper);
    ChatPane pane(ChatRoute::make(QStringLiteral("c-1"), QStringLiteral("Анна"), FeedSamples::peer, QStringLiteral("direct")),
                  &room, setup);
    pane.header()->setPresenceText(QStringLiteral("в сети"));
    pane.feed()->setWindowVisibleOverride(true);
    pane.resize(size);
    pane.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return pane.grab().save(path);
}

// The hits of a word of the conversation, newest first, with one more page to come.
qelt::MessageSearchPage samplePage(std::span<const qelt::ChatMessage> messages, const QString& word)
{
    qelt::MessageSearchPage page;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->text && it->text->contains(word, Qt::CaseInsensitive)) {
            qelt::MessageSearchHit hit;
            hit.id = it->id;
            hit.chatId = it->chatId;
            hit.createdAt = it->createdAt;
            page.items.push_back(hit);
        }
    }
    page.nextBefore = QStringLiteral("more");
    return page;
}

QCoro::Task<qelt::MessageSearchPage> answerAtOnce(qelt::MessageSearchPage page) { co_return page; }

// A room that shows a highlight as the chat does: marked, and scrolled to.
class HighlightingRoom final : public qelt::FixedChatRoom {
public:
    void showHighlight(const QString& messageId) override
    {
        setHighlight(messageId, true);
        Q_EMIT scrollRequested(qelt::ChatScrollIntent::message(messageId));
    }
};

// The pane with the search open on a word of the conversation, at its second hit.
bool shootSearch(const QString& path, qelt::Date now, qelt::FeedPictureSource& pictures)
{
    using namespace qelt;
    HighlightingRoom room;
    room.setMessages(FeedSamples::conversation(now));
    room.setHasMoreOlder(false);
    const ChatFeedOptions setup = sampleSetup(now, pictures, room);
    ChatPane pane(ChatRoute::make(QStringLiteral("c-1"), QStringLiteral("Анна"), FeedSamples::peer, QStringLiteral("direct")),
                  &room, setup);
    QString word;
    for (const ChatMessage& m : room.messages()) {
        for (const QString& part : m.text.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word.isEmpty() && part.size() >= 4 && part.front().isLetter() && part.back().isLetter())
                word = part.toLower();
        }
    }
    const MessageSearchPage found = samplePage(room.messages(), word);
    pane.panels()->setSearchMaker([found](const ChatRoute& route) {
        auto store = std::make_unique<MessageSearchStore>(
            route.chatId, route.title, [] { return true; },
            [found](QString, std::optional<QString>, std::optional<QString>, CancelToken) { return answerAtOnce(found); });
        store->debounce().setInterval(0);
        return store;
    });
    pane.header()->setSearchAvailable(true);
    pane.header()->setPresenceText(QStringLiteral("в сети"));
    pane.feed()->setWindowVisibleOverride(true);
    pane.resize(760, 900);
    pane.show();
    // The search is opened once the pane has settled, as the user would.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    pane.panels()->requestSearch();
    pane.searchBar()->field()->lineEdit()->setText(word);
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    if (ChatSearchModel* search = pane.panels()->search(); search && search->canGoOlder())
        search->step(true);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return pane.grab().save(path);
}

// A person whom the user has not blocked.
struct SampleSafety final : qelt::ChatSafetyFlows {
    bool isBlocked(const QString&) const override { return false; }
    void confirmBlock(const qelt::BlockedUser&) override {}
    void unblock(const QString&, const QString&) override {}
    void report(const qelt::ReportTarget&) override {}
};

// The header of a chat with a person, its "Ещё" menu open below its button.
bool shootMenu(const QString& path)
{
    using namespace qelt;
    FixedChatRoom room;
    room.facts.myId = FeedSamples::me;
    SampleSafety safety;
    ChatHeader header(ChatRoute::make(QStringLiteral("c-1"), QStringLiteral("Анна"), FeedSamples::peer,
                                      QStringLiteral("direct")),
                      &room);
    header.setSafety(&safety);
    header.setSearchAvailable(true);
    header.setPresenceText(QStringLiteral("в сети"));
    header.resize(560, ChatHeader::barHeight);
    header.show();
    header.rebuildMoreMenu();
    QMenu* menu = header.moreMenu();
    menu->ensurePolished();
    menu->adjustSize();
    menu->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QPixmap bar = header.grab();
    const QPixmap list = menu->grab();
    QPixmap shot(bar.width(), bar.height() + list.height() + 12);
    shot.fill(ViewTheme::current().colors().background);
    QPainter p(&shot);
    p.drawPixmap(0, 0, bar);
    p.drawPixmap(bar.width() - list.width() - 8, bar.height() + 4, list);
    p.end();
    menu->hide();
    return shot.save(path);
}

// No events: the sheet's router is only there to be listened to.
class NoEvents final : public qelt::SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const qelt::SocketEvent&)>) override
    {
        return {};
    }
};

// The message info sheet of one message, over a made-up answer: a group's three lists,
// or a one-to-one chat's card with approximate times.
bool shootMessageInfo(const QString& path, qelt::Date now, bool direct)
{
    using namespace qelt;
    NoEvents source;
    SocketEventRouter router(source);
    const QByteArray answer = direct ? QByteArray(R"({"direct": true, "members": [
        {"userId": "u2", "name": "Анна", "deliveredAt": "2026-03-10T14:02:00Z", "readAt": "2026-03-10T14:20:00Z"}]})")
                                     : QByteArray(R"({"members": [
        {"userId": "u2", "name": "Анна", "deliveredAt": "2026-03-10T14:02:00Z", "readAt": "2026-03-10T14:20:00Z"},
        {"userId": "u3", "name": "Пётр Сидоров", "readAt": "2026-03-09T21:40:00Z"},
        {"userId": "u4", "name": "Вера", "deliveredAt": "2026-03-10T14:05:00Z"},
        {"userId": "u5", "name": ""}]})");
    MessageInfoStore::Requests requests;
    requests.info = [answer, direct](QString, QString) -> QCoro::Task<MessageInfo> {
        MessageInfo info = MessageInfo::fromJSON(JSONValue::fromData(answer));
        info.exact = !direct;
        co_return info;
    };
    requests.readState = [](QString) -> QCoro::Task<ChatReadState> { co_return ChatReadState{}; };
    ChatMessage message;
    message.id = QStringLiteral("m-1");
    message.chatId = QStringLiteral("c-1");
    message.text = QStringLiteral("Завтра собираемся у бабушки в шесть, не опаздывайте!");
    message.createdAt = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(14, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    MessageInfoSheet sheet(std::make_unique<MessageInfoStore>(requests, message, direct, QStringLiteral("Анна"),
                                                              std::nullopt, &router),
                           // The chat's own state, shown for the approximate answer: Анна read it.
                           direct ? ChatDelivery::read : ChatDelivery::delivered, nullptr, QTimeZone::utc(),
                           [now] { return now; });
    sheet.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return sheet.grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "ChatFeedShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;
    const Date now = Date::fromMilliseconds(
        QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    int failures = 0;
    SamplePictures pictures;
    struct Shot {
        QString name;
        bool dark;
        bool media;
        bool group = false; // as a group's, its other sender's avatar decorated
    };
    OnlineAnna anna;
    for (const Shot& shot : {Shot{QStringLiteral("chat-feed-light.png"), false, false},
                             Shot{QStringLiteral("chat-feed-dark.png"), true, false},
                             Shot{QStringLiteral("chat-feed-media-light.png"), false, true},
                             Shot{QStringLiteral("chat-feed-media-dark.png"), true, true},
                             Shot{QStringLiteral("chat-feed-group-decorated-light.png"), false, false, true},
                             Shot{QStringLiteral("chat-feed-group-decorated-dark.png"), true, false, true}}) {
        const QString& name = shot.name;
        theme.setDark(shot.dark);
        FixedChatRoom room;
        room.setMessages(shot.media ? FeedSamples::media(now) : FeedSamples::conversation(now));
        room.setHasMoreOlder(false);
        if (!shot.media)
            room.setTypers({ChatTyper::make(FeedSamples::peer, QStringLiteral("Анна"))});
        ChatFeedOptions setup = sampleSetup(now, pictures, room);
        room.facts.groupLayout = shot.group;
        room.facts.direct = !shot.group;
        PlayingVoice voice;
        UploadProgress uploads;
        if (shot.media) {
            setup.voice = &voice;
            uploads.set(QStringLiteral("p9"), 0.42);
            setup.uploads = &uploads;
        }
        ChatFeedView feed(&room, setup);
        AvatarDecorationSource::handTo(feed, shot.group ? &anna : nullptr);
        feed.resize(720, shot.media ? 1700 : 900);
        feed.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString path = folder.filePath(name);
        if (feed.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    }
    // Read back from the end: the jump button at the bottom trailing corner.
    for (const bool dark : {false, true}) {
        for (const auto& [width, wide] : {std::pair{420, QStringLiteral("narrow")}, std::pair{900, QStringLiteral("wide")}}) {
            theme.setDark(dark);
            FixedChatRoom room;
            room.setMessages(FeedSamples::history(200, now));
            room.setHasMoreOlder(false);
            ChatFeedView feed(&room, sampleSetup(now, pictures, room));
            feed.resize(width, 600);
            feed.show();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QWheelEvent wheel(QPointF(100, 100), feed.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(feed.viewport(), &wheel);
            feed.verticalScrollBar()->setValue(feed.verticalScrollBar()->maximum() / 2);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            const QString path = folder.filePath(QStringLiteral("chat-feed-jump-%1-%2.png")
                                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), wide));
            if (feed.grab().save(path))
                std::printf("%s\n", qPrintable(path));
            else
                ++failures;
        }
    }
    for (const auto& [name, dark] :
         {std::pair{QStringLiteral("chat-pane-light.png"), false}, std::pair{QStringLiteral("chat-pane-dark.png"), true}}) {
        theme.setDark(dark);
        const QString path = folder.filePath(name);
        if (shootPane(path, now, pictures))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    }
    for (const auto& [name, dark] : {std::pair{QStringLiteral("chat-pane-search-light.png"), false},
                                     std::pair{QStringLiteral("chat-pane-search-dark.png"), true}}) {
        theme.setDark(dark);
        const QString path = folder.filePath(name);
        if (shootSearch(path, now, pictures))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    }
    for (const auto& [name, dark] : {std::pair{QStringLiteral("chat-header-menu-light.png"), false},
                                     std::pair{QStringLiteral("chat-header-menu-dark.png"), true}}) {
        theme.setDark(dark);
        const QString path = folder.filePath(name);
        if (shootMenu(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    }
    for (const bool direct : {false, true}) {
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            const QString path = folder.filePath(QStringLiteral("message-info-%1-%2.png")
                                                     .arg(direct ? QStringLiteral("direct") : QStringLiteral("group"),
                                                          dark ? QStringLiteral("dark") : QStringLiteral("light")));
            if (shootMessageInfo(path, now, direct))
                std::printf("%s\n", qPrintable(path));
            else
                ++failures;
        }
    }
    {
        // The wallpaper as the container makes it, over settings of their own.
        UserDefaults defaults{UserDefaults::inMemory};
        LocalSettings settings{defaults};
        LocalSettingsStore store{settings};
        WallpaperArt::shared().loadNow();
        const auto wallpaper = [&store]() -> QWidget* { return new MacWallpaper(store, nullptr); };
        for (const ChatWallpaperChoice choice : allCases<ChatWallpaperChoice>) {
            store.setChatWallpaperChoice(choice);
            for (const bool dark : {false, true}) {
                theme.setDark(dark);
                const QString path = folder.filePath(QStringLiteral("chat-pane-wallpaper-%1-%2.png")
                                                         .arg(rawValue(choice), dark ? QStringLiteral("dark")
                                                                                     : QStringLiteral("light")));
                if (shootPane(path, now, pictures, {760, 1040}, wallpaper))
                    std::printf("%s\n", qPrintable(path));
                else
                    ++failures;
                // The window's narrowest single pane.
                const QString narrow = folder.filePath(QStringLiteral("chat-pane-wallpaper-%1-narrow-%2.png")
                                                           .arg(rawValue(choice), dark ? QStringLiteral("dark")
                                                                                       : QStringLiteral("light")));
                if (shootPane(narrow, now, pictures, {420, 900}, wallpaper))
                    std::printf("%s\n", qPrintable(narrow));
                else
                    ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
