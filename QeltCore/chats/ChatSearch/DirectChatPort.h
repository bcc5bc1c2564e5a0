#pragma once
// The direct chat with a person, opened from a section beyond the chats (an
// administrator's page, a card of the tree): found or made on the server, then shown in
// the chat pane. open() returns at once; found comes just before the chat is shown, or
// failed with the words the page shows. The port is its page's: work still on its way
// when the port goes shows nothing.

#include "Api/TaskOwner.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

class DirectChatPort final : public QObject {
    Q_OBJECT
public:
    struct Links {
        // Finds, or makes, the direct chat under the title; throws as the chats API does.
        std::function<QCoro::Task<ChatRoute>(QString userId, QString title)> find;
        // Shows the chat in the chat pane.
        std::function<void(const ChatRoute& route)> show;
    };

    explicit DirectChatPort(Links links, QObject* parent = nullptr);
    ~DirectChatPort() override;

    // Whether a chat can be opened from here at all; open() does nothing otherwise.
    bool available() const { return bool(m_links.find); }
    void open(QString userId, QString title);

Q_SIGNALS:
    // The chat is there and is shown next: a page in a pane closes it first, so that the chat
    // is what the user sees.
    void found();
    void failed(const QString& text);

private:
    Links m_links;
    TaskOwner m_tasks;
};

} // namespace qelt
