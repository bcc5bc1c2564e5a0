#pragma once
// The one store of the signed-in account's statuses: the feed's load state, the viewer
// of one author's statuses with the account's viewed set, and the story rings that
// every avatar of the application wears, kept current as statuses expire, are removed
// or the sign-in changes. Made per account and reset at its end. Main thread only.

#include "Api/CancelToken.h"
#include "Presentation/FetchState.h"
#include "Statuses/AvatarStoryState115.h"
#include "Statuses/StatusAuthorGroup075.h"
#include "Media/StatusMediaProcessing.h"
#include "Stories/StoryContract114.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusesAPI.h"
#include "Stories/StoryNavigation114.h"
#include "StatusesStore/StatusCommentsStore.h"
#include "Stories/StoryContactSource114.h"
#include "Support/SharedTask.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatsAPI;
class CurrentUserSource;
class ServerSettingsStore;
class SocketEventRouter;
class StatusPlaybackGate;
class StoriesAPI114;
class CallClock;

class StatusesStore final : public QObject {
    Q_OBJECT
public:
    using State = FetchState<std::vector<StatusItem>>;
    using Clock = std::function<Date()>;

    static constexpr int avatarItemsBound115 = 2000;
    static constexpr int avatarPageLimit115 = 30;
    static constexpr int authorCompleteBelow115 = 100;
    static constexpr int watchIntervalMs115 = 200;

    // The settings, user source, stories client, contact source and router outlive the
    // store; without settings statuses live 24 hours and photos show 5 seconds; without a
    // router it follows no notification. `now` is the wall clock (tests give their own).
    StatusesStore(StatusesAPI api, ServerSettingsStore* settings, CurrentUserSource& session,
                  StoriesAPI114* stories114 = nullptr, StoryContactSource114* contactSource114 = nullptr,
                  Clock now = {}, SocketEventRouter* events = nullptr, QObject* parent = nullptr);
    ~StatusesStore() override;

    const StatusesAPI& api() const { return m_api; }

    // MARK: State

    const State& state() const { return m_state; }
    // The loaded list; empty in every other state.
    std::vector<StatusItem> items() const;
    bool usesStories114() const { return m_stories114 != nullptr; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isPublicFeed114() const { return m_isPublicFeed114; }
    bool reachedEnd() const { return m_reachedEnd; }
    bool isPublishing() const { return m_isPublishing; }
    int page() const { return m_page; }
    void setPage(int page);
    bool isGrid() const { return m_isGrid; }
    void setGrid(bool grid);
    bool isTabVisible() const { return m_isTabVisible; }
    const QSet<QString>& likesInFlight() const { return m_likesInFlight; }
    bool openedOnce() const { return m_openedOnce; }
    quint64 generation() const { return m_generation; }

    // Stores the state, then reconciles the rings.
    void setState(State state);

    // MARK: Feed

    // The first showing of the tab loads the feed (the remembered first page at once on
    // the classic contract).
    void setTabVisible(bool visible);
    // `cancel` ends the first page's request (the sign-out's reset cancels the tab's first load).
    QCoro::Task<void> load(CancelToken cancel = CancelToken());
    // From the first page again; the failure's text, or none.
    QCoro::Task<std::optional<QString>> refresh();
    QCoro::Task<void> loadMore();
    // The public stories instead of the contacts' (stories contract only), reloaded.
    QCoro::Task<void> selectPublicFeed114(bool isPublic);
    APIRequestSession requestSession114() const;
    bool isCurrent114(const APIRequestSession& session) const;
    // Replaces the status with the same id wherever the store holds it.
    void patch(const StatusItem& item);
    // The user's new status first in the feed.
    void prepend(const StatusItem& item);
    // A "notification": "status_like" and "status_comment" refresh the counters of the
    // user's own statuses (and the open thread of a comment's status); others do nothing.
    void handleNotification(const std::optional<QString>& type, const std::optional<QString>& statusId);
    // Takes the statuses out of the rings, the viewer and the loaded feed.
    void removeLocal(const QSet<QString>& ids);
    void removeLocal(const QString& id) { removeLocal(QSet<QString>{id}); }
    void clampPage();

    // The device's phone book as the contacts-only audience source: a Linux desktop has
    // none, so without the stories client or a contact source these fail with
    // unsupportedProvider.
    QCoro::Task<StoryContactSource114::Selection> prepareStoryContactSource114();
    QCoro::Task<void> selectStoryContactSource114(StoryContactSource114::Selection selection);
    bool isCurrentStorySource114(const StoryContactSource114::Selection& selection) const;
    QCoro::Task<void> reconcileStoryContactPermission114(StoryContactSource114::Selection selection);

    // MARK: Publishing

    // The caption the user gave, or none when they dismissed the question.
    using CaptionQuestion = std::function<QCoro::Task<std::optional<QString>>()>;
    // Who sees a new story, or none when dismissed.
    using AudienceQuestion = std::function<QCoro::Task<std::optional<StoryContract114::Audience>>()>;
    // A line to show while the publish runs.
    using PublishNotice = std::function<void(const QString&)>;
    // The largest file the stories contract stages.
    static constexpr qint64 storyFileBytes = StoryContract114::maxUploadBytes;

    // The application's media processing; none leaves durations unknown and nothing compressed.
    void setMedia(std::shared_ptr<StatusMediaProcessing> media) { m_media = std::move(media); }
    // The account's chats a status is shared into, and their sender; both outlive the store.
    using ChatListSource = std::function<std::optional<std::vector<ChatSummary>>()>;
    void setSharing(ChatsAPI* chats, ChatListSource chatList)
    {
        m_chatsAPI = chats;
        m_chatList = std::move(chatList);
    }
    const std::shared_ptr<StatusMediaProcessing>& media() const { return m_media; }
    // A staged video: its length checked, the caption (and a story's audience) asked,
    // compressed when too large, previewed, uploaded and created, then first in the feed.
    // Each question is asked at most once; the classic contract never asks the audience.
    QCoro::Task<StatusPublishResult> publishVideo(QString path, CaptionQuestion caption, PublishNotice notice,
                                                  AudienceQuestion audience);
    QCoro::Task<StatusPublishResult> publishPhoto(QString path, CaptionQuestion caption, AudienceQuestion audience);

    // MARK: One status

    // Not optimistic: the server's answer is applied; a second tap while one waits does
    // nothing. None, or the text to show.
    QCoro::Task<std::optional<QString>> toggleLike(StatusItem item);
    // Stories only; the story leaves the store once reported.
    QCoro::Task<std::optional<QString>> report114(StatusItem item, ReportReason reason, std::optional<QString> comment,
                                                  APIRequestSession expectedSession);
    bool canDelete(const StatusItem& item) const;
    QCoro::Task<std::optional<QString>> deleteStatus(StatusItem item);
    // The chats of the list but the system ones, in the list's order.
    std::vector<ChatSummary> shareTargets() const;
    // Sends the status into the chat as a message; the text to show. A failed send keeps
    // its client id, so that sending it again there is the same message to the server.
    QCoro::Task<QString> share(StatusItem item, ChatSummary chat);
    // The send both share() and the recipients picker's batch make, under `expected` when
    // given; throws the failure. A story, or nobody signed in, is refused unsent, and a
    // sign-out or another sign-in during the send is a cancellation that leaves the store be.
    QCoro::Task<void> shareInto(StatusItem item, QString chatId, std::optional<APIRequestSession> expected = std::nullopt);

    // MARK: Author viewer

    const std::optional<std::vector<StatusItem>>& viewerItems075() const { return m_viewerItems075; }
    bool openingAuthor075() const { return m_openingAuthor075; }
    quint64 viewedRevision075() const { return m_viewedRevision075; }
    const std::vector<StatusAuthorGroup075>& viewerAuthors114() const { return m_viewerAuthors114; }
    std::vector<StatusItem> playbackItems075() const;
    std::vector<StatusAuthorGroup075> authorGroups075();
    // The viewed statuses of the signed-in account; a changed sign-in empties them (in
    // memory and on disk) on the first use.
    QSet<QString> viewedIDs075();
    std::optional<User> currentUser075() const;
    QString expiryText075() const;
    QCoro::Task<void> openAuthor075(StatusAuthorGroup075 group, APIRequestSession expectedSession);
    QCoro::Task<void> openAuthor075(StatusAuthorGroup075 group);
    QCoro::Task<void> loadViewerAuthor075(StatusAuthorGroup075 group, bool startAtUnviewed);
    void closeViewer075();

    // MARK: Pages of the viewer

    // Near the end of the feed the next page is fetched.
    void pageChanged(int index);
    void openFeed(int index);
    void toggleView();
    // The index to show after the one that finished; the viewer closes after its last.
    std::optional<int> nextPage(int finishedIndex);
    // Through the author viewer on a gesture or a story's end (stories contract).
    QCoro::Task<void> advanceStory114(QString storyID, StoryNavigation114::Input input);
    std::optional<StatusRules::ProgressBars> progressBars() const;
    int photoSeconds() const;
    QString photoHint() const;
    std::optional<QString> lifeLabel(const StatusItem& item, Date now) const;

    // A gate for one status on screen; its callbacks count the view for this sign-in only.
    std::unique_ptr<StatusPlaybackGate> makePlaybackGate(const StatusItem& item,
                                                         std::shared_ptr<CallClock> clock = nullptr);
    // Tells the server, for the signed-in account only.
    void markViewed(const QString& id);
    // The locally viewed callback of the gates: adds the id to the viewed set and saves it.
    void markLocallyViewed075(const QString& id);

    // The thread of one status, told back its comment count; the store keeps it weakly
    // to refresh it when a "status_comment" notification names its status.
    std::unique_ptr<StatusCommentsStore> commentsStore(const StatusItem& item);
    StatusCommentsStore* openComments() const { return m_openComments.data(); }
    // A comment notification for the status: its open thread fetches again.
    void statusCommentNotified(const QString& statusId);
    // Sets one status's comment count wherever the store holds it.
    void setCommentCount(const QString& statusId, qint64 count);

    // MARK: Avatar rings

    const QHash<QString, AvatarStoryState115>& avatarStories115() const { return m_avatarStories115; }
    AvatarStoryState115 avatarStory115(const std::optional<QString>& userID, Date now) const;
    AvatarStoryState115 avatarStory115(const std::optional<QString>& userID) const { return avatarStory115(userID, m_now()); }
    void reconcileAvatarStories115(Date now);
    void reconcileAvatarStories115() { reconcileAvatarStories115(m_now()); }
    void setAvatarVisibility115(std::function<bool(const StatusItem&)> hidden);
    void recordAvatarAuthor115(const std::vector<StatusItem>& items, const QString& authorID,
                               const APIRequestSession& expectedSession, bool complete);
    void invalidateAvatarAuthor115(const QString& authorID, const APIRequestSession& expectedSession);
    void recordAvatarFeed115(const std::vector<StatusItem>& items, const APIRequestSession& expectedSession,
                             std::optional<quint64> expectedMutation, bool replace);
    QCoro::Task<std::vector<StatusItem>> avatarAuthorItems115(QString authorID, APIRequestSession expectedSession);
    void invalidateAvatarStory115(const QString& statusID, const APIRequestSession& expectedSession);
    void confirmAvatarMedia115(const StatusItem& item, const APIRequestSession& expectedSession);
    void resetAvatarStories115();
    quint64 avatarMutation115() const { return m_avatarMutation115; }
    // The pending expiry timer's interval in milliseconds; none without one.
    std::optional<int> avatarExpiryInterval115() const;

    // Reads every story the account can see (the classic feed without the stories
    // client) into fresh ring records; joins a refresh already running.
    QCoro::Task<void> refreshAvatarStories115();
    bool isRefreshingAvatars115() const { return m_avatarRefresh115.has_value(); }
    // The sign-in watch runs every 0.2 s while active and the records have a sign-in.
    void setAvatarSessionWatch115(bool active);
    bool isAvatarWatchRunning115() const { return m_avatarWatch115.isActive(); }

    // The sign-out: rings first, then the empty viewed set, then the rest.
    void reset();

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void avatarStories115Changed();

private:
    struct Refresh;

    bool matchesSignIn(const APIRequestSession& session) const;
    bool recordsSessionValid() const;
    void adoptAvatarSession115(const APIRequestSession& session);
    void startAvatarSessionWatch115();
    void watchTick115();
    void setAvatarStories(QHash<QString, AvatarStoryState115> map, bool always);
    qint64 ttlHours() const;
    QCoro::Task<void> refreshBody115(APIRequestSession session, QUuid identity, quint64 mutation, CancelToken cancel);
    QCoro::Task<std::vector<StatusItem>> fetchAuthor(QString authorID, APIRequestSession session);
    void setViewerList(std::vector<StatusItem> items);
    void applyLike(const QString& id, bool liked, qint64 likes);
    void showSavedFeed();
    QCoro::Task<std::vector<StatusItem>> fetchFirstPage(quint64 generation, CancelToken cancel = CancelToken());
    QCoro::Task<std::vector<StatusItem>> fetchStoriesPage(std::optional<StoryRead114::Cursor> cursor, quint64 generation,
                                                          CancelToken cancel = CancelToken());
    void applyFirstPageFailure(const std::exception_ptr& failure);
    void scheduleLiveRefresh();
    QCoro::Task<void> refreshLive();
    void updateItem(const QString& id, const std::function<void(StatusItem&)>& change);
    static QString failureText(const std::exception_ptr& failure);
    QCoro::Task<StatusPublishResult> publishClassicVideo(QString path, CaptionQuestion caption, PublishNotice notice);
    QCoro::Task<StatusPublishResult> publishClassicPhoto(QString path, CaptionQuestion caption);
    QCoro::Task<StatusPublishResult> publishStory114(QString path, StoryContract114::Kind kind, CaptionQuestion caption,
                                                     AudienceQuestion audience, PublishNotice notice);
    bool isPublishCurrent114(quint64 generation, const APIRequestSession& session) const;
    void showPublished(const StatusItem& item);

    StatusesAPI m_api;
    ServerSettingsStore* m_settings;
    CurrentUserSource& m_session;
    StoriesAPI114* m_stories114;
    StoryContactSource114* m_contactSource114;
    Clock m_now;

    State m_state = State::idle();
    bool m_isLoadingMore = false;
    bool m_isPublicFeed114 = false;
    bool m_reachedEnd = false;
    bool m_isPublishing = false;
    std::shared_ptr<StatusMediaProcessing> m_media;
    ChatsAPI* m_chatsAPI = nullptr;
    ChatListSource m_chatList;
    // The client id of each share not yet sent, by chat id, "|" and status id.
    QHash<QString, QString> m_shareIds;
    int m_page = 0;
    bool m_isGrid = false;
    bool m_isTabVisible = false;
    QSet<QString> m_likesInFlight;
    bool m_openedOnce = false;
    quint64 m_generation = 0;
    QPointer<StatusCommentsStore> m_openComments;
    std::optional<StoryRead114::Cursor> m_storiesCursor114;
    std::optional<APIRequestSession> m_storiesSession114;
    QSet<QString> m_storiesCursors114;
    bool m_liveRunning = false;
    bool m_liveAgain = false;
    CancelToken m_loadCancel;

    std::optional<std::vector<StatusItem>> m_viewerItems075;
    bool m_openingAuthor075 = false;
    quint64 m_viewedRevision075 = 0;
    quint64 m_viewerRevision075 = 0;
    std::vector<StatusAuthorGroup075> m_viewerAuthors114;
    std::optional<JSONDiskCache::Scope> m_viewerScope114;
    std::optional<APIRequestSession> m_viewerSession114;
    // The session openAuthor075 was handed, for the opening it runs.
    std::optional<APIRequestSession> m_viewerSessionBinding;
    std::optional<JSONDiskCache::Scope> m_viewedScope075;
    std::optional<QSet<QString>> m_viewedMemory075;
    quint64 m_viewAccountGeneration075 = 0;

    QHash<QString, AvatarStoryState115> m_avatarStories115;
    QHash<QString, StatusItem> m_avatarItems115;
    QHash<QString, std::vector<const StatusItem*>> m_avatarAuthors115;
    QSet<QString> m_avatarCompleteAuthors115;
    QSet<QString> m_avatarDeniedStoryIDs115;
    bool m_avatarWatchActive115 = true;
    QTimer m_avatarWatch115;
    std::optional<APIRequestSession> m_avatarSession115;
    QTimer m_avatarExpiry115;
    std::optional<SharedTask> m_avatarRefresh115;
    std::optional<QUuid> m_avatarRefreshID115;
    CancelToken m_avatarRefreshCancel115;
    quint64 m_avatarMutation115 = 0;
    std::function<bool(const StatusItem&)> m_avatarHidden115;
    // The seen set the rings were last reconciled with, for the avatars' paint.
    QSet<QString> m_avatarSeen115;
};

} // namespace qelt
