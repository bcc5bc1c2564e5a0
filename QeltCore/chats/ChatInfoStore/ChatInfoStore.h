#pragma once
// The model of one chat's info screen: the conversation's stored and live messages, what
// they shared, the messages whose media the user starred (kept in the local chat
// database), the chat's row in the chat list with its favourite mark and avatar changes
// (followed live), a group's member list with the user's own role, and for a one-to-one
// chat the person's card, presence and the groups shared with them. Main thread only.

#include "Account/PublicProfile.h"
#include "Account/User.h"
#include "Api/APIRequestSession.h"
#include "ChatInfo/ChatInfoValues.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatSearch/UserSearchResult.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ChatsApi/PeerPresence.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class ChatListStore;
class ChatStore;
class ChatsAPI;
struct ProfileAPI;

struct ChatInfoDependencies {
    using SearchUsers = std::function<QCoro::Task<std::vector<UserSearchResult>>(QString query)>;

    ChatStore* store = nullptr; // none: nothing stored, no favourites
    // Whether the sign-in the store was made under still holds; asked before and after
    // every wait. None holds always.
    std::function<bool()> sessionHolds;
    QTimeZone timeZone;
    // None: nothing is asked of the server, nothing remembered is shown.
    ChatsAPI* api = nullptr;
    // None: the chat is in no list, never a favourite.
    ChatListStore* chatList = nullptr;
    // None: no card is ever loaded.
    ProfileAPI* profile = nullptr;
    // The people search handed to the add-members sheet.
    SearchUsers searchUsers {};
    // The signed-in user, asked at every use; none: nobody.
    std::function<std::optional<User>()> me {};
    // None: the system clock.
    std::function<Date()> now {};
    // The request session the store is made in; none: chats are never created.
    std::optional<APIRequestSession> creationSession {};
    // Where an upload's or a leave's outcome is told, and who closes a chat once left: the
    // pane and the window, which outlive the store. None: nobody is told.
    std::function<void(const QString& text)> tell {};
    std::function<void(const QString& chatId)> left {};
    // Who opens a member's direct chat: the window. None: it is made but not opened.
    std::function<void(const ChatRoute& route)> openChat {};

    // Bound to the client's request session of this moment, the people search too.
    static ChatInfoDependencies forClient(ChatStore& store, ChatsAPI& api, ChatListStore& chatList, QTimeZone timeZone,
                                          ProfileAPI* profile = nullptr,
                                          std::function<std::optional<User>()> me = {});
};

class ChatInfoStore : public ChatInfoPort {
    Q_OBJECT

public:
    // The newest stored messages the index is built from.
    static constexpr int messageLimit = 1000;

    // `presence` is what the open chat knows of the peer; without it the session's
    // remembered presence shows. Nothing is asked of the server here.
    ChatInfoStore(ChatRoute route, ChatInfoDependencies deps, std::optional<PeerPresence> presence = std::nullopt,
                  QObject* parent = nullptr);
    ~ChatInfoStore() override;

    const ChatRoute& route() const override { return m_route; }
    // Oldest first.
    const std::vector<ChatMessage>& messages() const override { return m_messages; }
    // Always the index of messages().
    const ChatMediaIndex& index() const override { return m_index; }
    const QSet<QString>& starredIds() const override { return m_starredIds; }
    ChatMediaIndex starred() const override;
    const QTimeZone& timeZone() const override { return m_deps.timeZone; }

    // This chat's row of the chat list; absent when the chat is not there (or the list is
    // not loaded). Followed for the store's whole life.
    const std::optional<ChatSummary>& summary() const { return m_summary; }
    bool inChatList() const { return m_summary.has_value(); }
    bool muted() const override { return m_summary && m_summary->muted; }
    bool pinned() const override { return m_summary && m_summary->pinned(); }
    bool favorite() const override { return m_favorite; }
    // The system account's fixed picture; else the latest avatar change (which may remove
    // it); else the chat list row's; else the route's.
    std::optional<QString> avatarURL() const override;

    // A group's (or family hub's) member list with the user's role; at first what the
    // session remembers, absent when nothing is.
    const std::optional<ChatMembers>& members() const override { return m_members; }
    // A member request runs and no list was known when it started.
    bool membersLoading() const override { return m_membersLoading; }
    // The member list's length; else the chat list row's count; else 0.
    int membersCount() const override;
    bool membersUnavailable() const { return !m_members && !m_membersLoading; }

    // The screen's layout and entries, from the route, the row and the user's role.
    InfoMenu menu() const override;
    std::optional<User> me() const override;
    qsizetype mediaCount() const override { return m_index.total(); }

    // One-to-one chats: the peer's presence and its line ("в сети", "был вчера в 23:59").
    const std::optional<PeerPresence>& presence() const { return m_presence; }
    std::optional<QString> presenceText() const override;
    // The person's card; at first the one remembered for the session.
    const std::optional<PublicProfile>& card() const override { return m_card; }
    // A card request runs and no card was known when it started.
    bool cardLoading() const override { return m_cardLoading; }
    // The card's first name when it has one, else the route's title.
    QString avatarFirstName() const override;
    // The groups shared with the person: absent until settled (remembered, answered, or
    // failed); then the server's list with the user's own titles, else an estimate from
    // the local chats where the person wrote.
    std::optional<std::vector<CommonGroup>> common() const override;
    // An owner or admin of a plain group, the route brought up to date from the row.
    bool canChangeGroupAvatar() const override;

    // Presence, card, common groups and members from the server, all at once; returns
    // when all four are done. A failure keeps what is shown.
    QCoro::Task<void> load();
    // True while `session` is the one the store was made in, and the client still takes it.
    bool isCreationCurrent084(const APIRequestSession& session) const;

    static inline const QString avatarUpdatedText = QStringLiteral("Фото группы обновлено");
    static inline const QString noAccessText = QStringLiteral("Нет доступа к этому чату.");
    static inline const QString contactSentPrefix = QStringLiteral("Контакт отправлен: ");

    // A group's photo upload is running, with its progress (0 to 1) once reported.
    bool avatarUploading() const override { return m_avatarUploadId.has_value(); }
    const std::optional<double>& avatarProgress() const override { return m_avatarProgress; }
    bool exporting() const override { return m_exporting; }
    bool canLeave() const override;
    bool leaving() const override { return m_leaving; }

    // Uploads a new group photo (one at a time, owners and admins only); the text to
    // show, none when there is nothing to say (refused, or the sign-in or user changed
    // meanwhile: then nothing is installed). Runs to its end when the store is closed or
    // goes meanwhile: the photo is installed in the chat list all the same.
    QCoro::Task<std::optional<QString>> uploadGroupAvatar(QString path);
    void changeGroupAvatar(QString path) override;
    // Through the chat list's actions; none when done or nothing was to be done, else the
    // refusal or failure text.
    QCoro::Task<std::optional<QString>> setMuted(bool muted);
    QCoro::Task<std::optional<QString>> setPinned(bool pinned);
    // On this device only; favorite() follows.
    QCoro::Task<void> setFavorite(bool favorite);
    void switchMuted(bool muted) override;
    void switchPinned(bool pinned) override;
    void switchFavorite(bool favorite) override;
    // The one-to-one chat with a group's member, made under `expectedSession` (else the
    // store's); fails without a request, or without opening, once that sign-in is not
    // the current one. Runs to its end when the store is closed or goes meanwhile.
    QCoro::Task<ChatActionResult> openDirect(ChatMember member, std::optional<APIRequestSession> expectedSession);
    void openDirectChat(ChatMember member) override;
    // The chats the person's contact may be sent to, in the list's order.
    std::vector<ChatSummary> shareTargets() const override;
    // Sends the person's name, phone and login as a text message; the text to show.
    QCoro::Task<QString> shareContact(ChatSummary target);
    void sendContact(ChatSummary target) override;
    // Writes the chat as a text file into the folder (this user's own; earlier exports
    // there are removed), on a worker; the file, none when nothing was written or one
    // export already runs.
    QCoro::Task<std::optional<QString>> exportFile(QString directory);
    void prepareExport() override;
    void saveExport(QString source, QString destination) override;
    // How a leave ended: left, refused with a text to show, or overtaken by a sign-out or
    // another sign-in (nothing to say then).
    struct LeaveOutcome {
        enum Kind { left, failed, overtaken };
        Kind kind = overtaken;
        QString text;
        friend bool operator==(const LeaveOutcome&, const LeaveOutcome&) = default;
    };
    // Leaves a plain group under the store's sign-in; once left, the chat list reloads
    // under that sign-in. Runs to its end when the store is closed or goes meanwhile.
    QCoro::Task<LeaveOutcome> leaveGroup();
    void leave() override;
    std::shared_ptr<AddMembersPort> makeAddMembers() override;

    // The stored messages of the chat plus those of `extra` the database does not hold yet
    // (live ones), sorted by time; a later call supersedes an earlier one still reading.
    QCoro::Task<void> reloadMessages(std::vector<ChatMessage> extra);
    void showMessages(std::vector<ChatMessage> live) override;
    // The starred marks, read again (empty when the read fails).
    QCoro::Task<void> reloadStarred();
    void rereadStarred() override;
    // Flips the mark of one message in one database write, then reads the marks again.
    // True when the message is now starred; false when it no longer is, when the write
    // failed, or when the store is closed or its sign-in ended (nothing is written then).
    QCoro::Task<bool> toggleStar(QString messageId);
    void flipStar(QString messageId) override;
    // Asks the server for the member list again (groups and family hubs only). A failed
    // request keeps the list shown; an answer that arrives after the sign-in ended is
    // dropped. The loading flag is always cleared.
    QCoro::Task<void> loadMembers();
    void refetchMembers() override;
    void fetch() override;

    // Once closed, nothing running publishes or writes any more, but an upload or a
    // leave on its way.
    void close() override { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    bool live() const;
    bool hasMembers() const;
    void followChatList();
    void takeSummary();
    void takeFavorite();
    void takeAvatarUpdate();
    void setStarredIds(QSet<QString> ids);
    // Asks again for what `field` shows, `loading` set while nothing was shown; keeps
    // what is shown on a failure and drops an answer that outlived the sign-in.
    template<typename T, typename Fetch>
    QCoro::Task<void> refresh(std::optional<T> ChatInfoStore::*field, bool ChatInfoStore::*loading,
                              void (ChatInfoStore::*changed)(), Fetch fetch);
    QCoro::Task<void> loadPresence();
    QCoro::Task<void> loadCard();
    QCoro::Task<void> loadCommon();
    Date now() const;
    void setAvatarProgress(QUuid upload, double fraction);
    void finishUpload();
    void setExporting(bool exporting);
    void setLeaving(bool leaving);
    static QCoro::Task<void> tellLeft(QPointer<ChatInfoStore> store, QCoro::Task<LeaveOutcome> leaving,
                                      QString chatId, std::function<void(const QString&)> tell,
                                      std::function<void(const QString&)> left);

    ChatRoute m_route;
    ChatInfoDependencies m_deps;
    std::vector<ChatMessage> m_messages;
    ChatMediaIndex m_index;
    QSet<QString> m_starredIds;
    quint64 m_messagesRead = 0;
    quint64 m_starredRead = 0;
    std::optional<ChatMembers> m_members;
    bool m_membersLoading = false;
    QPointer<ChatListStore> m_chatList;
    std::optional<ChatSummary> m_summary;
    bool m_favorite = false;
    std::optional<ChatAvatarUpdate> m_avatarUpdate;
    std::optional<PeerPresence> m_presence;
    std::optional<PublicProfile> m_card;
    bool m_cardLoading = false;
    std::optional<std::vector<CommonGroup>> m_serverCommon;
    QSet<QString> m_hisChats;
    bool m_commonKnown = false;
    std::optional<QUuid> m_avatarUploadId;
    std::optional<double> m_avatarProgress;
    bool m_exporting = false;
    bool m_leaving = false;
    bool m_closed = false;
};

} // namespace qelt
