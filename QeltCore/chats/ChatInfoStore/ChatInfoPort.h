#pragma once
// What the chat-info column's views see of one chat's info: its state, read by getters
// and announced by a signal each; an operation returns at once and its outcome arrives as
// state and a signal. `ChatInfoStore` serves it.

#include "Account/PublicProfile.h"
#include "ChatInfo/ChatInfoValues.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

class ChatInfoPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const ChatRoute& route() const = 0;
    virtual const QTimeZone& timeZone() const = 0;
    // The conversation's messages, oldest first, and what they shared.
    virtual const std::vector<ChatMessage>& messages() const = 0;
    virtual const ChatMediaIndex& index() const = 0;
    virtual const QSet<QString>& starredIds() const = 0;
    // This chat's row of the chat list says it is muted or pinned; the favourite mark is
    // this device's own.
    virtual bool muted() const = 0;
    virtual bool pinned() const = 0;
    virtual bool favorite() const = 0;
    // The screen's layout and entries, from the route, the row and the user's role.
    virtual InfoMenu menu() const = 0;
    virtual qsizetype mediaCount() const = 0;
    // The media of the messages the user starred.
    virtual ChatMediaIndex starred() const = 0;
    // The person's card; at first the one remembered for the session.
    virtual const std::optional<PublicProfile>& card() const = 0;
    // A card request runs and no card was known when it started.
    virtual bool cardLoading() const = 0;
    // The groups shared with the person; absent until settled.
    virtual std::optional<std::vector<CommonGroup>> common() const = 0;

    // Flips the star of one message; `starFlipped` tells when its write and the marks'
    // reread are done, whatever came of them.
    virtual void flipStar(QString messageId) = 0;
    // Through the chat list's actions; a refusal or failure is told by `switchFailed`,
    // and the row's state says what holds.
    virtual void switchMuted(bool muted) = 0;
    virtual void switchPinned(bool pinned) = 0;
    // On this device only; favorite() follows.
    virtual void switchFavorite(bool favorite) = 0;
    // The chats the person's contact may be sent to, in the list's order.
    virtual std::vector<ChatSummary> shareTargets() const = 0;
    // Sends the person's contact; `contactShared` tells the text to show.
    virtual void sendContact(ChatSummary target) = 0;

Q_SIGNALS:
    void messagesChanged();
    void indexChanged();
    void starredIdsChanged();
    void membersChanged();
    void summaryChanged();
    void favoriteChanged();
    void avatarChanged();
    void presenceChanged();
    void cardChanged();
    void commonChanged();
    void avatarUploadChanged();
    void exportingChanged();
    // True when the message is now starred.
    void starFlipped(const QString& messageId, bool starred);
    // The text to show for a switch that did not go through.
    void switchFailed(const QString& text);
    void contactShared(const QString& text);
};

} // namespace qelt
