/*
 * Builds a channel's screen: a header, an error line, the posts over a wallpaper or a forecast in
 * their place, one action button, and a column for a thread's comments. The state lives in the
 * room: its stateChanged runs follow(), which redraws the header, picks the page and passes the
 * posts to the list through followPosts(). Presses travel the other way, mostly as a post's id
 * that is looked up again among the visible posts before the room is asked to act. Showing the
 * pane hands the room the current destination, and hiding it turns the room invisible and drops
 * its secret. The draft is held here and not in the composer, and is emptied only when a publish
 * succeeds.
 */
#include "Channels/MacChannelPane.h"

#include "Channels/ChannelChatTimeline.h"
#include "Channels/ChannelComposerSheet.h"
#include "Channels/ChannelLinks.h"
#include "Channels/ChannelRules.h"
#include "Channels/MacChannelSettings.h"
#include "Channels/MacChannelVideo.h"
#include "Channels/MacWeatherView.h"
#include "ChatPane/ChatHeader.h"
#include "Feed/FeedForwardItem.h"
#include "Feed/PostChannel.h"
#include "FeedParts/FeedCommentsColumn.h"
#include "FeedParts/MacPublicImage.h"
#include "MainState/MainState.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/PlainPushButton.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStackedWidget>

namespace qelt {

namespace {

// The header's symbols carry no font of their own: body text's size, growing with the text scale.
IconButton* headerButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
{
    auto* button = new IconButton(symbol, help, KitFonts::baseSize(KitTextStyle::body), std::nullopt,
                                  std::move(action), parent);
    button->setFollowsTextScale(true);
    return button;
}

// The number is written without digit grouping: 12000 gives "Канал · 12000 подписчиков", and a
// channel not loaded yet shows 0.
QString subscribersText(qint64 count)
{
    // One noun for every count, as the settings sheet says it.
    return QStringLiteral("Канал · ") + QString::number(count) + QStringLiteral(" подписчиков");
}

// The page belongs to the parent. It is also the context of the retry connection, so the callback
// goes away with it. The stretches at both ends keep the text and the button in the middle of the
// height.
QWidget* forecastMissingPage(QWidget* parent, std::function<void()> retry)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    QLabel* text = kitLabel(QStringLiteral("Прогноз временно недоступен"), KitTextStyle::body, std::nullopt,
                            ViewTheme::current().colors().text, page);
    setTextColor(text, &KitColors::text);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* again = new QPushButton(QStringLiteral("Повторить"), page);
    QObject::connect(again, &QPushButton::clicked, page, std::move(retry));
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

// The room is opened from the members, since the parameters have been moved from by then. Members
// are initialised in the order the class declares them, so m_channelId and m_context have to be
// declared before m_room.
MacChannelPane::MacChannelPane(QString channelId, ChannelPaneContext context, QWidget* parent)
    : QWidget(parent), m_channelId(std::move(channelId)), m_context(std::move(context)),
      m_room(m_context.open(m_channelId))
{
    setObjectName(QStringLiteral("channelPane"));
    setAutoFillBackground(true);
    const KitColors& colors = ViewTheme::current().colors();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The channel's own column; a thread's comments stand beside it, or in its place when
    // the pane is narrow.
    m_mainColumn = new QWidget(this);
    m_mainColumn->setObjectName(QStringLiteral("channelMain"));
    auto* main = new QVBoxLayout(m_mainColumn);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    row->addWidget(m_mainColumn, 1);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("channelHeader"));
    header->setAutoFillBackground(true);
    // The theme's surface in force, a theme switched while the channel is open too.
    const auto paintHeader = [header] {
        QPalette palette = header->palette();
        palette.setColor(QPalette::Window, withOpacity(ViewTheme::current().colors().surface, 0.85));
        header->setPalette(palette);
    };
    paintHeader();
    // With the header as the context, the connection ends when the header does, so the plain
    // pointer inside the lambda is not used after that.
    connect(&ViewTheme::current(), &ViewTheme::changed, header, paintHeader);
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(14, 14, 14, 14);
    head->setSpacing(12);
    MainState* state = m_context.state;
    // The pane does not close itself: it only clears the open channel in the main state, which may
    // be null.
    head->addWidget(headerButton(QStringLiteral("chevron.left"), QStringLiteral("К списку"),
                                   [state] {
                                       if (state)
                                           state->setOpenChannelID(std::nullopt);
                                   },
                                   header));
    auto* titleButton = new PlainPushButton(header);
    titleButton->setObjectName(QStringLiteral("channelTitle"));
    titleButton->setCursor(Qt::PointingHandCursor);
    titleButton->setAccessibleName(QStringLiteral("О канале"));
    // The avatar, then the name over the count.
    m_titleRow = new QHBoxLayout(titleButton);
    m_titleRow->setContentsMargins(4, 0, 4, 0);
    m_titleRow->setSpacing(10);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    // Only the text column is added here. follow() makes the avatar and inserts it at index 0, in
    // front of this column, which is why the row is kept as a member.
    m_titleRow->addLayout(titleColumn, 1);
    // Both cut with «…» in a narrow window and read whole.
    m_title = new ElidedLabel(QStringLiteral("Канал"), titleButton);
    followTextStyle(m_title, KitTextStyle::headline);
    m_title->setMinimumScale(0.8);
    setTextColor(m_title, colors.text);
    m_subtitle = new ElidedLabel(subscribersText(0), titleButton);
    followTextStyle(m_subtitle, KitTextStyle::caption);
    setTextColor(m_subtitle, colors.textSecondary);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_subtitle);
    titleButton->setMinimumHeight(40);
    titleButton->setMinimumWidth(160);
    connect(titleButton, &QPushButton::clicked, this, &MacChannelPane::openSettings);
    head->addWidget(titleButton, 1);
    QPointer<MacChannelPane> self(this);
    // The link depends on the channel's id alone, so it is worked out once. An id that gives no
    // link gets no share button.
    if (const std::optional<QUrl> share = ChannelLinks::shareURL(m_channelId)) {
        const QUrl link = *share;
        m_share = headerButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Поделиться"),
                                 [self, link] {
                                     if (!self)
                                         return;
                                     QMenu menu(self);
                                     menu.addAction(QStringLiteral("Скопировать ссылку"), [link] {
                                         // The link is captured by value, so copying needs nothing
                                         // from the pane. The fully encoded form keeps the text
                                         // usable wherever it is pasted: a space goes out as %20.
                                         QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
                                     });
                                     menu.exec(QCursor::pos());
                                 },
                                 header);
        head->addWidget(m_share);
    }
    // The buttons below capture this plain pointer. It holds because m_room keeps the room alive
    // as long as the pane can be pressed.
    ChannelRoom* room = m_room.get();
    head->addWidget(headerButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Обновить"),
                                   [room] { room->refresh(); }, header));
    main->addWidget(header);

    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.danger, this);
    m_error->setObjectName(QStringLiteral("channelError"));
    m_error->setContentsMargins(8, 8, 8, 8);
    m_error->setWordWrap(true);
    // Hidden until follow() finds an error in the room, so that an empty label takes no height.
    m_error->hide();
    main->addWidget(m_error);

    m_content = new QStackedWidget(this);
    // The one road of public pictures, shared with the feed's cards.
    m_posts = new ChannelPostsView(
        m_context.pictures, [](const QString& reference) { return ChannelMediaURL::resolve(reference); }, m_content);
    // The posts lie on the chat wallpaper, which lets every click through.
    auto* postsBody = new QWidget(m_content);
    auto* layers = new QStackedLayout(postsBody);
    layers->setStackingMode(QStackedLayout::StackAll);
    m_background = new ChatBackground(m_context.wallpaper, postsBody);
    layers->addWidget(m_background);
    layers->addWidget(m_posts);
    // With no wallpaper the list has to paint its own background; with one it must not, or the
    // picture would be covered.
    m_posts->setSeeThrough(m_background->wallpaper() != nullptr);
    // The first widget added is the layout's current one, and StackAll keeps the current one on
    // top. That is the wallpaper here, so the list is raised over it by hand.
    m_posts->raise();
    m_content->addWidget(postsBody);
    // The page for a missing forecast is made up front, while the forecast itself is made in
    // follow() once there is data for it.
    m_forecastMissing = forecastMissingPage(m_content, [room] { room->refresh(); });
    m_content->addWidget(m_forecastMissing);
    main->addWidget(m_content, 1);

    m_action = new TextButton(QString(), TextButtonLook::primary, this);
    m_action->setObjectName(QStringLiteral("channelAction"));
    auto* actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(12, 12, 12, 12);
    actionRow->addWidget(m_action);
    main->addLayout(actionRow);
    // The channel is read again at the press, because it may have changed since the label was set.
    // The cases must match those in follow(): not subscribed subscribes, a subscriber who can
    // publish gets the composer, and anyone else gets nothing.
    connect(m_action, &QPushButton::clicked, this, [this, room] {
        const std::optional<VamoChannel> channel = room->channel();
        if (!channel)
            return;
        if (!channel->subscribed)
            room->subscribe();
        else if (channel->canPublish())
            openComposer();
    });

    m_toast = new Toast(this);

    connect(m_posts, &ChannelPostsView::loadOlderRequested, room, &ChannelRoom::loadMore);
    connect(m_posts, &ChannelPostsView::reactionMenuRequested, this, &MacChannelPane::showReactionMenu);
    // The list sends only an id. If the post has gone by the time the signal is handled, the
    // lookup fails and nothing opens.
    connect(m_posts, &ChannelPostsView::commentsRequested, this, [this](const QString& postId) {
        if (const std::optional<Post> post = postById(postId))
            showComments(*post);
    });
    connect(m_posts, &ChannelPostsView::videoRequested, this, &MacChannelPane::playVideo);
    connect(m_posts, &ChannelPostsView::linkActivated, this, [this](const QUrl& url) {
        if (m_context.openURL)
            m_context.openURL(url);
    });
    // popup() returns at once, so the menu cannot be a local object: it is made on the heap and
    // deletes itself on closing. No menu comes back for a post that is no longer shown.
    connect(m_posts, &ChannelPostsView::contextMenuRequested, this, [this](const QString& postId, QPoint globalPos) {
        if (QMenu* menu = postMenu(postId)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(globalPos);
        }
    });
    connect(m_posts, &ChannelPostsView::keyboardMenuRequested, this, [this](const QString& postId, QPoint globalPos) {
        if (QMenu* menu = keyboardMenu(postId)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(globalPos);
        }
    });
    connect(room, &ChannelRoom::stateChanged, this, &MacChannelPane::follow);
    connect(room, &ChannelRoom::toast, this, [this](const QString& text) { setToast(text); });
    connect(room, &ChannelRoom::linkedPost, this, &MacChannelPane::showLinkedPost);
    connect(room, &ChannelRoom::ended, this, &MacChannelPane::changeEnded);
    connect(room, &ChannelRoom::uploadingChanged, this, &MacChannelPane::draftChanged);
    // Uploaded items join the draft in the order they finish, and draftChanged is sent after the
    // list has grown, so a listener reads the new state.
    connect(room, &ChannelRoom::mediaUploaded, this, [this](const ChannelMedia& media) {
        draftMedia.push_back(media);
        Q_EMIT draftChanged();
    });
    // A change is ignored while the pane is hidden, as showEvent() reads the destination afresh
    // anyway. Acting on it here would make a hidden pane ask the room for a post.
    if (state) {
        connect(state, &MainState::channelDestinationChanged, this, [this] {
            if (isVisible())
                followDestination();
        });
    }
    // Run once by hand, after the connections are in place: the room may already hold a channel
    // and posts, for which no stateChanged need come.
    follow();
}

MacChannelPane::~MacChannelPane()
{
    // The sheets may hold the port a moment longer: the channel is off screen now.
    disconnect(m_room.get(), nullptr, this, nullptr);
    // The disconnect comes first so that nothing emitted during these calls can reach a pane that
    // is being destroyed.
    m_room->setVisible(false);
    m_room->forgetSecret();
}

// The linked post is added only while the room's own list lacks its id, so it is not shown twice.
// With a and b loaded and c opened from a link, the result holds all three; once the room loads c,
// its own copy is used and the kept one is passed over. Sorting comes last, which puts the added
// post in its place by time.
std::vector<Post> MacChannelPane::visiblePosts() const
{
    std::vector<Post> posts = m_room->posts();
    if (m_linkedPost
        && std::none_of(posts.begin(), posts.end(), [&](const Post& p) { return p.id == m_linkedPost->id; }))
        posts.push_back(*m_linkedPost);
    return ChannelChatTimeline::byCreation(std::move(posts));
}

// Returns a copy, so the caller's post stays valid when the room replaces its list. Each call
// builds and sorts the visible posts anew.
std::optional<Post> MacChannelPane::postById(const QString& postId) const
{
    for (const Post& post : visiblePosts()) {
        if (post.id == postId)
            return post;
    }
    return std::nullopt;
}

// Used as the "still wanted" check by saving and forwarding. It turns false as soon as the pane is
// hidden, since hideEvent() makes the room invisible, and also when the post leaves the list.
bool MacChannelPane::isPostShown(const QString& postId) const
{
    return m_room->isVisible() && postById(postId).has_value();
}

// Runs on each state change, so it must bear repeating: it sets the whole visible state from the
// room and rebuilds the avatar and the forecast only when their data differ.
void MacChannelPane::follow()
{
    const std::optional<VamoChannel> channel = m_room->channel();
    const QString name = channel ? channel->name : QStringLiteral("Канал");
    const std::optional<QString> picture = channel ? channel->avatarUrl : std::nullopt;
    // A new avatar is made only for another name or picture. The old one is deleted at once, which
    // also takes it out of the row before the new one goes in at index 0.
    if (!m_avatar || m_avatar->input().firstName != name || m_avatar->input().url != picture) {
        delete m_avatar;
        m_avatar = new ChatAvatar({std::nullopt, name, picture, false, 18, std::nullopt}, m_title->parentWidget());
        // The avatar lies on the title button, so clicks have to pass through it to open the
        // settings.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleRow->insertWidget(0, m_avatar);
    }
    m_title->setFullText(name);
    m_subtitle->setFullText(subscribersText(channel ? channel->subscribers : 0));
    const std::optional<QString> error = m_room->error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));

    // A channel with only a forecast has no action button and no posts, so this branch returns
    // before either is touched.
    if (m_room->weatherWidgetOnly()) {
        m_action->hide();
        // A forecast on screen is refreshed on its own every quarter of an hour.
        if (isVisible())
            m_room->setWeatherRefresh(true);
        if (const std::optional<ChannelWeather> weather = m_room->weather()) {
            // Equal data keep the existing view. A view whose forecast has since gone missing
            // stays in the stack, and is shown again if the same data come back.
            if (!m_weather || !(m_weather->weather() == *weather)) {
                if (m_weather)
                    m_weather->deleteLater();
                m_weather = new MacWeatherView(*weather, m_context.openURL, {}, m_content);
                m_content->addWidget(m_weather);
            } else {
                // The same data again: they may have grown old since they were first shown.
                m_weather->recheckAge();
            }
            m_content->setCurrentWidget(m_weather);
        } else {
            m_content->setCurrentWidget(m_forecastMissing);
        }
        return;
    }
    // The stack's page is the body that holds the wallpaper and the list. The layered layout made
    // that body the list's parent, so it is reached through parentWidget().
    m_content->setCurrentWidget(m_posts->parentWidget());
    if (!channel) {
        m_action->hide();
    } else if (!channel->subscribed) {
        // Subscribing is the prominent button; writing a post is a plain one.
        m_action->setText(QStringLiteral("Подписаться"));
        m_action->setLook(TextButtonLook::primary);
        // Disabled while the room is busy, so that a second press cannot subscribe twice.
        m_action->setEnabled(!m_room->busy());
        m_action->show();
    } else if (channel->canPublish()) {
        m_action->setText(QStringLiteral("Новая публикация"));
        m_action->setLook(TextButtonLook::secondary);
        // Needed because the same button may have been left disabled by the subscribing state.
        m_action->setEnabled(true);
        m_action->show();
    } else {
        m_action->hide();
    }
    followPosts();
}

// The old posts are compared with the new before setPosts() replaces them. A different count or
// another first id means the list changed shape, and the reader's place is kept: with b and c
// shown, a, b and c arriving differ in both. A changed reaction alters neither, so no place
// keeping is asked for. The first fill never asks for it, having no card to hold on to.
void MacChannelPane::followPosts()
{
    std::vector<Post> posts = visiblePosts();
    const bool changedShape = posts.size() != m_posts->posts().size()
        || (!posts.empty() && !m_posts->posts().empty() && posts.front().id != m_posts->posts().front().id);
    const bool wasEmpty = m_posts->posts().empty();
    m_posts->setPosts(std::move(posts), !m_room->reachedEnd(), !wasEmpty && changedShape);
    m_posts->setLoadingOlder(m_room->loadingMore());
    // The jump to the latest post is made once, when an empty list first gets posts. If the
    // destination names a post, the jump is left out, because showLinkedPost() will centre on that
    // post and the two would compete.
    if (wasEmpty && !m_posts->posts().empty() && !m_initialScroll) {
        const std::optional<ChannelDestination> destination =
            m_context.state ? m_context.state->channelDestination() : std::nullopt;
        if (!(destination && destination->postId)) {
            m_initialScroll = true;
            m_posts->scrollToLatest();
        }
    }
}

void MacChannelPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followDestination();
}

// Making the room invisible also turns isPostShown() false, so saves and forwards that ask it
// learn that the post is off screen.
void MacChannelPane::hideEvent(QHideEvent* event)
{
    m_room->setWeatherRefresh(false);
    m_room->setVisible(false);
    m_room->forgetSecret();
    QWidget::hideEvent(event);
}

// Only a destination that names this channel and a post counts. For another channel, or a channel
// without a post, the linked comment is cleared and the room is given no post. The comment is
// stored before showAt(), because showLinkedPost() reads it when the room answers.
void MacChannelPane::followDestination()
{
    const std::optional<ChannelDestination> destination =
        m_context.state ? m_context.state->channelDestination() : std::nullopt;
    const bool here = destination && destination->channelId == m_room->id() && destination->postId;
    m_linkedComment = here ? destination->commentId : std::nullopt;
    m_room->showAt(here ? destination->postId : std::nullopt);
}

// The order matters: the post is stored first so that visiblePosts() includes it, then the list is
// filled, and only then can centreOn() find the card. The comments open on top only when the link
// named a comment.
void MacChannelPane::showLinkedPost(const Post& post)
{
    m_linkedPost = post;
    followPosts();
    m_posts->centreOn(post.id);
    if (m_linkedComment)
        showComments(*m_linkedPost);
}

// Only two results matter here. A reaction that went through clears the toast, and a publish that
// went through empties the draft and closes the composer. A failed publish returns early, leaving
// the text, the media and the sheet as they were for another try.
void MacChannelPane::changeEnded(ChannelChange change, bool done)
{
    if (change == ChannelChange::react && done)
        setToast(std::nullopt);
    if (change != ChannelChange::publish || !done)
        return;
    draftText.clear();
    draftMedia.clear();
    Q_EMIT draftChanged();
    if (m_composer)
        m_composer->accept();
    // The list takes the post where the reader left it, as with any later change.
    followPosts();
}

void MacChannelPane::setToast(std::optional<QString> text)
{
    m_toast->setMessage(text);
}

void MacChannelPane::react(const QString& postId, FeedReaction type)
{
    // The post as the pane shows it: the one a link opened outside the list too.
    if (const std::optional<Post> post = postById(postId))
        m_room->react(*post, type);
}

// The actions hold the id and not the post, so react() works on the post as it stands when an
// emoji is chosen. If it has gone by then, nothing is sent.
void MacChannelPane::showReactionMenu(const QString& postId, QPoint globalPos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (FeedReaction reaction : FeedReactions::allCases)
        menu->addAction(emoji(reaction), this, [this, postId, reaction] { react(postId, reaction); });
    menu->popup(globalPos);
}

// The room may give no load, and then no sheet opens. Otherwise the sheet takes over the load, and
// open() does not block, so the sheet has to delete itself on closing.
void MacChannelPane::playVideo(const QUrl& url)
{
    std::unique_ptr<ChannelVideoLoad> load = m_room->loadVideo(url);
    if (!load)
        return;
    auto* sheet = new MacChannelVideo(std::move(load), m_context.callInProgress, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Returns null for a post that is not shown. The menu is a child of the pane, and the caller sets
// it to delete itself on closing, or menus would pile up until the pane goes. The actions keep a
// copy of the post, so they work on what was there when the menu opened.
QMenu* MacChannelPane::postMenu(const QString& postId)
{
    const std::optional<Post> found = postById(postId);
    if (!found)
        return nullptr;
    const Post post = *found;
    auto* menu = new QMenu(this);
    QPointer<MacChannelPane> self(this);
    menu->addAction(QStringLiteral("Комментарии"), this, [this, post] { showComments(post); });
    menu->addAction(QStringLiteral("Скопировать текст"), this,
                    [post] { QGuiApplication::clipboard()->setText(post.text); });
    if (!FeedForwardItem::media(post).empty() && m_context.savesMedia) {
        menu->addAction(QStringLiteral("Сохранить фото и видео…"), this, [this, self, post] {
            // The check holds a guarded pointer and the id alone, so it can be asked after the
            // pane is gone and then answers false.
            m_room->saveMedia(post, this, [self, id = post.id] { return self && self->isPostShown(id); });
        });
    }
    // Forwarding sits inside this branch because it needs the address: a post without a link can
    // be neither copied as a link nor forwarded.
    if (const std::optional<QUrl> link = ChannelLinks::contentURL(m_room->id(), post.id)) {
        const QUrl address = *link;
        menu->addAction(QStringLiteral("Скопировать ссылку"), this,
                        [address] { QGuiApplication::clipboard()->setText(address.toString(QUrl::FullyEncoded)); });
        if (m_context.forward) {
            menu->addAction(QStringLiteral("Переслать"), this, [this, self, post, address] {
                const QString id = post.id;
                m_context.forward(post, address, [self, id] { return self && self->isPostShown(id); }, this);
            });
        }
    }
    if (m_room->canDeletePost(post)) {
        QAction* remove = menu->addAction(QStringLiteral("Удалить"));
        remove->setProperty("destructive", true);
        connect(remove, &QAction::triggered, this, [this, post] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Удалить публикацию?"),
                            QStringLiteral("Удалить публикацию?"), QMessageBox::NoButton, this);
            QPushButton* yes = box.addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
            box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
            box.exec();
            // Only the delete button goes on. Escape counts as the cancel button, the one button
            // with the reject role.
            if (box.clickedButton() != yes)
                return;
            m_room->deletePost(post);
        });
    }
    const std::optional<QString> me = m_context.myId ? m_context.myId() : std::nullopt;
    // Reporting is left out for one's own posts only. When the own id is unknown, the comparison
    // cannot hold and the item is offered.
    if (!(me && *me == post.author.id) && m_context.report) {
        menu->addAction(QStringLiteral("Пожаловаться"), this, [this, post] { m_context.report(post, this); });
    }
    return menu;
}

// Takes the post's usual menu and puts the card's own buttons in front. Each is inserted before
// the same first action, so they keep the order of insertion: reactions, videos, a separator, then
// the usual items.
QMenu* MacChannelPane::keyboardMenu(const QString& postId)
{
    QMenu* menu = postMenu(postId);
    if (!menu)
        return nullptr;
    auto* reactions = new QMenu(QStringLiteral("Реакции"), menu);
    for (FeedReaction reaction : FeedReactions::allCases)
        reactions->addAction(emoji(reaction), this, [this, postId, reaction] { react(postId, reaction); });
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertMenu(first, reactions);
    // The card's videos, as a press on their tiles plays them.
    const std::vector<QUrl> videos = m_posts->videos(postId);
    for (std::size_t i = 0; i < videos.size(); ++i) {
        // A single video needs no number; two get the text with 1 and 2 after it, counted from one
        // while the index starts at zero.
        const QString text = videos.size() == 1 ? watchVideoText : watchVideoText + QStringLiteral(" %1").arg(i + 1);
        auto* watch = new QAction(text, menu);
        connect(watch, &QAction::triggered, this, [this, url = videos[i]] { playVideo(url); });
        menu->insertAction(first, watch);
    }
    menu->insertSeparator(first);
    return menu;
}

// Only one thread is open at a time: the old column is let go of later, not at once, so a call
// that began inside it can still return through it.
void MacChannelPane::showComments(const Post& post)
{
    m_commentsPost = post;
    m_comments = m_room->openComments(post);
    if (m_commentsColumn)
        m_commentsColumn->deleteLater();
    const std::optional<ChannelDestination> destination =
        m_context.state ? m_context.state->channelDestination() : std::nullopt;
    // A comment is picked out only when the destination names this very post, so opening another
    // post's comments by hand does not look for it there.
    const std::optional<QString> target =
        destination && destination->postId == post.id ? destination->commentId : std::nullopt;
    QPointer<MacChannelPane> self(this);
    auto* column = new FeedCommentsColumn(m_comments, post, m_context.views, [self] {
        if (self)
            self->closeComments();
    }, target, this);
    column->setObjectName(QStringLiteral("channelComments"));
    m_commentsColumn = column;
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->addWidget(column);
    // The width is settled before the column is shown, so that it does not first appear at another
    // size.
    placeComments();
    column->show();
}

void MacChannelPane::closeComments()
{
    // The thread is not told: the pane only lets go of it. The keys that were in it go back to
    // the posts.
    const QWidget* focus = QApplication::focusWidget();
    // Noted before the column is hidden, because hiding a widget takes the focus out of it.
    const bool focusInColumn = focus && m_commentsColumn && m_commentsColumn->isAncestorOf(focus);
    m_comments.reset();
    if (m_commentsColumn) {
        m_commentsColumn->hide();
        m_commentsColumn->deleteLater();
        m_commentsColumn = nullptr;
    }
    // The column pointer is already null here, so this brings the main column back if it was
    // hidden. It must run before the focus is moved, as the list is not visible until then.
    placeComments();
    if (focusInColumn && m_posts->isVisible())
        m_posts->setFocus(RowKeys::lastPressByKeyboard() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
}

// Below the threshold width the comments replace the main column, otherwise they stand beside it
// at a fixed width. The main column's visibility is set before the early return, so that closing
// the comments in a narrow window shows the posts again.
void MacChannelPane::placeComments()
{
    const bool alone = m_commentsColumn && width() < commentsAloneBelow;
    m_mainColumn->setVisible(!alone);
    if (!m_commentsColumn)
        return;
    // A fixed width sets both the minimum and the maximum, so both have to be undone or the column
    // could not fill the narrow pane.
    if (alone) {
        m_commentsColumn->setMinimumWidth(0);
        m_commentsColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_commentsColumn->setFixedWidth(commentsWidth);
    }
}

void MacChannelPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeComments();
}

void MacChannelPane::focusInEvent(QFocusEvent* event)
{
    // The keys given to the pane (a channel opened from the list) go to its posts, else to
    // its first control. Not a focus proxy: Tab would then skip the header's buttons.
    QWidget::focusInEvent(event);
    // The list is not visible while a forecast is shown or while the comments stand alone; the
    // focus then goes to the next control that takes it.
    if (m_posts->isVisible())
        m_posts->setFocus(event->reason());
    else
        focusNextChild();
}

void MacChannelPane::openSettings()
{
    QPointer<MacChannelPane> self(this);
    MainState* state = m_context.state;
    // The sheet is given the room itself and may hold it longer than the pane does. Its callback
    // uses only the main state.
    auto* sheet = new MacChannelSettings(m_room, [state] {
        if (state)
            state->setOpenChannelID(std::nullopt);
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MacChannelPane::openComposer()
{
    // An existing composer is opened again and not replaced, so there is one sheet for the one
    // draft.
    if (!m_composer) {
        m_composer = new ChannelComposerSheet(*this, this);
    }
    m_composer->open();
}

QStringList MacChannelPane::pickFiles(QWidget* parent)
{
    // A picker supplied by the context goes before the system dialog. A cancelled dialog gives an
    // empty list.
    if (m_context.pickFiles)
        return m_context.pickFiles(parent);
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Фото или видео"), QString(),
                                         ChannelComposerSheet::fileFilter);
}

// Cuts the choice down to the places left in the draft, keeping the first files picked. Were the
// limit 10 with 8 items in the draft, five files would become two. The floor of zero keeps the
// count from going negative, and a full draft passes on an empty list.
void MacChannelPane::uploadPicked(QStringList files)
{
    const int room = std::max(0, ChannelRules::mediaLimit - int(draftMedia.size()));
    if (files.size() > room)
        files = files.mid(0, room);
    m_room->upload(std::move(files));
}

// The draft is not cleared here: changeEnded() does that once the room reports success.
void MacChannelPane::publishDraft()
{
    m_room->publish(draftText, draftMedia);
}

} // namespace qelt
