// Renders the login window, the main window, the chat list (light and dark, the
// archive, the user's channels, the empty list, the filter panel) beside an open chat,
// the open chat alone in a narrow window, the search window (with recent queries, and
// with results) and the chat list in each preset theme family of the server, light and
// dark, to PNG files, so that a reviewer can look at them:
// MainWindowShots <folder>. Nothing is sent anywhere: the session talks to an
// address where nothing listens, the search window to canned answers.

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "ChatListPane/MacChatFilterPanel.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatListPane/ChatListPane.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ChatSearch/GlobalSearch093.h"
#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/GlobalSearchRecents.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Chats/ChatSummary.h"
#include "Login/LoginView.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "MainView/SectionRail.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// Runs a nested event loop for the given time, so timers, queued signals, layout and painting go
// on while the caller waits; a plain sleep would hold them all back. The timer can only fire once
// exec is running, so even 0 ms cannot quit the loop too early.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the widget, lets it lay out and paint for 150 ms, then saves what it looks like. False
// means that the file could not be written. The widget stays shown, so a caller can change its
// state or size and shoot it again. Nothing is printed here: callers print the path whether or not
// the save worked.
bool shoot(QWidget& widget, const QString& file)
{
    widget.show();
    settle(150);
    return widget.grab().save(file);
}

// A chat list of a few kinds of rows, as if loaded.
class ShotList final : public qelt::ChatListSource {
public:
    // The optional is filled even when the vector is empty, so an empty list reads as "loaded, no
    // chats" and not as "not loaded yet". The "empty" picture in main depends on this.
    explicit ShotList(std::vector<qelt::ChatSummary> chats) : m_chats(std::move(chats))
    {
        // Favourites and typing are keyed by chat id, so "mama" and "family" must stay the ids
        // that shotChats gives these rows.
        m_favorites.insert(QStringLiteral("mama"));
        m_typing.insert(QStringLiteral("family"),
                        qelt::ListTyping{QStringLiteral("family"), QStringLiteral("Оля"), std::nullopt, true});
    }
    const std::optional<std::vector<qelt::ChatSummary>>& chats() const override { return m_chats; }
    const QSet<QString>& favorites() const override { return m_favorites; }
    const QHash<QString, qelt::ListTyping>& typing() const override { return m_typing; }
    std::optional<QString> myId() const override { return QStringLiteral("me"); }
    // Ends at once and changes nothing, so a refresh asked for by a pane leaves the rows as they
    // were built.
    QCoro::Task<void> refresh() override { co_return; }

private:
    std::optional<std::vector<qelt::ChatSummary>> m_chats;
    QSet<QString> m_favorites;
    QHash<QString, qelt::ListTyping> m_typing;
};

// The other fixtures lean on these rows: ShotChatList opens the one at index 1, ShotPeople knows
// the peers by their "-user" ids, and mamaMessages repeats the text and age of the second row.
// Change them together.
std::vector<qelt::ChatSummary> shotChats(qelt::Date now)
{
    // Builds a plain text row whose last message came from the other side; the lines below then
    // override only what differs in a row.
    auto make = [now](const char* id, const char* type, const char* title, qint64 minutesAgo, const char* text) {
        qelt::ChatSummary c;
        c.id = QString::fromUtf8(id);
        c.type = QString::fromUtf8(type);
        c.title = QString::fromUtf8(title);
        // A direct chat gets a peer id made from its own id, "sergey" giving "sergey-user". A
        // group gets none, and so no last sender id either, since that is copied from the peer id
        // below.
        c.peerId = c.type == u"direct" ? std::optional<QString>(c.id + QStringLiteral("-user")) : std::nullopt;
        // Minutes to milliseconds: 60 * 26 minutes is 1,560, or 93,600,000 ms, 26 hours before
        // now. minutesAgo is 64 bits wide, which the 90-day row needs: its 7,776,000,000 ms would
        // not fit in 32 bits.
        c.lastAt = qelt::Date::fromMilliseconds(now.milliseconds() - minutesAgo * 60'000);
        c.lastText = QString::fromUtf8(text);
        c.lastKind = QStringLiteral("text");
        c.lastSenderId = c.peerId;
        return c;
    };
    std::vector<qelt::ChatSummary> chats;
    // emplace_back returns a reference into the vector, and the next emplace_back may move the
    // elements and leave it dangling. So each row is finished before the following one is added;
    // keep to that order.
    auto& sergey = chats.emplace_back(make("sergey", "direct", "Сергей", 12, "Во сколько ужин?"));
    sergey.unread = 3;
    sergey.pinnedAt = now;
    auto& mama = chats.emplace_back(make("mama", "direct", "Мама", 95, "Испекла пирог, приезжайте"));
    // Overrides the sender set by make, so this row's last message is the user's own and can carry
    // a delivery status.
    mama.lastSenderId = QStringLiteral("me");
    mama.lastStatus = QStringLiteral("read");
    chats.emplace_back(make("family", "group", "Семья", 3, "Возьмите тёплые вещи"));
    // A group row whose last message is an image with a named sender; it is muted and has 250
    // unread messages.
    auto& work = chats.emplace_back(make("work", "group", "Работа", 60 * 26, "Фото"));
    work.lastKind = QStringLiteral("image");
    work.lastSenderName = QStringLiteral("Дима");
    work.unread = 250;
    work.muted = true;
    auto& dima = chats.emplace_back(make("dima", "direct", "Дмитрий", 60 * 24 * 3, "Перезвони, как сможешь"));
    // Marked unread by hand, with no unread count set beside it.
    dima.markedUnread = true;
    auto& olya = chats.emplace_back(make("olya", "direct", "Ольга Петрова", 60 * 24 * 40, "Спасибо!"));
    olya.lastSenderId = QStringLiteral("me");
    olya.lastStatus = QStringLiteral("delivered");
    auto& old = chats.emplace_back(make("old", "group", "Дача 2025", 60 * 24 * 90, "Всё, закрыли сезон"));
    // This row and the next are the archived ones, which the "archive" picture is about; this one
    // also has an unread message.
    old.archived = true;
    old.unread = 1;
    auto& shop = chats.emplace_back(make("shop", "group", "Магазин у дома", 60 * 24 * 20, "Скидки до воскресенья"));
    shop.archived = true;
    return chats;
}

// The user's own channels: one pinned and muted with a post of this morning, one with
// nothing posted yet, one without a date at all.
class ShotChannels final : public qelt::ChatListChannels {
public:
    // Takes the moment from the caller, so that the channels' ages are counted from the same now
    // as the chat rows they are mixed with.
    explicit ShotChannels(qelt::Date now)
    {
        qelt::ListChannel news;
        news.id = QStringLiteral("news");
        news.name = QStringLiteral("Новости семьи");
        news.slug = QStringLiteral("family_news");
        news.pinned = true;
        news.muted = true;
        news.lastPost = qelt::ListChannelPost{QStringLiteral("p1"), QStringLiteral("Фотографии с юбилея бабушки уже в альбоме"),
                                              qelt::Date::fromMilliseconds(now.milliseconds() - 40 * 60'000)};
        qelt::ListChannel dacha;
        dacha.id = QStringLiteral("dacha");
        dacha.name = QStringLiteral("Дачные советы");
        dacha.slug = QStringLiteral("dacha_tips");
        // Two days before now. This product is plain int arithmetic: 172,800,000 fits, but from 25
        // days on (2,160,000,000) it would overflow, so make one factor 64 bits wide before using
        // a longer age.
        dacha.createdAt = qelt::Date::fromMilliseconds(now.milliseconds() - 60 * 24 * 2 * 60'000);
        qelt::ListChannel quiet;
        quiet.id = QStringLiteral("quiet");
        quiet.name = QStringLiteral("Рецепты");
        quiet.slug = QStringLiteral("recipes");
        quiet.muted = true;
        m_mine = {news, dacha, quiet};
    }
    const std::vector<qelt::ListChannel>& mine() const override { return m_mine; }
    const QSet<QString>& rowsInFlight() const override { return m_inFlight; }
    void setVisible(bool) override {}
    void refreshSoon() override {}
    // Ends at once with no value and leaves m_mine alone, so a swipe action changes nothing in the
    // pictures.
    QCoro::Task<std::optional<QString>> perform(qelt::ChannelSwipeAction, QString) override { co_return std::nullopt; }

private:
    std::vector<qelt::ListChannel> m_mine;
    QSet<QString> m_inFlight;
};

// Canned answers for the search window's pictures: people and message hits.
class CannedExchange final : public qelt::HTTPExchangePort {
public:
    // Picks the answer by path, and for people also by the query. The case for "ка" has to come
    // before the general people search, which would otherwise take that request too. No branch
    // waits for anything, so an answer is there as soon as the task runs.
    QCoro::Task<qelt::APIResponse> exchange(qelt::APIRequest request, std::optional<QString>,
                                            qelt::CancelToken) const override
    {
        // The new chat sheet looks for "ка": more people, one with a long name.
        if (request.path == u"/users/search" && request.query.value(QStringLiteral("q")) == QStringLiteral("ка"))
            co_return qelt::APIResponse(200, R"([{"id": "u2", "firstName": "Дарья", "lastName": "Соколова",
                                                  "login": "dasha"},
                {"id": "u5", "firstName": "Екатерина Александровна", "lastName": "Воронцова-Дашкова из соседнего подъезда третьего дома",
                 "login": "katya"}, {"id": "u6", "firstName": "Карина", "login": "karina"}])");
        // Any other people query finds the same one person, whatever its text; the search window's
        // "да" ends up here.
        if (request.path == u"/users/search")
            co_return qelt::APIResponse(200, R"([{"id": "u2", "firstName": "Дарья", "lastName": "Соколова",
                                                  "login": "dasha"}])");
        // Four message hits whatever the query: two from the same chat, one with a long sender
        // name and a long text, and one with an empty text. The null cursor says that no further
        // page follows.
        if (request.path == u"/chats/search-global")
            co_return qelt::APIResponse(200, R"({"scope": "chat-messages", "nextCursor": null, "items": [
                {"id": "m1", "chatId": "c5", "chatType": "group", "chatTitle": "Соседи", "senderName": "Олег",
                 "text": "Встречаемся на даче в субботу", "createdAt": "2026-12-01T10:00:00.000Z"},
                {"id": "m2", "chatId": "c1", "chatType": "direct", "chatTitle": "Мама", "senderName": "Мама",
                 "text": "Не забудь ключи от дачи", "createdAt": "2026-11-28T18:30:00.000Z"},
                {"id": "m3", "chatId": "c9", "chatType": "group", "chatTitle": "Дача и огород",
                 "senderName": "Екатерина Александровна Воронцова-Дашкова",
                 "text": "Друзья, напоминаю: в эту субботу едем на дачу к Ивановым. Кто может, возьмите рассаду, лопаты и перчатки; да, и термос с чаем. Обратно поедем в воскресенье вечером, если погода даст.",
                 "createdAt": "2026-10-02T08:15:00.000Z"},
                {"id": "m4", "chatId": "c1", "chatType": "direct", "chatTitle": "Мама", "senderName": "Мама",
                 "text": "", "createdAt": "2026-09-20T12:00:00.000Z"}]})");
        // Every other path is answered with 404 and an empty object, so an unforeseen request
        // fails at once instead of leaving a window waiting.
        co_return qelt::APIResponse(404, "{}");
    }
};

// The search window with no query (the recent queries) and with results.
int shootSearch(const QDir& folder, const char* name)
{
    // The objects are declared in the order in which they are handed on: store, tokens, cache,
    // client, then the searches and windows. Locals go in reverse order, so the windows go before
    // the things they were given.
    QTemporaryDir cacheFolder;
    qelt::UserDefaults defaults{qelt::UserDefaults::inMemory};
    qelt::LocalSettings settings{defaults};
    qelt::InMemorySecureStore keychain;
    qelt::TokenStore tokens{keychain, settings};
    qelt::JSONDiskCache cache(cacheFolder.filePath(QStringLiteral("cache")));
    qelt::APIClient api(std::make_shared<CannedExchange>(), tokens, cache);
    // Signs in a made-up user: tokens stored, cache user set, and only then the client told of the
    // same access token.
    tokens.save(QStringLiteral("a"), QStringLiteral("r"));
    cache.setUser(QStringLiteral("u1"));
    // Blocks until the task has finished while events keep running, so everything below starts
    // with the client already signed in.
    QCoro::waitFor(api.didSaveTokens(QStringLiteral("a")));
    qelt::UploadProgress progress;
    qelt::ChatsAPI chats(api, progress);
    qelt::MainState state;
    qelt::DiscoverySearch discovery(api);
    // With no typing delay the request goes out on the next turn of the event loop. A normal delay
    // would eat into the 150 ms that shoot waits before it grabs the window.
    discovery.debounce().setInterval(0);
    QStringList recents;
    // Each call gets the list that the last one returned, so the three queries build up. The
    // window below is handed the cache and not this list, so the cache is how they reach it.
    for (const char* query : {"ключи", "дача", "билеты на концерт"})
        recents = qelt::GlobalSearchRecents::remember(cache, recents, QString::fromUtf8(query));

    // The typed "да" occurs in the first title, "Дача и огород", and not in the second, "Работа".
    // The first chat also shares the id c9 with one of the canned message hits.
    std::vector<qelt::ChatSummary> list(2);
    list[0].id = QStringLiteral("c9");
    list[0].type = QStringLiteral("group");
    list[0].title = QStringLiteral("Дача и огород");
    list[0].lastText = QStringLiteral("Привезу рассаду");
    list[1].id = QStringLiteral("c8");
    list[1].type = QStringLiteral("direct");
    list[1].title = QStringLiteral("Работа");
    // The context holds plain pointers to locals, and its factories capture others by reference,
    // so it must not outlive this function. The chat list is the exception: its lambda owns a
    // copy.
    qelt::ChatSearchContext context;
    context.messageSearch = [&api] { return std::make_unique<qelt::GlobalSearchStore093>(api); };
    context.newChat = [&api, &chats](bool isGroup) { return std::make_unique<qelt::NewChatStore>(isGroup, api, chats); };
    context.cache = &cache;
    context.state = &state;
    context.discovery = &discovery;
    context.chatList = [list] { return std::optional<std::vector<qelt::ChatSummary>>(list); };
    context.myId = [] { return std::optional<QString>(QStringLiteral("u1")); };

    // Counts the pictures that could not be saved: !shoot(...) adds 1 for a failure and 0
    // otherwise. The total is returned for main to add to its own.
    int failures = 0;
    qelt::MacGlobalSearch window(context);
    // The cast holds because messageSearch in the context above makes exactly this type. If that
    // factory ever returns another store, this line has to change with it, as nothing checks the
    // type at run time.
    static_cast<qelt::GlobalSearchStore093&>(window.messages()).debounce().setInterval(0);
    const QString empty = folder.filePath(QStringLiteral("search-empty-%1.png").arg(QLatin1String(name)));
    failures += !shoot(window, empty);
    std::printf("%s\n", qPrintable(empty));
    window.field()->setText(QStringLiteral("да"));
    // QLineEdit emits textEdited only for the user's own typing and not for setText, so the signal
    // is sent by hand to make the window react as if the query had been typed.
    Q_EMIT window.field()->textEdited(window.field()->text());
    const QString results = folder.filePath(QStringLiteral("search-results-%1.png").arg(QLatin1String(name)));
    // The 150 ms inside shoot is also the time in which the zero-delay searches run and the canned
    // answers come in.
    failures += !shoot(window, results);
    std::printf("%s\n", qPrintable(results));
    window.close();

    // The new conversation's landing: a new group, the chat with oneself, the people.
    qelt::NewChatStore store(false, api, chats);
    qelt::MacConversationPicker picker(context, store, [](std::optional<qelt::ChatRoute>) {});
    const QString landing = folder.filePath(QStringLiteral("picker-%1.png").arg(QLatin1String(name)));
    failures += !shoot(picker, landing);
    std::printf("%s\n", qPrintable(landing));
    picker.close();

    // The new chat sheet with people found and one of them chosen.
    qelt::NewChatStore newChat(false, api, chats);
    // Both callbacks do nothing: the route and the request to close are dropped, so the sheet
    // stays up for its picture.
    qelt::NewChatSheet sheet(newChat, [](std::optional<qelt::ChatRoute>) {}, [] {});
    sheet.show();
    sheet.searchField()->lineEdit()->setText(QStringLiteral("ка"));
    // The delay of this store's search has not been set to 0 as it was for the search window, so
    // the wait is longer and has to cover both the delay and the answer.
    settle(800);
    // front() on an empty list is undefined. If no answer has come by now, the picture is simply
    // taken with nobody chosen, and that is not counted as a failure.
    if (!newChat.results().empty())
        newChat.toggle(newChat.results().front());
    const QString chosen = folder.filePath(QStringLiteral("new-chat-%1.png").arg(QLatin1String(name)));
    failures += !shoot(sheet, chosen);
    std::printf("%s\n", qPrintable(chosen));
    return failures;
}

// The shot chats' peers: Sergey online, Mama online with unseen statuses, Dmitry with
// statuses all seen.
class ShotPeople final : public qelt::AvatarDecorationSource {
public:
    // A fixed lookup by user id. The ids are those that shotChats makes, chat id plus "-user", so
    // renaming a chat there silently takes its decoration away here.
    qelt::AvatarDecorationState state(const QString& userID) const override
    {
        if (userID == u"sergey-user")
            return {true, qelt::AvatarStoryState115::none};
        if (userID == u"mama-user")
            return {true, qelt::AvatarStoryState115::unseen};
        if (userID == u"dima-user")
            return {false, qelt::AvatarStoryState115::viewed};
        // Everyone else, such as "olya-user", gets a default state.
        return {};
    }
    // The states do not change, so there is nothing to follow.
    void track(QSet<QString>, QUuid) override {}
};

// The open chat with Мама: a morning's talk that ends in the list row's last message, read.
std::vector<qelt::ChatMessage> mamaMessages(qelt::Date now)
{
    // Oldest first. The last line has to match the "mama" row in shotChats: same text, sent by
    // "me", 95 minutes ago. Nothing checks this, and a mismatch would show the list and the open
    // chat disagreeing side by side.
    const struct {
        const char *id, *sender, *text;
        qint64 minutesAgo;
    } lines[] = {
        {"mm1", "mama-user", "Доброе утро! Как вы там?", 180},
        {"mm2", "me", "Привет, мам! Всё хорошо, дети уже в школе", 176},
        {"mm3", "mama-user", "Вечером заедете? Папа обещал наладить вам велосипеды", 130},
        {"mm4", "me", "Да, часам к семи", 128},
        {"mm5", "me", "Испекла пирог, приезжайте", 95},
    };
    std::vector<qelt::ChatMessage> messages;
    for (const auto& line : lines) {
        qelt::ChatMessage m;
        // Ids are plain ASCII, so Latin-1 will do. The texts below need fromUtf8: read as Latin-1,
        // each Cyrillic letter would turn into two wrong characters.
        m.id = QLatin1String(line.id);
        m.chatId = QStringLiteral("mama");
        m.senderId = QLatin1String(line.sender);
        m.senderName = m.senderId == u"me" ? QStringLiteral("Я") : QStringLiteral("Мама");
        m.text = QString::fromUtf8(line.text);
        // 180 minutes ago becomes 10,800,000 ms before now.
        m.createdAt = qelt::Date::fromMilliseconds(now.milliseconds() - line.minutesAgo * 60'000);
        messages.push_back(std::move(m));
    }
    return messages;
}

// The main window with the chat list pane over the shot chats, the second one open.
struct ShotChatList {
    // All members are built before this body runs, so it can wire them together. The context
    // points at members and the factories capture this, so the struct has to stay where it was
    // made: a copy or a moved object would still point at the old one.
    ShotChatList()
    {
        context.list = &list;
        context.state = &state;
        // No channels to begin with; main swaps this pointer for the channel pictures and puts it
        // back afterwards.
        context.channels = &channels;
        main.setChatListPane([this] { return new qelt::ChatListPane(context, paneState); });
        // The same id that ShotList::myId returns and that mamaMessages uses as the sender of the
        // user's own lines.
        room.facts.myId = QStringLiteral("me");
        // Every message counts as read, in line with the "read" status on the chat's row in the
        // list.
        room.facts.delivery = [](const qelt::ChatMessage&) { return qelt::ChatDelivery::read; };
        room.setMessages(mamaMessages(now));
        room.setHasMoreOlder(false);
        // The route goes to the pane, but the room is always the same one, so whichever chat is
        // opened would show the talk with Мама.
        main.setChatPane([this](const qelt::ChatRoute& route, bool singlePane) -> QWidget* {
            qelt::ChatFeedOptions options;
            // Copies the moment into the closure, so the feed's clock stands still at the time
            // from which the messages were dated.
            options.now = [now = now] { return now; };
            // An animated scroll could be caught half way by the grab.
            options.animateScrolls = false;
            auto* pane = new qelt::ChatPane(route, &room, options);
            pane->header()->setPresenceText(QStringLiteral("в сети"));
            pane->header()->setSinglePane(singlePane);
            return pane;
        });
        main.resize(1100, 740);
        // Comes after both factories are set. Index 1 is "mama"; at() throws if the list has fewer
        // than two rows.
        state.open(qelt::ChatRoute::fromChat(list.chats()->at(1)));
    }

    // Members are built from top to bottom and destroyed from bottom to top, so each one may use
    // only those above it: paneState and main take state, and list takes now.
    qelt::MainState state;
    // Has to stay above list, whose initializer reads it. Rows, messages and the feed's clock all
    // count from this one moment.
    const qelt::Date now = qelt::Date::now();
    ShotList list{shotChats(now)};
    qelt::NoChatListChannels channels;
    qelt::ChatListContext context;
    qelt::ChatListPaneState paneState{state};
    // Before the window: the panes it shows reach it until they go.
    qelt::FixedChatRoom room;
    qelt::MainView main{state};
};

// The server's preset themes, as the fake server serves them: three families, each a
// light and a dark theme.
QList<qelt::ServerTheme> presetThemes()
{
    // As the fake server fills them: one colour for the primary shades, one for the
    // grounds, one for the texts.
    const struct {
        // Both themes of a pair carry the same family name, and main picks a theme by family and
        // look. The file names are built from these family names too.
        const char *id, *name, *mode, *family, *primary, *background, *text;
    } presets[] = {
        {"emerald", "Изумруд", "light", "emerald", "#5FC596", "#F8FCFA", "#111B21"},
        {"emerald-night", "Изумрудная ночь", "dark", "emerald", "#005C4B", "#0B141A", "#E9EDEF"},
        {"sky", "Небо", "light", "sky", "#3A7BD5", "#F0F7FF", "#10213A"},
        {"sky-night", "Ночное небо", "dark", "sky", "#5AA0F0", "#122237", "#E6EEF8"},
        {"lavender", "Лаванда", "light", "lavender", "#8A63C9", "#F7F1FF", "#241A33"},
        {"lavender-night", "Ночная лаванда", "dark", "lavender", "#B39CCD", "#211B34", "#EFE8F8"},
    };
    QStringList themes;
    for (const auto& t : presets) {
        // All eight values go in with one arg call, which fills the places in a single pass, so a
        // value is never searched for further places. %6, %7 and %8 repeat on purpose, one colour
        // for several roles. %3 stands without quotes because it becomes a JSON true or false,
        // true for "emerald" alone.
        themes << QStringLiteral(R"({"id":"%1","name":"%2","isDefault":%3,"isPreset":true,"palette":{"mode":"%4",)"
                                 R"("family":"%5","primary":"%6","secondary":"%6","accent":"%6","background":"%7",)"
                                 R"("surface":"%7","card":"%7","text":"%8","textSecondary":"%8","danger":"#D93A52"}})")
                      .arg(QLatin1String(t.id), QString::fromUtf8(t.name),
                           QLatin1String(qstrcmp(t.id, "emerald") == 0 ? "true" : "false"), QLatin1String(t.mode),
                           QLatin1String(t.family), QLatin1String(t.primary), QLatin1String(t.background),
                           QLatin1String(t.text));
    }
    // Joined with commas inside brackets, the objects form one JSON array, which goes through the
    // same decoder type as a server's list instead of being filled in field by field.
    return qelt::ServerTheme::decodeList((u'[' + themes.join(u',') + u']').toUtf8());
}

} // namespace

// Exit status: 2 without a folder, 1 if any picture failed, 0 otherwise. One failed picture does
// not stop the rest.
int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform plugin. A variable
    // that is set but empty counts as not given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, because Qt takes its own options out of argc and argv;
    // with "-platform x folder", argv[1] is the folder by now.
    if (argc < 2) {
        std::fprintf(stderr, "usage: MainWindowShots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Makes missing parent folders as well. If that fails, it shows up below as pictures that
    // cannot be saved.
    QDir().mkpath(folder.path());

    QTemporaryDir cacheFolder;
    qelt::UserDefaults defaults{qelt::UserDefaults::inMemory};
    qelt::LocalSettings settings{defaults};
    qelt::InMemorySecureStore keychain;
    qelt::TokenStore tokens{keychain, settings};
    qelt::JSONDiskCache cache(cacheFolder.filePath(QStringLiteral("cache")));
    qelt::APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens, nullptr, cache);
    qelt::AuthSession auth(api, tokens);

    qelt::ShotTheme shotTheme;
    // A reference to the shared theme and not a copy, so the colours read further down are those
    // of the look set last.
    qelt::ViewTheme& theme = qelt::ViewTheme::current();
    int failures = 0;
    const std::pair<const char*, bool> looks[] = {{"light", false}, {"dark", true}};
    for (const auto& [name, dark] : looks) {
        // Set before the windows of this round are built, so that they are made in the right look
        // from the start.
        shotTheme.setDark(dark);
        {
            // The QR model comes from a factory. Each group of windows sits in its own block and
            // is gone before the next one begins.
            qelt::LoginView login(auth, [&] { return qelt::QRLinkModel::signingIn(api, tokens, auth); });
            login.resize(1100, 740);
            const QString file = folder.filePath(QStringLiteral("login-%1.png").arg(QLatin1String(name)));
            failures += !shoot(login, file);
            std::printf("%s\n", qPrintable(file));
            // The narrowest window: the card narrows with it.
            login.resize(380, 620);
            const QString narrow = folder.filePath(QStringLiteral("login-narrow-%1.png").arg(QLatin1String(name)));
            failures += !shoot(login, narrow);
            std::printf("%s\n", qPrintable(narrow));
            // Back to the full size first, so the QR picture compares with the first one and not
            // with the narrow one.
            login.resize(1100, 740);
            login.setMode(qelt::LoginView::Mode::qr);
            const QString qr = folder.filePath(QStringLiteral("login-qr-%1.png").arg(QLatin1String(name)));
            failures += !shoot(login, qr);
            std::printf("%s\n", qPrintable(qr));
        }
        {
            qelt::MainState state;
            // This window is given no chat panes, so the picture shows the bare window with its
            // rail.
            qelt::MainView main(state);
            std::vector<qelt::ChatSummary> chats(3);
            for (size_t i = 0; i < chats.size(); ++i) {
                chats[i].id = QString::number(i);
                chats[i].type = QStringLiteral("direct");
                // Unread counts of 0, 4 and 8, 12 in all.
                chats[i].unread = qint64(i * 4);
            }
            main.rail()->setChats(chats);
            main.rail()->setMissedCalls(2);
            main.rail()->setStatuses(120);
            main.resize(1100, 740);
            const QString file = folder.filePath(QStringLiteral("main-%1.png").arg(QLatin1String(name)));
            failures += !shoot(main, file);
            std::printf("%s\n", qPrintable(file));
        }
        // The chat list in the main window, its archive, an empty list and the filter panel.
        {
            ShotChatList window;
            qelt::MainState& state = window.state;
            qelt::ChatListContext& context = window.context;
            qelt::ChatListPaneState& paneState = window.paneState;
            qelt::MainView& main = window.main;
            ShotList& list = window.list;
            // Kept to the end of the shots: a pane let go follows its channels until it goes.
            ShotChannels ownChannels(window.now);
            // Shoots the main window as it stands at the moment of the call; "narrow" in the dark
            // look becomes chatlist-narrow-dark.png.
            auto shot = [&](const QString& what) {
                const QString file = folder.filePath(QStringLiteral("chatlist-%1-%2.png").arg(what, QLatin1String(name)));
                failures += !shoot(main, file);
                std::printf("%s\n", qPrintable(file));
            };
            shot(QStringLiteral("list"));
            // Narrower than the split: the open chat alone.
            main.resize(600, 740);
            shot(QStringLiteral("narrow"));
            main.resize(1100, 740);
            {
                // The one-to-one chats' avatars decorated: online, online with unseen
                // statuses, viewed statuses.
                ShotPeople people;
                qelt::AvatarDecorationSource::handTo(main, &people);
                // The pane is built anew after each change of the decoration source or of a
                // context pointer, so that it is made with the new value in place.
                main.setChatListPane([&] { return new qelt::ChatListPane(context, paneState); });
                shot(QStringLiteral("decorated"));
                // people dies at the end of this block, so the window has to let go of it first;
                // otherwise it would be left with a pointer to a dead object.
                qelt::AvatarDecorationSource::handTo(main, nullptr);
                main.setChatListPane([&] { return new qelt::ChatListPane(context, paneState); });
            }
            {
                // The user's channels among the chats, drawn as the channel catalog draws them,
                // then alone under the "Каналы" filter.
                context.channels = &ownChannels;
                main.setChatListPane([&] { return new qelt::ChatListPane(context, paneState); });
                shot(QStringLiteral("channels"));
                // The filter lives in the shared state, so switching it needs no new pane, unlike
                // a change of context.
                state.setChatFilter(qelt::ChatFilter::channels);
                shot(QStringLiteral("channels-only"));
                state.setChatFilter(qelt::ChatFilter::all);
                // Back to the list without channels, and the pane rebuilt, so the archive and
                // later pictures do not show them.
                context.channels = &window.channels;
                main.setChatListPane([&] { return new qelt::ChatListPane(context, paneState); });
            }
            // The flag belongs to the pane state and not to the pane. It is cleared right after
            // the picture, or the "empty" one would show an archive instead of the main list.
            paneState.setInArchive(true);
            shot(QStringLiteral("archive"));
            paneState.setInArchive(false);
            state.setChatFilter(qelt::ChatFilter::favorites);
            state.setChatFilter(qelt::ChatFilter::groups);
            // An empty vector, but still a loaded list, so the pane shows that there are no chats
            // and not that it is loading.
            ShotList none(std::vector<qelt::ChatSummary>{});
            context.list = &none;
            state.setChatFilter(qelt::ChatFilter::all);
            main.setChatListPane([&] { return new qelt::ChatListPane(context, paneState); });
            shot(QStringLiteral("empty"));
            // The filter panel is built from the context, so the full list has to be back before
            // it is made.
            context.list = &list;
            qelt::MacChatFilterPanel panel(context);
            const QString file = folder.filePath(QStringLiteral("chatfilters-%1.png").arg(QLatin1String(name)));
            // Makes the panel paint its Window colour behind its contents. That colour is then set
            // to the theme's background, since on its own the panel is not on top of the main
            // window that would supply one.
            panel.setAutoFillBackground(true);
            QPalette background = panel.palette();
            background.setColor(QPalette::Window, theme.colors().background);
            panel.setPalette(background);
            failures += !shoot(panel, file);
            std::printf("%s\n", qPrintable(file));
            // The question before a direct chat leaves the list.
            qelt::ChatSummary direct;
            direct.id = QStringLiteral("olya");
            direct.type = QStringLiteral("direct");
            direct.title = QStringLiteral("Ольга Петрова");
            // With no question to ask there is no picture, and that does not count as a failure.
            if (const std::optional<qelt::ChatConfirm> confirm = qelt::ChatSwipeRules::confirm(qelt::MoreItem::delete_, direct)) {
                qelt::ListConfirmDialog question(confirm->title, confirm->text, confirm->button, &main);
                // The dialog lives on the stack, so close() must not delete it. It has the main
                // window as its parent but leaves this scope first, so it is not deleted twice
                // either.
                question.setAttribute(Qt::WA_DeleteOnClose, false);
                const QString asked = folder.filePath(QStringLiteral("chatlist-delete-%1.png").arg(QLatin1String(name)));
                failures += !shoot(question, asked);
                std::printf("%s\n", qPrintable(asked));
                question.close();
            }
        }
        failures += shootSearch(folder, name);
    }

    // The main window with its chat list in each preset family, light and dark.
    const QList<qelt::ServerTheme> themes = presetThemes();
    for (const char* family : {"emerald", "sky", "lavender"}) {
        // An unknown family counts as one failure, and both of its pictures are left out.
        if (!shotTheme.setTheme(QString::fromLatin1(family), themes)) {
            ++failures;
            continue;
        }
        for (const auto& [name, dark] : looks) {
            // Comes after setTheme and picks the light or dark theme of the chosen family: "sky"
            // and dark give theme-sky-dark.png. The window is built only after that.
            shotTheme.setDark(dark);
            ShotChatList window;
            window.main.rail()->setMissedCalls(2);
            const QString file = folder.filePath(
                QStringLiteral("theme-%1-%2.png").arg(QLatin1String(family), QLatin1String(name)));
            failures += !shoot(window.main, file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    // Only 0 or 1 goes out, not the count itself: many systems keep just the low eight bits of an
    // exit status, so 256 failures would look like success.
    return failures == 0 ? 0 : 1;
}
