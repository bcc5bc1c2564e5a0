/*
 * Holds the state of one pane's side panels and announces changes by signals, after which views
 * read the new value. The search is built on request, reused while open and dropped on closing.
 * Failed searches and reveals both end in the toast value.
 */
#include "ChatPane/ChatPanels.h"

#include "ChatPane/ChatSearchModel.h"
#include "ChatRoom/ChatPaneRoom.h"

#include <QtCore/QPointer>

namespace qelt {

ChatPanels::~ChatPanels() = default;

void ChatPanels::setInfoOpen(bool open)
{
    if (m_infoOpen == open)
        return;
    m_infoOpen = open;
    Q_EMIT infoOpenChanged(open);
}

// Signals even when the value is unchanged, unlike the info flag and the toast.
void ChatPanels::setMessageInfo(std::optional<ChatMessage> message)
{
    m_messageInfo = std::move(message);
    Q_EMIT messageInfoChanged();
}

void ChatPanels::setUserCard(std::optional<UserCardRequest> request)
{
    m_userCard = std::move(request);
    Q_EMIT userCardChanged();
}

void ChatPanels::setToast(std::optional<QString> text)
{
    // The same text set twice is announced once; to show it again, the toast has to be emptied in
    // between.
    if (m_toast == text)
        return;
    m_toast = std::move(text);
    Q_EMIT toastChanged();
}

void ChatPanels::searchModel(const ChatRoute& route, ChatPaneRoom* room)
{
    if (!m_search) {
        if (!m_searchMaker)
            return;
        std::unique_ptr<MessageSearchPort> store = m_searchMaker(route);
        // Nothing has been stored or signalled yet, so the next request simply asks the maker
        // again.
        if (!store)
            return;
        m_search = std::make_unique<ChatSearchModel>(route, room, std::move(store));
        QPointer<ChatPanels> self(this);
        m_search->setOnFail([self](const QString& text) {
            if (self)
                self->setToast(text);
        });
        connect(m_search.get(), &ChatSearchModel::highlightQueryChanged, this, &ChatPanels::searchQueryChanged);
        Q_EMIT searchChanged();
    }
    // Reached for a new and an already open search alike.
    m_search->requestFocus();
}

void ChatPanels::closeSearch()
{
    if (!m_search)
        return;
    // Read before the release, which leaves the pointer null: listeners to the signals below
    // already find no search. The empty query then clears the marks, and is sent only if there
    // were some.
    const bool marked = !m_search->highlightQuery().isEmpty();
    // Deleted later: the close may come from inside the bar's own handlers.
    m_search.release()->deleteLater();
    Q_EMIT searchChanged();
    if (marked)
        Q_EMIT searchQueryChanged(QString());
}

QString ChatPanels::searchQuery() const
{
    return m_search ? m_search->highlightQuery() : QString();
}

bool ChatPanels::roomHasMessage(const ChatPaneRoom& room, const QString& id)
{
    for (const ChatMessage& message : room.messages())
        if (message.id == id)
            return true;
    return false;
}

void ChatPanels::revealRequested(const ChatRoute& request, ChatPaneRoom* room)
{
    if (!request.highlightMessageId || !room)
        return;
    // The callback may run after the panels are gone; the weak pointer then drops the text.
    QPointer<ChatPanels> self(this);
    ChatSearchModel::reveal(*request.highlightMessageId, request.highlightAt, room, [self](const QString& text) {
        if (self)
            self->setToast(text);
    });
}

} // namespace qelt
