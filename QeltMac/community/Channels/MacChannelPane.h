#pragma once
// One open channel in the main window's detail area: the header (back, the channel's
// name and subscribers opening its settings, share, refresh), the store's error line,
// the posts oldest first with "Загрузить предыдущие" (or the weather channel's
// forecast), the comments of one post beside them, and the action at the bottom:
// subscribe or write a post. Follows links to a post or comment of the channel. The
// pane owns its channel's port; the composer's draft lives as long as the pane.

#include "Channels/ChannelPorts.h"
#include "Channels/ChannelPostsView.h"
#include "Feed/FeedReaction.h"
#include "FeedParts/FeedViewLinks.h"
#include "ViewKit/ElidedLabel.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

class QHBoxLayout;

namespace qelt {

class ChannelComposerSheet;
class ChatAvatar;
class ChatBackground;
class IconButton;
class MainState;
class PublicPictures;
class TextButton;
class Toast;
class MacWeatherView;

struct ChannelPaneContext {
    // The port of the channel the pane shows, which the pane owns.
    std::function<std::shared_ptr<ChannelRoom>(const QString& channelId)> open;
    MainState* state = nullptr;
    PublicPictures* pictures = nullptr;
    std::function<void(const QUrl&)> openURL;
    std::function<bool()> callInProgress;
    std::function<std::optional<QString>()> myId;
    // Optional: forwarding a post with its link into chats, and reporting it.
    std::function<void(const Post& post, const QUrl& link, std::function<bool()> maySend, QWidget* over)> forward;
    std::function<void(const Post& post, QWidget* over)> report;
    // Optional: the menu offers saving a post's photos and videos (the port saves them).
    bool savesMedia = false;
    // The composer's file dialog; empty list when cancelled.
    std::function<QStringList(QWidget* parent)> pickFiles;
    // What the comments column reaches outside itself.
    FeedViewLinks views;
    // The chat wallpaper the posts lie on (the container's); none: the posts paint their background.
    std::function<QWidget*()> wallpaper;
};

class MacChannelPane final : public QWidget {
    Q_OBJECT
public:
    // A thread's comments stand beside the posts at this width, and below it in their place.
    static constexpr int commentsWidth = 360;
    static constexpr int commentsAloneBelow = 760;
    // The keyboard menu's entry that plays a video of the post.
    static inline const QString watchVideoText = QStringLiteral("Смотреть видео");
    MacChannelPane(QString channelId, ChannelPaneContext context, QWidget* parent = nullptr);
    ~MacChannelPane() override;

    const std::shared_ptr<ChannelRoom>& room() const { return m_room; }
    // What the list shows: the channel's posts and a linked post it does not hold, oldest first.
    std::vector<Post> visiblePosts() const;
    ChannelPostsView* postsView() const { return m_posts; }
    ElidedLabel* titleLabel() const { return m_title; }
    // The channel's avatar in the header, made again when its name or picture changes.
    ChatAvatar* headerAvatar() const { return m_avatar; }
    // The wallpaper layer under the posts.
    ChatBackground* background() const { return m_background; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    TextButton* bottomAction() const { return m_action; }
    QLabel* errorLabel() const { return m_error; }
    Toast* toast() const { return m_toast; }
    MacWeatherView* weatherView() const { return m_weather; }
    // The side column of the open thread; null while none is open.
    QWidget* commentsColumn() const { return m_commentsColumn; }
    const std::shared_ptr<FeedThread>& comments() const { return m_comments; }
    const std::optional<Post>& linkedPost() const { return m_linkedPost; }
    // The context menu of a post, built for its post (entries in order).
    QMenu* postMenu(const QString& postId);
    // The menu key's menu: the reactions the card's button offers, then the post's menu.
    QMenu* keyboardMenu(const QString& postId);
    bool isPostShown(const QString& postId) const;

    // The composer's draft, kept while the pane lives.
    QString draftText;
    std::vector<ChannelMedia> draftMedia;
    bool uploading() const { return m_room->uploading(); }
    // Prepares and uploads picked files in order, appending to the draft.
    void uploadPicked(QStringList files);
    // Publishes the draft; once the port took it the draft empties and the list shows it.
    void publishDraft();
    void openComposer();
    // The composer's files, in the order picked; empty when cancelled.
    QStringList pickFiles(QWidget* parent);
    void openSettings();
    void showComments(const Post& post);
    void closeComments();
    void setToast(std::optional<QString> text);
    // Follows the link now (the pane does it when shown and when the destination changes).
    void followDestination();

Q_SIGNALS:
    void draftChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void follow();
    void followPosts();
    void react(const QString& postId, FeedReaction type);
    void showReactionMenu(const QString& postId, QPoint globalPos);
    void playVideo(const QUrl& url);
    std::optional<Post> postById(const QString& postId) const;
    void showLinkedPost(const Post& post);
    void changeEnded(ChannelChange change, bool done);
    // The comments beside the posts, or alone in the pane while it is narrow.
    void placeComments();

    QString m_channelId;
    ChannelPaneContext m_context;
    std::shared_ptr<ChannelRoom> m_room;
    ElidedLabel* m_title = nullptr;
    ChatAvatar* m_avatar = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    ChatBackground* m_background = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    IconButton* m_share = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_content = nullptr;
    ChannelPostsView* m_posts = nullptr;
    QWidget* m_forecastMissing = nullptr;
    MacWeatherView* m_weather = nullptr;
    TextButton* m_action = nullptr;
    QWidget* m_mainColumn = nullptr;
    QWidget* m_commentsColumn = nullptr;
    std::shared_ptr<FeedThread> m_comments;
    std::optional<Post> m_commentsPost;
    Toast* m_toast = nullptr;
    QPointer<ChannelComposerSheet> m_composer;
    std::optional<Post> m_linkedPost;
    bool m_initialScroll = false;
    bool m_hadPosts = false;
    // The comment a followed link asks for, shown with its post when it comes.
    std::optional<QString> m_linkedComment;
    QString m_destinationKey;
};

} // namespace qelt
