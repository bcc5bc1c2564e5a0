#pragma once
// What the chat-info column's views see of one chat's info: its state, read by getters
// and announced by a signal each; an operation returns at once and its outcome arrives as
// state and a signal. `ChatInfoStore` serves it; the chat pane's wiring makes one per
// opening of the column.

#include "Account/PublicProfile.h"
#include "Account/User.h"
#include "ChatInfo/ChatInfoValues.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class AddMembersPort;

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
    InfoKind kind() const { return InfoMenu::kindOf(route()); }
    // The signed-in user, asked at every use.
    virtual std::optional<User> me() const = 0;
    // The picture the header shows, and the first name its initials come from.
    virtual std::optional<QString> avatarURL() const = 0;
    virtual QString avatarFirstName() const = 0;
    // One-to-one chats: the line of the peer's presence.
    virtual std::optional<QString> presenceText() const = 0;
    // A group's member list with the user's role; a request for it runs while none was known.
    virtual const std::optional<ChatMembers>& members() const = 0;
    virtual bool membersLoading() const = 0;
    virtual int membersCount() const = 0;
    // The user may change a plain group's photo; one upload runs at a time, with its progress.
    virtual bool canChangeGroupAvatar() const = 0;
    virtual bool avatarUploading() const = 0;
    virtual const std::optional<double>& avatarProgress() const = 0;
    virtual bool exporting() const = 0;
    // A plain writable group may be left, as its route says; a leave runs.
    virtual bool canLeave() const = 0;
    virtual bool leaving() const = 0;

    // Presence, card, common groups and members from the server, all at once.
    virtual void fetch() = 0;
    // The stored messages again, with the live ones the database does not hold yet.
    virtual void showMessages(std::vector<ChatMessage> live) = 0;
    virtual void rereadStarred() = 0;
    virtual void refetchMembers() = 0;
    // Uploads a new group photo. It runs to its end when the column closes meanwhile; its
    // text goes to the pane, which outlives the column.
    virtual void changeGroupAvatar(QString path) = 0;
    // Leaves a plain group; leaving() holds meanwhile. It runs to its end when the column
    // closes meanwhile: the chat closes once left, a refusal is told on the pane.
    virtual void leave() = 0;
    // The one-to-one chat with a member. It runs to its end when the column closes
    // meanwhile: the window opens the chat, a failure is told on the pane.
    virtual void openDirectChat(ChatMember member) = 0;
    // Writes the chat as a text file of the app's own; `exportPrepared` tells the file,
    // empty when nothing was written. Nothing is told of an export turned away because one
    // already runs.
    virtual void prepareExport() = 0;
    // Copies the prepared file to where the user chose, on a worker; `exportSaved` follows.
    virtual void saveExport(QString source, QString destination) = 0;
    // The add-members sheet's model: current members and the user are never offered. Shared,
    // so that whoever holds it last ends it without knowing the model's type.
    virtual std::shared_ptr<AddMembersPort> makeAddMembers() = 0;
    // Once closed, nothing running publishes or writes any more, but an upload or a leave
    // on its way.
    virtual void close() = 0;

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
    void leavingChanged();
    void exportPrepared(const QString& file);
    void exportSaved(bool saved);
};

} // namespace qelt
