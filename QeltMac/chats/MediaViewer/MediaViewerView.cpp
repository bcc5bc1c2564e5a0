/*
 * Shows the current item of a viewer state full size on black, with a top bar, side arrows, a
 * caption and, for a video, playback controls. A change of index or items restarts the display: it
 * raises a revision number, resets the player and asks the loader for the item, and answers that
 * carry an older number are dropped. Those answers move one display state between loading,
 * picture, video and failure, and a single layout pass turns that state into the geometry and
 * visibility of the media widgets. Playback also depends on whether the view is really on screen,
 * judged again at show, hide, minimise and application changes. File and favourite actions are
 * handed to helpers, and their outcome comes back as a toast in the state.
 */
#include "MediaViewer/MediaViewerView.h"

#include <algorithm>
#include <cmath>

#include "ChatInfo/ChatGallery.h"
#include "ChatInfo/MediaFavorites.h"
#include "Chats/VoicePlayback.h"
#include "Dates/RuDateFormat.h"
#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloads.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSurface.h"
#include "MediaViewer/ZoomImageView.h"
#include "MediaViewer/ViewerButton.h"
#include "MediaViewer/MediaFavoriteMarks.h"
#include "MediaViewer/ShownMediaLoader.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// The bar is 52 high; the media start 56 down, below it, and end 56 up under a caption, else 12.
constexpr int topBarHeight = 52, mediaTop = 56, arrowSide = 44, arrowInset = 14, controlsHeight = 44;
constexpr int captionedBottom = 56, plainBottom = 12, captionLines = 3, fadeMs = 150;

const QString copyText = QStringLiteral("Скопировать");
const QString saveText = QStringLiteral("Сохранить как…");
const QString revealText = QStringLiteral("Показать в папке");

const QString videoFailedText = QStringLiteral("Не удалось загрузить видео");

bool isVideo(const Attachment& attachment) { return attachment.kind == QLatin1String("video"); }

QLabel* whiteLabel(QWidget* parent, qreal pointSize, int alpha = 255)
{
    auto* label = new QLabel(parent);
    // Authors and captions are people's own text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    label->setPalette(palette);
    return label;
}

} // namespace

// Works out the rectangles from the size alone. For 800 by 600 with a captioned video the media
// take y 56 to 544 (600 - 56 - 56 = 488 high), the controls the last 44 of that from y 500, and
// the stage ends 50 above the media's end, at 494. The arrows start at y (600 - 44) / 2 = 278, and
// the caption ends at 588.
ViewerLayout ViewerLayout::of(QSize size, bool video, bool captioned)
{
    const int w = size.width(), h = size.height();
    ViewerLayout out;
    out.topBar = QRect(0, 0, w, topBarHeight);
    // A window lower than the two insets gives an empty area, never a negative height.
    const QRect media(0, mediaTop, w, std::max(0, h - mediaTop - (captioned ? captionedBottom : plainBottom)));
    // A video's controls are part of its media, along the lower edge.
    out.controls = video ? QRect(12, media.bottom() + 1 - controlsHeight, std::max(0, w - 24), controlsHeight)
                         : QRect();
    // The stage gives up the controls' height and a gap of 6 above them, but no more than it has,
    // so a low window leaves it empty and not inverted.
    out.stage = video ? media.adjusted(0, 0, 0, -std::min(media.height(), controlsHeight + 6)) : media;
    // The arrows' row is centred on the whole screen, whatever the media's insets.
    const int arrowY = (h - arrowSide) / 2;
    out.previous = QRect(arrowInset, arrowY, arrowSide, arrowSide);
    out.next = QRect(w - arrowInset - arrowSide, arrowY, arrowSide, arrowSide);
    out.captionBottom = h - 12;
    return out;
}

// The index counts from zero: index 2 of 5 reads "3 из 5". A single item or an empty list has no
// position worth showing and gives an empty text.
QString viewerPositionText(int index, int count)
{
    if (count < 2)
        return {};
    return QStringLiteral("%1 из %2").arg(index + 1).arg(count);
}

// The state and the files are held by reference, so both must outlive the view. The child widgets
// are made first, then the signals are connected, and showCurrent() comes last because it writes
// to nearly all of them.
MediaViewerView::MediaViewerView(ViewerState& state, MediaFiles& files, std::function<void()> close, QTimeZone zone,
                                 ViewerFavorites favorites, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_files(files)
    , m_close(std::move(close))
    , m_zone(std::move(zone))
    , m_favorites(new MediaFavoriteMarks(state, std::move(favorites), this))
    , m_loader(new ShownMediaLoader(files, this))
{
    // Qt does not clear the background for such a widget, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Another application in front pauses a playing video, as hiding the window does.
    m_appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The signal tells only of later changes, which is why the state in force was read just
    // before.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_appActive = state == Qt::ApplicationActive;
        judgeVisibility();
    });
    m_picture = new ZoomImageView(this);
    m_surface = new VideoSurface(this);
    m_status = whiteLabel(this, 13, 200);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_spinner = new KitSpinner(32, this);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    m_photoFailed = whiteLabel(this, 14, 204);
    followTextStyle(m_photoFailed, KitTextStyle::body);
    m_photoFailed->setAlignment(Qt::AlignCenter);
    m_photoFailed->setWordWrap(true);
    m_photoFailed->setText(ChatGallery::Texts::loadFailed);
    m_photoFailed->hide();
    // The failure's symbol is as large as the text scale makes it.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        place();
        update();
    });

    m_topBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(14, 6, 14, 6);
    bar->setSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_author = whiteLabel(m_topBar, 13);
    m_author->setObjectName(QStringLiteral("viewerAuthor"));
    followTextStyle(m_author, KitTextStyle::headline);
    m_date = whiteLabel(m_topBar, 10, 179);
    m_date->setObjectName(QStringLiteral("viewerDate"));
    followTextStyle(m_date, KitTextStyle::footnote);
    titles->addWidget(m_author);
    titles->addWidget(m_date);
    bar->addLayout(titles);
    // The position stands midway between the author and the buttons.
    bar->addStretch(1);
    m_position = whiteLabel(m_topBar, 12, 191);
    m_position->setObjectName(QStringLiteral("viewerPosition"));
    // Digits of one width, so that the bar does not shift as the position counts; at the
    // text scale in force, also after a change.
    const auto positionFont = [position = m_position] {
        QFont digits = ViewTheme::current().styleFont(KitTextStyle::callout);
        digits.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        digits.setStyleHint(QFont::Monospace);
        position->setFont(digits);
    };
    positionFont();
    // The label is the connection's context, so the connection ends with the label that the lambda
    // points to.
    connect(&ViewTheme::current(), &ViewTheme::changed, m_position, positionFont);
    bar->addWidget(m_position);
    bar->addStretch(1);
    m_favorite = new ViewerButton(QStringLiteral("star"), ChatGallery::Texts::favoriteAdd, 15, false, m_topBar);
    bar->addWidget(m_favorite);
    connect(m_favorite, &QAbstractButton::clicked, this, [this] {
        // An item need not belong to a message, and the mark is kept by message id, so without a
        // message there is nothing to flip.
        if (const ViewerItem* item = m_state.current(); item && item->message)
            m_favorites->toggle(item->message->id);
    });
    m_showInChat = new ViewerButton(QStringLiteral("text.bubble"), ChatGallery::Texts::showInChat, 15, false, m_topBar);
    bar->addWidget(m_showInChat);
    connect(m_showInChat, &QAbstractButton::clicked, this, &MediaViewerView::goToChat);
    m_copy = new ViewerButton(QStringLiteral("doc.on.doc"), copyText, 15, false, m_topBar);
    m_save = new ViewerButton(QStringLiteral("square.and.arrow.down"), saveText, 15, false, m_topBar);
    m_reveal = new ViewerButton(QStringLiteral("folder"), revealText, 15, false, m_topBar);
    bar->addWidget(m_copy);
    bar->addWidget(m_save);
    bar->addWidget(m_reveal);
    connect(m_copy, &QAbstractButton::clicked, this, &MediaViewerView::copyCurrent);
    connect(m_save, &QAbstractButton::clicked, this, &MediaViewerView::saveCurrent);
    connect(m_reveal, &QAbstractButton::clicked, this, &MediaViewerView::revealCurrent);
    m_closeButton = new ViewerButton(QStringLiteral("xmark"), ChatGallery::Texts::close + QStringLiteral(" (Esc)"), 15,
                                     false, m_topBar);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    bar->addWidget(m_closeButton);
    // Their symbols are set in the system font: they grow with the text scale in their frames.
    for (ViewerButton* button : {m_favorite, m_showInChat, m_copy, m_save, m_reveal, m_closeButton}) {
        button->setWeight(KitIcons::Weight::medium);
        button->setFollowsTextScale(true);
    }

    m_previous = new ViewerButton(QStringLiteral("chevron.left"), QStringLiteral("Назад (←)"), 20, true, this);
    m_next = new ViewerButton(QStringLiteral("chevron.right"), QStringLiteral("Вперёд (→)"), 20, true, this);
    m_previous->setWeight(KitIcons::Weight::semibold);
    m_next->setWeight(KitIcons::Weight::semibold);
    m_previous->setFollowsTextScale(true);
    m_next->setFollowsTextScale(true);
    // Hidden until the pointer comes over the view.
    const auto fade = [this](QWidget* arrow, QGraphicsOpacityEffect*& effect, QPropertyAnimation*& animation) {
        // Fills the members passed by reference. The effect changes only how the arrow is painted:
        // an arrow at opacity 0 still takes clicks, and whether it exists for the user at all is
        // decided by setVisible() in showCurrent().
        effect = new QGraphicsOpacityEffect(arrow);
        effect->setOpacity(0);
        arrow->setGraphicsEffect(effect);
        animation = new QPropertyAnimation(effect, "opacity", this);
        animation->setDuration(fadeMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    };
    fade(m_previous, m_previousFade, m_previousAnimation);
    fade(m_next, m_nextFade, m_nextAnimation);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_state.step(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_state.step(1); });

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(8, 4, 8, 4);
    m_play = new ViewerButton(QStringLiteral("play.fill"), QStringLiteral("Воспроизвести"), 15, false, m_controls);
    connect(m_play, &QAbstractButton::clicked, this, &MediaViewerView::togglePlay);
    m_seek = new QSlider(Qt::Horizontal, m_controls);
    m_seek->setAccessibleName(QStringLiteral("Позиция"));
    m_time = whiteLabel(m_controls, 11, 220);
    controls->addWidget(m_play);
    controls->addWidget(m_seek, 1);
    controls->addWidget(m_time);

    // sliderMoved comes only from the user's drag. The setValue() in refreshVideoControls() does
    // not raise it, so following the playback never turns into a seek.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player)
            m_player->setPosition(value);
    });

    connect(&m_files, &MediaFiles::progress, this, [this](const QUrl& address, qint64 received, qint64 total) {
        // The signal serves each fetch made through the shared files, so only the address this
        // view waits for counts; with m_loading empty the comparison fails for any address. Photos
        // show a spinner and need no text.
        if (m_shows != Shows::loading || !m_video || m_loading != address)
            return;
        // With a known total the text is a percentage: 450 of 1800 bytes gives 450 * 100 / 1800 =
        // 25%. A total of zero or less would divide wrongly or by zero, so the received kilobytes
        // stand instead: 20480 bytes read 20 КБ.
        m_status->setText(total > 0 ? QStringLiteral("Загрузка… %1%").arg(received * 100 / total)
                                    : QStringLiteral("Загрузка… %1 КБ").arg(received / 1024));
    });
    m_caption = whiteLabel(this, 13);
    followTextStyle(m_caption, KitTextStyle::body);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0, 0, 0, 140); border-radius: 10px; padding: 8px 16px; color: white; }"));
    m_toast = new Toast(this);
    connect(&m_state, &ViewerState::toastChanged, this, [this] { m_toast->setMessage(m_state.toast()); });
    // When the toast drops its message, the state drops it too, so the two do not disagree about
    // what is shown.
    connect(m_toast, &Toast::messageChanged, this, [this](const std::optional<QString>& text) {
        if (!text)
            m_state.setToast(std::nullopt);
    });
    connect(&m_state, &ViewerState::favoriteIDsChanged, this, &MediaViewerView::refreshFavorite);
    connect(m_loader, &ShownMediaLoader::previewLoaded, this, &MediaViewerView::showPreview);
    connect(m_loader, &ShownMediaLoader::pictureLoaded, this, [this](quint64 ticket, const QImage& picture) {
        // A load started for an earlier item can answer late. If item A was asked for with ticket
        // 7 and the user stepped on, the revision is 8 and A's picture must not replace the new
        // item.
        if (ticket != m_shownRevision)
            return;
        m_shows = Shows::picture;
        m_picture->setImage(picture);
        place();
    });
    connect(m_loader, &ShownMediaLoader::videoLoaded, this, [this](quint64 ticket, const QString& path) {
        if (ticket != m_shownRevision)
            return;
        // Set before judgeVisibility() below, which starts the player only in this state; the
        // source and the gate's flag have to be in place by then as well.
        m_shows = Shows::video;
        ensurePlayer()->setSource(QUrl::fromLocalFile(path));
        // The viewer's videos start by themselves once they are on screen.
        m_visibilityGate.resumeWhenVisible = true;
        judgeVisibility();
        refreshVideoControls();
        place();
    });
    connect(m_loader, &ShownMediaLoader::failed, this, [this](quint64 ticket, const QString& reason) {
        if (ticket != m_shownRevision)
            return;
        // A thumbnail already on screen stays when the full picture does not come.
        if (!m_video && m_shows == Shows::picture)
            return;
        // A picture's failure is its one text under the symbol; a video says why.
        fail(m_video ? videoFailedText + QStringLiteral(". ") + reason : ChatGallery::Texts::loadFailed);
    });
    connect(&m_state, &ViewerState::indexChanged, this, &MediaViewerView::showCurrent);
    // A changed list shows the current item afresh even at the same index: its load starts again
    // and a running video stops.
    connect(&m_state, &ViewerState::itemsChanged, this, &MediaViewerView::showCurrent);
    showCurrent();
}

// Makes outstanding tickets stale, so an answer that still arrives during teardown is dropped at
// the ticket check.
MediaViewerView::~MediaViewerView() { ++m_shownRevision; }

// isVisible() alone is not enough, as it stays true for a window the system has minimised or
// covered. The view counts as seen only with the application in front, the view shown, no hide
// from the system in force and the window not minimised.
bool MediaViewerView::onScreen() const
{
    return m_appActive && isVisible() && !m_hiddenBySystem && !window()->isMinimized();
}

// The one place where visibility starts or pauses a video; callers update their own flag first and
// then ask here. The gate is told of each change and answers whether to act on it.
void MediaViewerView::judgeVisibility()
{
    if (onScreen()) {
        // The gate is asked first in the condition, so it hears that the view is visible even
        // while there is no player or the video is still loading.
        if (m_visibilityGate.becameVisible() && m_player && m_shows == Shows::video)
            m_player->play();
    } else if (m_player) {
        // The gate has to learn whether the video was playing before pause() changes that.
        if (m_visibilityGate.becameHidden(m_player->playbackState() == MediaPlayer::PlayingState))
            m_player->pause();
    }
}

void MediaViewerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hiddenBySystem = false;
    // The view can be moved to another window between two shows. The filter follows it, and the
    // old window loses its filter so that its state changes no longer count.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    judgeVisibility();
}

void MediaViewerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised or covered window hides its views without hiding them for Qt.
    if (event->spontaneous())
        m_hiddenBySystem = true;
    judgeVisibility();
}

bool MediaViewerView::eventFilter(QObject* watched, QEvent* event)
{
    // Minimising changes the state of the top-level window, and that event goes to the window and
    // not to this view, hence the filter. The event is only observed: it goes on to the window's
    // own handling.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        judgeVisibility();
    return QWidget::eventFilter(watched, event);
}

// Made with the first video: a photo never starts the media backend.
MediaPlayer* MediaViewerView::ensurePlayer()
{
    if (m_player)
        return m_player;
    m_player = new MediaPlayer(this);
    m_player->setVideoSink(m_surface->sink());
    connect(m_player, &MediaPlayer::playbackStateChanged, this, &MediaViewerView::refreshVideoControls);
    connect(m_player, &MediaPlayer::positionChanged, this, &MediaViewerView::refreshVideoControls);
    connect(m_player, &MediaPlayer::durationChanged, this, &MediaViewerView::refreshVideoControls);
    connect(m_player, &MediaPlayer::errorOccurred, this, [this](MediaPlayer::Error error, const QString& text) {
        // Errors count only while a video is shown. Those raised while the player is being reset
        // for another item, or after fail() has already set its text, would otherwise overwrite
        // what is on screen.
        if (error == MediaPlayer::NoError || m_shows != Shows::video)
            return;
        // Without the multimedia module the player says why.
        if (m_player->moduleMissing())
            fail(videoFailedText + QStringLiteral(": ") + text + QStringLiteral("."));
        else
            fail(videoFailedText + QStringLiteral(": файл повреждён или не поддерживается."));
    });
    return m_player;
}

QString MediaViewerView::statusText() const
{
    // isVisibleTo() asks whether the label would show if this view did, so the answer holds for a
    // view that is not on screen itself.
    if (m_photoFailed->isVisibleTo(this))
        return m_photoFailed->text();
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

bool MediaViewerView::spinning() const { return m_spinner->isVisibleTo(this); }
QString MediaViewerView::authorText() const { return m_author->text(); }
QString MediaViewerView::positionText() const { return m_position->text(); }

// Restarts the view for the current item, also when it is the same one: old answers are made
// stale, the player and the surface are emptied, the texts and buttons are set, and the load
// begins last. Without an item the texts are cleared and nothing is loaded.
void MediaViewerView::showCurrent()
{
    // Raised before anything else, so whatever the former load still delivers no longer matches.
    const quint64 generation = ++m_shownRevision;
    if (m_player) {
        // The player itself is kept for the next video; only its playback and its source go.
        m_player->stop();
        m_player->setSource({});
    }
    // A new item does not inherit the wish to play from the one before; videoLoaded sets it again
    // when there is something to play.
    m_visibilityGate.resumeWhenVisible = false;
    m_surface->clear();
    m_loading.reset();
    const ViewerItem* item = m_state.current();
    // Kept as a signed number: for an empty list count - 1 below is then -1, where an unsigned
    // size would wrap to a huge value and show the next arrow.
    const int count = int(m_state.items().size());
    // The arrows stop at the ends of the list. Of three items, index 0 has only the next arrow,
    // index 1 both, and index 2 only the previous one.
    m_previous->setVisible(item && m_state.index() > 0);
    m_next->setVisible(item && m_state.index() < count - 1);
    m_position->setText(viewerPositionText(m_state.index(), count));
    refreshFavorite();
    if (!item) {
        m_shows = Shows::nothing;
        m_captionText.clear();
        m_caption->clear();
        refreshFileButtons();
        m_author->clear();
        m_date->clear();
        place();
        return;
    }
    m_captionText = item->message ? ChatGallery::caption(*item->message).value_or(QString()) : QString();
    // The label itself may hold a shortened text after place(); the accessible name keeps the
    // caption whole.
    m_caption->setAccessibleName(m_captionText);
    refreshFileButtons();
    if (item->message) {
        m_author->setText(ChatGallery::author(*item->message, m_state.myId()));
        m_date->setText(RuDateFormat::format(item->message->createdAt, u"dd.MM.yyyy, HH:mm", m_zone));
    } else {
        m_author->clear();
        m_date->clear();
    }
    m_shows = Shows::loading;
    // Needed before place(), which picks the spinner for a photo and the status text for a video
    // by this flag.
    m_video = isVideo(item->attachment);
    m_status->setText(QStringLiteral("Загрузка…"));
    place();
    // The ticket is what results are matched by; the returned address is what progress reports are
    // matched by.
    m_loading = m_loader->load(generation, *item, maxPictureSide);
}

// Follows both a change of item and a change of the starred ids. It only reads the state, so it
// can be called at any time, also without an item.
void MediaViewerView::refreshFavorite()
{
    const ViewerItem* item = m_state.current();
    m_favorite->setVisible(item && item->message && m_favorites->writable());
    const bool starred = item && item->message && m_state.favoriteIDs().contains(item->message->id);
    m_favorite->setSymbol(starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
                          starred ? ChatGallery::Texts::favoriteRemove : ChatGallery::Texts::favoriteAdd);
}

void MediaViewerView::reloadFavorites() { m_favorites->reload(); }

void MediaViewerView::fail(const QString& text)
{
    // Changed before the player stops, so that an error raised by stop() meets a state other than
    // video and does not come back here with another text.
    m_shows = Shows::failure;
    m_status->setText(text);
    if (m_player)
        m_player->stop();
    place();
}

// The thumbnail shows only while the picture itself is still on its way.
void MediaViewerView::showPreview(quint64 ticket, const QImage& preview)
{
    if (ticket != m_shownRevision || m_shows != Shows::loading)
        return;
    // Counting the thumbnail as a picture has two effects: a failure of the full picture now
    // leaves it standing, and a preview that comes after the full picture is refused by the check
    // above.
    m_shows = Shows::picture;
    m_picture->setImage(preview);
    place();
}

// Only commands the player. The button's symbol follows from playbackStateChanged through
// refreshVideoControls(), so it shows what the player does and not what was asked.
void MediaViewerView::togglePlay()
{
    if (m_shows != Shows::video || !m_player)
        return;
    if (m_player->playbackState() == MediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void MediaViewerView::refreshVideoControls()
{
    if (!m_player)
        return;
    const bool playing = m_player->playbackState() == MediaPlayer::PlayingState;
    m_play->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                      playing ? QStringLiteral("Пауза") : QStringLiteral("Воспроизвести"));
    // The player counts in 64 bits and the slider in int, so larger values are capped at INT_MAX
    // and cannot turn negative. The range goes before the value, because the slider clamps a value
    // to the range it has: a fresh range of 0 to 0 would hold the handle at 0.
    m_seek->setRange(0, int(std::min<qint64>(m_player->duration(), INT_MAX)));
    // While the user holds the handle, playback must not pull it away from under the pointer.
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(durationText(m_player->position()) + QStringLiteral(" / ") + durationText(m_player->duration()));
}

// The one layout pass, run after each change of the display state, the caption, the size or the
// text scale. It derives everything afresh from those, so an extra call does no harm. The arrows
// get only their place here; showCurrent() decides whether they are visible.
void MediaViewerView::place()
{
    // True only once the video can play. While it loads or after it failed, no strip is kept for
    // the controls and the status text is centred in the whole media area.
    const bool video = m_shows == Shows::video;
    const bool captioned = !m_captionText.isEmpty();
    int captionWidth = 0, captionHeight = 0;
    if (captioned) {
        const int width = std::max(0, this->width() - 48);
        // The 34 are the label's 32 of side padding and 2 to spare. In an 800 wide view the limit
        // is 800 - 48 = 752: a text 200 wide gets a label of 234 and wraps at 202, and a text 1000
        // wide gets 752 and wraps at 720.
        captionWidth = std::min(width, m_caption->fontMetrics().horizontalAdvance(m_captionText) + 34);
        // At most three lines, the third ending in «…» when the text goes on.
        // Within the label's 16 of padding at each side.
        const WrappedLines lines = WrappedLines::of(m_captionText, m_caption->font(), std::max(1, captionWidth - 32),
                                                    captionLines);
        // The label receives the wrapped lines, while m_captionText stays whole, so a wider window
        // can bring back words that were cut.
        m_caption->setText(lines.lines.join(u'\n'));
        // Measured after setText(), as the height is that of the text the label holds at the
        // moment.
        captionHeight = m_caption->heightForWidth(captionWidth);
    }
    const ViewerLayout layout = ViewerLayout::of(size(), video, captioned);
    m_topBar->setGeometry(layout.topBar);
    m_picture->setGeometry(layout.stage);
    m_surface->setGeometry(layout.stage);
    m_status->setGeometry(layout.stage.adjusted(40, 0, -40, 0));
    // m_video keeps the kind of the last item when the list becomes empty, so the empty state has
    // to be excluded by itself.
    const bool picture = !m_video && m_shows != Shows::nothing;
    m_spinner->move(layout.stage.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_spinner->setVisible(picture && m_shows == Shows::loading);
    const bool photoFailed = picture && m_shows == Shows::failure;
    m_photoFailed->setVisible(photoFailed);
    // Emptied on each pass: paintEvent() draws the symbol whenever this rectangle is not empty,
    // and it would otherwise outlast the failure.
    m_photoFailedSymbol = {};
    if (photoFailed) {
        // The symbol, 8 points and the text, centred as one column. The symbol is set in a
        // 40-point font: its box is that of a 40-point glyph, at the text scale.
        const int symbol = int(std::lround(KitIcons::boxFor(40 * ViewTheme::current().textScale())));
        constexpr int spacing = 8;
        const QRect column = layout.stage.adjusted(40, 0, -40, 0);
        const int textHeight = m_photoFailed->heightForWidth(column.width());
        // With a symbol of 48 and a text 20 high the column is 48 + 8 + 20 = 76. Around a centre
        // at y 300 it starts at 262, the text starts at 318, and the column ends at 338.
        const int top = column.center().y() - (symbol + spacing + textHeight) / 2;
        m_photoFailedSymbol = QRect(column.center().x() - symbol / 2, top, symbol, symbol);
        m_photoFailed->setGeometry(column.x(), top + symbol + spacing, column.width(), textHeight);
    }
    m_previous->setGeometry(layout.previous);
    m_next->setGeometry(layout.next);
    m_controls->setGeometry(layout.controls);
    m_picture->setVisible(m_shows == Shows::picture);
    m_surface->setVisible(video);
    m_controls->setVisible(video);
    // Only a video uses this label; a photo has the spinner while it loads and its own label when
    // it fails.
    m_status->setVisible(m_video && (m_shows == Shows::loading || m_shows == Shows::failure));
    m_caption->setVisible(captioned);
    if (captioned) {
        m_caption->setGeometry((this->width() - captionWidth) / 2, layout.captionBottom - captionHeight, captionWidth,
                               captionHeight);
        m_caption->raise();
    }
    // Raised after the caption, so the bar and the arrows stay on top and clickable where a tall
    // caption or the picture reaches under them.
    m_topBar->raise();
    m_previous->raise();
    m_next->raise();
    // The children repaint by themselves, but the failure symbol is painted by this widget and
    // needs the request.
    update();
}

QPalette MediaViewerView::viewerPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(28, 28, 30));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(44, 44, 46));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    return palette;
}

// Null is accepted: the file buttons then hide, the menu leaves out their entries and
// runFileAction() does nothing.
void MediaViewerView::setDownloads(MediaDownloads* downloads)
{
    m_downloads = downloads;
    refreshFileButtons();
}

// Gives the whole caption, not the lines the label was cut to.
QString MediaViewerView::captionText() const { return m_caption->isVisibleTo(this) ? m_captionText : QString(); }

// Needs both a message and a handler in the state. The handler is called through a local copy,
// which stays alive even if the state's own is replaced during the call.
void MediaViewerView::goToChat()
{
    const ViewerItem* item = m_state.current();
    if (!item || !item->message || !m_state.showInChat())
        return;
    // The viewer closes after the chat was asked, as the message's pane comes forward.
    const std::function<void(const QString&)> show = m_state.showInChat();
    show(item->message->id);
    if (m_close)
        m_close();
}

QString MediaViewerView::dateText() const { return m_date->text(); }

void MediaViewerView::refreshFileButtons()
{
    const ViewerItem* item = m_state.current();
    m_showInChat->setVisible(item && item->message && m_state.showInChat());
    const bool files = item && m_downloads;
    // The item is read only after files has proved it is there. A video has no picture to put on
    // the clipboard, so it gets no copy button.
    m_copy->setVisible(files && !isVideo(item->attachment));
    m_save->setVisible(files);
    m_reveal->setVisible(files);
}

void MediaViewerView::setHover(bool hover)
{
    const qreal target = hover ? 1.0 : 0.0;
    // Repeated calls with the same hover state must not restart a running fade.
    if (target == m_arrowsOpacity)
        return;
    m_arrowsOpacity = target;
    for (auto [effect, animation] : {std::pair{m_previousFade, m_previousAnimation}, std::pair{m_nextFade, m_nextAnimation}}) {
        animation->stop();
        // Starts from the opacity reached so far. If the pointer leaves when an arrow is at 0.4,
        // it fades from 0.4 to 0 without first jumping to 1.
        animation->setStartValue(effect->opacity());
        animation->setEndValue(target);
        animation->start();
    }
}

void MediaViewerView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHover(true);
}

// Moving onto a child such as an arrow or the bar is no leave for the view, so the arrows stay
// while the pointer is on them.
void MediaViewerView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHover(false);
}

// Offers the same actions under the same conditions as the bar's buttons, and an empty menu when
// there is no item. The menu is a child of the view; a caller that wants it gone sooner arranges
// that, as contextMenuEvent() does.
QMenu* MediaViewerView::makeMenu()
{
    auto* menu = new QMenu(this);
    menu->setPalette(viewerPalette());
    const ViewerItem* item = m_state.current();
    if (!item)
        return menu;
    if (item->message && m_favorites->writable()) {
        // The id is copied into the action, so the mark goes to the message the menu was opened on
        // even if the viewer has moved on. The file entries and the way to the chat take the item
        // that is current when they are chosen.
        const QString id = item->message->id;
        const bool starred = m_state.favoriteIDs().contains(id);
        menu->addAction(starred ? ChatGallery::Texts::favoriteRemove : ChatGallery::Texts::favoriteAdd, this,
                        [this, id] { m_favorites->toggle(id); });
    }
    if (m_downloads) {
        if (!isVideo(item->attachment))
            menu->addAction(copyText, this, &MediaViewerView::copyCurrent);
        menu->addAction(saveText, this, &MediaViewerView::saveCurrent);
        menu->addAction(revealText, this, &MediaViewerView::revealCurrent);
    }
    if (item->message && m_state.showInChat()) {
        menu->addSeparator();
        menu->addAction(ChatGallery::Texts::showInChat, this, &MediaViewerView::goToChat);
    }
    return menu;
}

void MediaViewerView::contextMenuEvent(QContextMenuEvent* event)
{
    // Over the bar, or with nothing shown, the event takes Qt's default course.
    if (!m_state.current() || m_topBar->geometry().contains(event->pos()))
        return QWidget::contextMenuEvent(event);
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        // The menu was never shown, so nothing else would close it; closing it here triggers the
        // deletion requested above.
        menu->close();
        return;
    }
    // popup() returns at once, unlike exec(), so the menu has to delete itself when it closes.
    menu->popup(event->globalPos());
}

void MediaViewerView::copyCurrent()
{
    if (const ViewerItem* item = m_state.current())
        runFileAction(MediaDownloads::Action::copy, *item);
}

void MediaViewerView::saveCurrent()
{
    if (const ViewerItem* item = m_state.current())
        runFileAction(MediaDownloads::Action::saveAs, *item);
}

void MediaViewerView::revealCurrent()
{
    if (const ViewerItem* item = m_state.current())
        runFileAction(MediaDownloads::Action::showInFolder, *item);
}

// The item is taken by value because the action goes on after this call, while the list may
// change. The answer comes only while the view lives, which makes capturing this sound.
void MediaViewerView::runFileAction(MediaDownloads::Action action, ViewerItem item)
{
    if (!m_downloads)
        return;
    using Action = MediaDownloads::Action;
    m_downloads->start(action, std::move(item), QPointer<QWidget>(window()), this, [this, action](bool done) {
        // Only a copy announces success. For saving, true also covers a cancelled dialog, so a
        // message would claim a file that may not exist. A failure is told for all three, with one
        // text for saving and another for copying and showing.
        if (done && action == Action::copy)
            m_state.setToast(QStringLiteral("Скопировано"));
        else if (!done)
            m_state.setToast(action == Action::saveAs ? ChatGallery::Texts::saveFailed : ChatGallery::Texts::shareFailed);
    });
}

void MediaViewerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The caption wraps by the view's width, so a resize needs the whole pass and not just new
    // rectangles.
    place();
}

void MediaViewerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Covers the full rectangle on each paint, as the opaque attribute set in the constructor
    // demands. The media, the bar and the labels are children and paint over it.
    painter.fillRect(rect(), Qt::black);
    if (!m_photoFailedSymbol.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("photo"), m_photoFailedSymbol, QColor(255, 255, 255, 153));
    }
}

} // namespace qelt
