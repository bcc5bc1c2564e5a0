#pragma once
// The search views over a client whose answers the test gives: each request waits while
// the path is held, so a test can close a sheet (or sign out) between a request and
// its answer. Signed in as u1; the debounces are cut to nothing.

#include "ChatSearch/SearchClientFixture.h"

#include "ChatSearch/AddMembersList.h"

#include "Api/HTTPExchangePort.h"
#include "ChatSearch/ChatSearchContext.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ChatSearch/GlobalSearch093.h"
#include "ChatSearch/NewChatStore.h"
#include "ChatSearch/SearchHitList.h"
#include "MainState/MainState.h"
#include "Support/Error.h"

#include <QtCore/QObject>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QPushButton>
#include <QtCore/QSet>
#include <QCoro/QCoroSignal>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelt::test {

class HeldExchange final : public QObject, public HTTPExchangePort {
    Q_OBJECT
public:
    using Answer = std::function<APIResponse(const APIRequest& request)>;

    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken cancel) const override
    {
        return answerLater(const_cast<HeldExchange*>(this), std::move(request), std::move(cancel));
    }
    void hold(const QString& path) { held.insert(path); }
    void release(const QString& path)
    {
        held.remove(path);
        Q_EMIT released();
    }
    int count(const QString& path) const
    {
        int n = 0;
        for (const APIRequest& r : seen)
            n += r.path == path;
        return n;
    }

    Answer answer;
    QSet<QString> held;
    std::vector<APIRequest> seen;

Q_SIGNALS:
    void released();

private:
    static QCoro::Task<APIResponse> answerLater(HeldExchange* self, APIRequest request, CancelToken cancel)
    {
        self->seen.push_back(request);
        while (self->held.contains(request.path))
            co_await qCoro(self, &HeldExchange::released);
        if (cancel.isCancelled())
            throw CancellationError();
        co_return self->answer ? self->answer(request) : APIResponse(404, QByteArray("{}"));
    }
};

// The context the search views are given, over the client once it is made and
// signed in as u1; the discovery debounce is cut to nothing.
class SearchViewFixture : public SearchClientFixture {
protected:
    ~SearchViewFixture() override { discovery.reset(); }

    void makeDiscovery()
    {
        discovery = std::make_unique<DiscoverySearch>(*client);
        discovery->debounce().setInterval(0);
    }

    ChatSearchContext context()
    {
        ChatSearchContext c;
        c.messageSearch = [this] { return std::make_unique<GlobalSearchStore093>(*client); };
        c.newChat = [this](bool isGroup) { return std::make_unique<NewChatStore>(isGroup, *client, *chats); };
        c.cache = cache.get();
        c.state = &state;
        c.discovery = discovery.get();
        c.chatList = [this] { return chatList; };
        c.refreshChatList = [this] { ++refreshes; };
        c.myId = [] { return std::optional<QString>(QStringLiteral("u1")); };
        // Stands for the application's card: names the person and closes through `close`.
        c.personCard = [this](const QString& userId, std::function<void()> close, QWidget* parent) -> QWidget* {
            cardsShown << userId;
            auto* card = new QPushButton(QStringLiteral("Закрыть"), parent);
            card->setObjectName(QStringLiteral("closeCard"));
            card->setAutoDefault(false);
            card->setFlat(true);
            QObject::connect(card, &QPushButton::clicked, card, std::move(close));
            return card;
        };
        return c;
    }

    std::unique_ptr<DiscoverySearch> discovery;
    MainState state;
    std::optional<std::vector<ChatSummary>> chatList = std::vector<ChatSummary>{};
    int refreshes = 0;
    QStringList cardsShown;
};

class ViewFixture : public SearchViewFixture {
protected:
    ViewFixture()
    {
        exchange = std::shared_ptr<HeldExchange>(new HeldExchange, [](HeldExchange* e) { e->deleteLater(); });
        makeClient(exchange);
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        makeDiscovery();
    }

    std::shared_ptr<HeldExchange> exchange;
};

// Types the text into the focused-or-given widget one character at a time; QTest's own
// key clicks know only ASCII.
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The ids of the message hits the window lists, in order.
inline QStringList hitIds(const SearchHitList& list)
{
    QStringList ids;
    for (const MessageSearchHit& hit : list.model().hits())
        ids << hit.id;
    return ids;
}

// Clicks the listed hit of the id, where it is painted.
inline void clickHit(SearchHitList& list, const QString& id)
{
    const int row = int(hitIds(list).indexOf(id));
    ASSERT_GE(row, 0);
    const QRect box = list.visualRect(list.model().index(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// The painted row of a person in a list of people to pick; invalid when not listed.
inline QModelIndex personRow(const AddMembersList& list, const QString& id)
{
    const int at = list.people()->rowOf(id);
    return at < 0 ? QModelIndex() : list.people()->index(at);
}

// Clicks the person's row, where it is painted.
inline void clickPerson(AddMembersList& list, const QString& id)
{
    const QModelIndex index = personRow(list, id);
    ASSERT_TRUE(index.isValid()) << id.toStdString();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualRect(index).center());
}

inline ChatSummary chatNamed(const QString& id, const QString& title, std::optional<QString> peer = std::nullopt)
{
    ChatSummary chat;
    chat.id = id;
    chat.type = peer ? QStringLiteral("direct") : QStringLiteral("group");
    chat.title = title;
    chat.peerId = std::move(peer);
    return chat;
}

} // namespace qelt::test
