#pragma once
// The walk through the hits of one open search of a chat: which hit is shown, the
// steps to the older and newer ones (paging the hits when the walk reaches the last
// loaded one), the counter, and bringing each hit into the chat's window through the
// room. The server search itself is the store's.

#include "ChatSearch/MessageSearchPort.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatPaneRoom;

class ChatSearchModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString messageGoneText =
        QStringLiteral("Не удалось открыть это сообщение — возможно, его удалили");

    // Holds the room weakly; while it is gone, hits are not revealed.
    ChatSearchModel(ChatRoute route, ChatPaneRoom* room, std::unique_ptr<MessageSearchPort> store,
                    QObject* parent = nullptr);
    ~ChatSearchModel() override;

    MessageSearchPort& store() const { return *m_store; }
    const ChatRoute& route() const { return m_route; }
    // The index of the hit shown; higher is older. None until a query's first hits.
    const std::optional<int>& current() const { return m_current; }
    // The query of the listed hits, for the rows that mark matches.
    const QString& highlightQuery() const { return m_highlightQuery; }
    bool wantsOlder() const { return m_wantsOlder; }
    bool canGoOlder() const;
    bool canGoNewer() const { return m_current && *m_current > 0; }
    // "3 из 20", "1 из 50+" while more pages exist; none without a hit shown.
    std::optional<QString> counterText() const;

    void step(bool older);
    // Return in the field: the search at once while no hit is shown, else one hit older.
    void submit();
    void requestFocus() { Q_EMIT focusRequested(); }
    // A hit that cannot be brought into the window; nothing by default.
    void setOnFail(std::function<void(const QString&)> onFail) { m_onFail = std::move(onFail); }
    // The alert sound at either end of the hits.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // Brings a message into the room's window and highlights it, or reports it through
    // `onFail`; a room closed meanwhile ends it quietly. Each runs to its end.
    static QCoro::Task<void> reveal(QString messageId, std::optional<Date> at, QPointer<ChatPaneRoom> room,
                                    std::function<void(const QString&)> onFail);

Q_SIGNALS:
    // Any published value (the store's included) changed.
    void changed();
    void highlightQueryChanged(const QString& query);
    void focusRequested();

private:
    void handleResults();
    void revealAt(int index);

    ChatRoute m_route;
    QPointer<ChatPaneRoom> m_room;
    std::unique_ptr<MessageSearchPort> m_store;
    std::optional<int> m_current;
    QString m_highlightQuery;
    QString m_lastQuery;
    bool m_wantsOlder = false;
    std::function<void(const QString&)> m_onFail;
    std::function<void()> m_beep;
};

} // namespace qelt
