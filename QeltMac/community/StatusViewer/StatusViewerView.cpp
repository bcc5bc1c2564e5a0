/*
 * Shows one status at a time: media at the back, shades, progress bars and texts over it, then the
 * author row, buttons and pills. The model holds the current status; its changed signal runs
 * rebuild, which swaps the media view, photo and caption, after which refreshControls sets what
 * the controls say and layoutChildren places them. The controls are real widgets that take clicks,
 * but eventFilter swallows their painting: buildChrome renders them into cached images that
 * paintOverlay draws. A change to a control's look therefore has to reach invalidateChrome, or its
 * old picture stays. Plain photos come through loadPhoto, and photoArrived tells the gate once one
 * is there.
 */
#include "StatusViewer/StatusViewerView.h"

#include "Api/AppConfig.h"
#include "ChatInfo/ChatLinks.h"
#include "MediaViewer/MacStatusVideoPlayer.h"
#include "MediaViewer/ProtectedStoryMediaMac.h"
#include "MediaViewer/ViewerButton.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusTexts.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusViewer/StatusViewerModel.h"
#include "Statuses/StatusesSection.h"
#include "VideoKit/VideoSurface.h"
#include "VideoKit/MediaPlayer.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace qelt {

// refreshControls gives this tint to the filled heart of a liked status; otherwise the heart is
// white.
const QColor StatusViewerView::likedColor = QColor::fromRgbF(1.0, 77.0 / 255.0, 109.0 / 255.0);

namespace {

constexpr int headerInset = 16;
constexpr int headerTop = 12;
constexpr int barHeight = 3;
constexpr int barSpacing = 4;
constexpr int rowHeight = 36;
// The bottom block's insets: 36 above the caption (or the pills), 18 below the pills.
constexpr int bottomTopInset = 36, bottomBottomInset = 18, pillHeight = 32;

// A black gradient drawn once into an image, its alpha running evenly from the top edge to the
// bottom one. Both sides are held to at least 1, because a zero-sized QImage is null and cannot be
// painted on.
QImage verticalShade(int width, int height, int fromAlpha, int toAlpha)
{
    QImage strip(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    QLinearGradient g(0, 0, 0, strip.height());
    g.setColorAt(0, QColor(0, 0, 0, fromAlpha));
    g.setColorAt(1, QColor(0, 0, 0, toAlpha));
    p.fillRect(strip.rect(), g);
    return strip;
}
constexpr int arrowSide = 38;

// The header row: the 36-point avatar, or the name over the time left where the text
// scale makes them taller.
int authorRowHeight()
{
    const ViewTheme& theme = ViewTheme::current();
    const QFontMetrics name(theme.styleFont(KitTextStyle::headline));
    const QFontMetrics life(theme.styleFont(KitTextStyle::caption));
    return std::max(rowHeight, name.height() + 2 + life.height());
}

QString countText(qint64 count)
{
    // A negative count is shown as 0, so -1 reads "0".
    return QString::number(std::max<qint64>(0, count));
}

// The pills' and the views' glyph is set in their row's body font: it grows with the count
// beside it.
double countGlyphSide()
{
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
}

// Left of the count: the glyph and the row's 6 points.
int countGlyphAdvance()
{
    // Rounded up, so a glyph 17.2 wide takes 18 and its count starts at 24. The pills, viewsRect,
    // paintViews and layoutChildren all use this advance; a different value in one of them would
    // cut a count or lay it over its glyph.
    return int(std::ceil(countGlyphSide())) + 6;
}

} // namespace

// The header's author: avatar, name line and the time left, as one button.
class StatusViewerView::AuthorBlock final : public QAbstractButton {
public:
    explicit AuthorBlock(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    // Keeps copies of what paintEvent draws. With these arguments it hides QWidget::show(), so the
    // view shows and hides the block through setVisible.
    void show(const StatusItem& item, const std::optional<QString>& life)
    {
        m_item = item;
        m_life = life;
        setToolTip(item.mine ? QStringLiteral("Мой статус") : QStringLiteral("Открыть карточку"));
        // Painted, so a screen reader is told what is drawn: the name, the time left, the action.
        const QString name = item.mine ? QStringLiteral("Мой статус") : item.author.displayName();
        // An empty life label is left out, or the spoken name would end in a bare comma.
        setAccessibleName(life && !life->isEmpty() ? name + QStringLiteral(", ") + *life : name);
        setAccessibleDescription(item.mine ? QString() : toolTip());
        update();
    }
    QSize sizeHint() const override { return {260, authorRowHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        UserAvatarInput input;
        input.url = m_item.author.avatarUrl;
        input.firstName = m_item.author.firstName;
        input.lastName = m_item.author.lastName;
        input.radius = 18;
        input.colorUserID = m_item.author.id;
        UserAvatar::paintLook(painter, QRectF(0, (height() - 36) / 2.0, 36, 36),
                              UserAvatar::look(input, ViewTheme::current().colors().palette));
        const ViewTheme& theme = ViewTheme::current();
        const QFont nameFont = theme.styleFont(KitTextStyle::headline);
        const QFont lifeFont = theme.styleFont(KitTextStyle::caption);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics lifeMetrics(lifeFont);
        // The name over the time left, centred beside the avatar, each line as tall as its font.
        const int block = nameMetrics.height() + (m_life ? 2 + lifeMetrics.height() : 0);
        const int top = (height() - block) / 2;
        // The text starts at 46: the avatar's 36 and a gap of 10.
        const QRect text(46, 0, width() - 46, height());
        painter.setPen(Qt::white);
        painter.setFont(nameFont);
        const QString name = m_item.mine ? QStringLiteral("Мой статус") : m_item.author.displayName();
        painter.drawText(QRect(text.left(), top, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(name, Qt::ElideRight, text.width()));
        if (m_life) {
            QColor dim(Qt::white);
            dim.setAlphaF(0.8);
            painter.setPen(dim);
            painter.setFont(lifeFont);
            painter.drawText(QRect(text.left(), top + nameMetrics.height() + 2, text.width(), lifeMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             lifeMetrics.elidedText(*m_life, Qt::ElideRight, text.width()));
        }
    }

private:
    StatusItem m_item;
    std::optional<QString> m_life;
};

// A capsule with a glyph and a count: the like and comments pills.
class StatusViewerView::CountPill final : public QAbstractButton {
public:
    CountPill(QString symbol, const QString& help, QWidget* parent)
        : QAbstractButton(parent), m_symbol(std::move(symbol)), m_help(help)
    {
        setToolTip(help);
        setAccessibleName(help);
        setCursor(Qt::PointingHandCursor);
    }
    // The new count can change the pill's width, so updateGeometry is called here, and the view's
    // layoutChildren has to run afterwards to place the pill by its new sizeHint.
    void show(const QString& symbol, const QColor& tint, qint64 count)
    {
        m_symbol = symbol;
        m_tint = tint;
        // The count is kept as the button's own text. sizeHint, paintEvent and the accessible name
        // below read it back, so it is set before them.
        setText(countText(count));
        // The count is painted: a screen reader is told it with the action, "Нравится: 3".
        setAccessibleName(m_help + QStringLiteral(": ") + text());
        updateGeometry();
        update();
    }
    // Padding, glyph, count, padding. A glyph advance of 24 and a count 16 wide give 12 + 24 + 16
    // + 12 = 64. The font must match the one in paintEvent, or the count would not fit the width
    // measured for it.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
        return {12 + countGlyphAdvance() + metrics.horizontalAdvance(text()) + 12, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The whole pill dims while disabled, as the like pill is while its like is in flight.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        QColor fill(Qt::white);
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const double side = countGlyphSide();
        KitIcons::paint(painter, m_symbol, QRectF(12, (height() - side) / 2, side, side), m_tint,
                        KitIcons::Weight::semibold);
        painter.setPen(Qt::white);
        painter.setFont(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
        const int textLeft = 12 + countGlyphAdvance();
        painter.drawText(QRect(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString m_symbol;
    // The action's name alone. The accessible name is made anew from it at each count, so counts
    // do not pile up behind one another.
    QString m_help;
    QColor m_tint = Qt::white;
};

// The layer over the media and under the controls; it never takes the pointer.
class StatusViewerView::Overlay final : public QWidget {
public:
    explicit Overlay(StatusViewerView* view) : QWidget(view), m_view(view)
    {
        // Clicks pass through to the view beneath, whose mouseReleaseEvent steps between statuses.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Shades, bars and the centre glyph: nothing a reader needs; what it paints that
        // says something has an element of its own.
        setAccessibleHidden(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_view->paintOverlay(painter);
    }

private:
    StatusViewerView* m_view;
};

// Lets through web, mail and phone addresses only. One with another scheme, such as file:, or with
// none at all is refused. rebuild asks it when choosing a caption's links and again when one is
// opened.
bool StatusViewerView::opensLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("tel");
}

// The symbols and help texts given here are starting values: refreshControls sets those of pause
// and sound by state, and the symbol, tint and count of both pills.
StatusViewerView::StatusViewerView(StatusViewerModel& model, StatusViewerActions actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(std::move(actions)),
      m_author(new AuthorBlock(this)),
      m_pause(new ViewerButton(QStringLiteral("pause.fill"), QStringLiteral("Пауза (пробел)"), 15, true, this)),
      m_sound(new ViewerButton(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Выключить звук"), 15, true, this)),
      m_more(new ViewerButton(QStringLiteral("ellipsis"), QStringLiteral("Ещё"), 16, false, this)),
      m_close(new ViewerButton(QStringLiteral("xmark"), QStringLiteral("Закрыть (Esc)"), 15, true, this)),
      m_previous(new ViewerButton(QStringLiteral("chevron.left"), QStringLiteral("Предыдущий (←)"), 18, true, this)),
      m_next(new ViewerButton(QStringLiteral("chevron.right"), QStringLiteral("Следующий (→)"), 18, true, this)),
      m_like(new CountPill(QStringLiteral("heart"), QStringLiteral("Нравится"), this)),
      m_comments(new CountPill(QStringLiteral("bubble.left"), StatusTexts::comments, this)),
      m_surface(new VideoSurface(this)), m_overlay(new Overlay(this))
{
    // Promises Qt that paintEvent covers every pixel, so nothing is cleared beforehand. paintEvent
    // keeps this by filling black wherever the protected picture does not lie.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The video must not take clicks or hover: both belong to the view.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->hide();
    m_photoSpinner = new KitSpinner(20, this);
    m_photoSpinner->setColor(Qt::white);
    m_photoSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_photoSpinner->hide();
    // The views and the failure text are painted: these empty elements over them say them.
    for (QWidget** mark : {&m_viewsMark, &m_failureMark}) {
        *mark = new QWidget(this);
        (*mark)->setAttribute(Qt::WA_TransparentForMouseEvents);
        // An accessible leaf of static text, so that a reader meets the words that are otherwise
        // only painted. markPainted gives both marks their place, name and visibility.
        setAccessibleLeaf(*mark, QAccessible::StaticText);
        (*mark)->hide();
    }
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        const std::optional<StatusItem> item = m_model.currentItem();
        if (!item || !m_actions.menu)
            return;
        // On the heap, because popup returns at once and the menu lives on until it closes and
        // deletes itself.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        m_actions.menu(*menu, *item);
        // The callback may add nothing for this status. Such a menu is never opened, so it would
        // never close either and has to be deleted by hand.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    // These filters are what keep the controls from painting themselves and what marks the strips
    // stale. The caption gets its own in rebuild, each time it is made.
    for (QWidget* child : std::initializer_list<QWidget*>{m_author, m_pause, m_sound, m_more, m_close, m_previous,
                                                          m_next, m_like, m_comments})
        child->installEventFilter(this);
    // The header's round buttons on a faint white disc, the arrows on a dark one that is
    // not drawn while there is no step that way; a click there then falls to the media.
    for (ViewerButton* button : {m_pause, m_sound, m_close})
        button->setDiscColor(QColor(255, 255, 255, 31));
    for (ViewerButton* arrow : {m_previous, m_next}) {
        arrow->setDiscColor(QColor(0, 0, 0, 89));
        arrow->setVanishesWhenDisabled(true);
        arrow->setWeight(KitIcons::Weight::bold);
    }
    // Borderless buttons, unlike the media viewer's plain ones: held down, the symbol dims.
    for (ViewerButton* button : {m_pause, m_sound, m_more, m_close, m_previous, m_next})
        button->setDimsWhenPressed(true);

    connect(m_author, &QAbstractButton::clicked, this, [this] {
        // The status is asked for at the click, not kept from an earlier rebuild, so the action
        // gets the one that is current now. The like and comments pills do the same.
        if (const std::optional<StatusItem> item = m_model.currentItem(); item && m_actions.openAuthor)
            m_actions.openAuthor(item->author);
    });
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_model.togglePause(); });
    connect(m_sound, &QAbstractButton::clicked, this, [this] {
        m_model.section().setMuted(!m_model.section().isMuted());
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.close(); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_model.previous(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_model.next(); });
    connect(m_like, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<StatusItem> item = m_model.currentItem(); item && m_actions.like)
            m_actions.like(*item);
    });
    connect(m_comments, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<StatusItem> item = m_model.currentItem(); item && m_actions.comments)
            m_actions.comments(*item);
    });

    connect(&m_model, &StatusViewerModel::changed, this, &StatusViewerView::rebuild);
    // A new text scale changes the pills' widths: laid out again, then drawn.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &StatusViewerView::layoutChildren);
    connect(&m_model.section(), &StatusesSection::changed, this, &StatusViewerView::refreshControls);
    // The bars move on their own only while a photo runs or a video plays.
    m_barsTimer.setInterval(33);
    // Each tick repaints the bars' strip alone, about thirty times a second; paintBars then reads
    // the progress from the model.
    connect(&m_barsTimer, &QTimer::timeout, this, [this] { m_overlay->update(barsRect()); });
    // Once a minute the controls are refreshed so that the time left moves on even when nothing
    // else happens.
    m_lifeTimer.setInterval(60'000);
    connect(&m_lifeTimer, &QTimer::timeout, this, &StatusViewerView::refreshControls);
    // Comes last: it uses the controls, the overlay, the spinner and both marks, which must all
    // exist by then.
    rebuild();
}

StatusViewerView::~StatusViewerView() = default;

QWidget* StatusViewerView::pauseButton() const { return m_pause; }
QWidget* StatusViewerView::soundButton() const { return m_sound; }
QWidget* StatusViewerView::likePill() const { return m_like; }
QWidget* StatusViewerView::authorButton() const { return m_author; }
QWidget* StatusViewerView::commentsPill() const { return m_comments; }

bool StatusViewerView::showsViews() const
{
    // Every status shows its views beside the pills, whoever watches it.
    return m_model.currentItem().has_value();
}
QWidget* StatusViewerView::previousArrow() const { return m_previous; }
QWidget* StatusViewerView::nextArrow() const { return m_next; }
QWidget* StatusViewerView::overlay() const { return m_overlay; }

// In the view's coordinates, which are also the overlay's, as the overlay covers the whole view.
// In a view narrower than both insets the width is 0 rather than negative.
QRect StatusViewerView::barsRect() const
{
    return {headerInset, headerTop, std::max(0, width() - 2 * headerInset), barHeight};
}

// Runs at every change of the model, so each part first checks whether its own source has changed.
// A new like count, for instance, must not restart a photo's loading or replace the caption.
void StatusViewerView::rebuild()
{
    const std::optional<StatusItem> item = m_model.currentItem();
    StoryMediaLoader114* loader = m_model.protectedLoader();
    // The pointer serves only to tell one medium from another. A protected loader comes first:
    // where there is one, it stands for the medium even if a video exists too.
    QObject* media = loader ? static_cast<QObject*>(loader) : static_cast<QObject*>(m_model.video());
    const QString id = item ? item->id : QString();
    // The same status may come back with another medium, and the same medium pointer may meet
    // another status, so both are compared.
    if (media != m_shownMedia || id != m_shownID) {
        m_shownMedia = media;
        m_shownID = id;
        delete m_protected;
        // Needs the gate as well as the loader. It is lowered beneath the video surface and the
        // spinner, and takes no pointer, so that clicks on it reach the view.
        if (loader && m_model.gate()) {
            m_protected = new ProtectedStoryMediaMac(loader, m_model.gate(), this);
            m_protected->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_protected->lower();
            m_protected->show();
        }
        // The order sets the stack: first the overlay above the media, then the controls above the
        // overlay, and the caption last. The controls must lie above it to be the widgets under
        // the pointer, although the overlay draws their pictures.
        m_overlay->raise();
        for (QWidget* control : std::initializer_list<QWidget*>{m_author, m_pause, m_sound, m_more, m_close,
                                                                m_previous, m_next, m_like, m_comments})
            control->raise();
        delete m_caption;
        m_caption = nullptr;
        if (const std::optional<QString> caption = item ? item->shownCaption() : std::nullopt) {
            QList<TextLink> links;
            for (const TextLink& link : ChatLinks::find(*caption)) {
                // A link of a refused scheme is dropped from the list, so it stays plain text in
                // the caption.
                if (opensLink(QUrl(link.url)))
                    links << link;
            }
            m_caption = new LinkifiedText(*caption, links, QColor(Qt::white), this);
            // The callback is copied into the lambda, so the caption does not reach back into the
            // view for it. With no callback set, the system opens the address.
            m_caption->setOpenURL([open = m_actions.openLink](const QUrl& url) {
                if (!opensLink(url))
                    return;
                if (open)
                    open(url);
                else
                    QDesktopServices::openUrl(url);
            });
            m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            followTextSize(m_caption, 16);
            m_caption->setMaximumLines(4);
            setTextColor(m_caption, Qt::white);
            // The caption is chrome too: its paint is swallowed as the buttons' are, and its font
            // changes reach eventFilter, which lays the view out again.
            m_caption->installEventFilter(this);
            m_caption->show();
            m_caption->raise();
        }
        invalidateChrome();
    }
    // A plain photo is asked for again for each status and each gate: its time is the gate's.
    StatusPlaybackGate* photoGate = item && item->isPhoto() && !m_protected ? m_model.gate() : nullptr;
    // A new gate for the same status loads the picture again, because that gate needs its own
    // photoReady before the time can run. With gate and id unchanged, the photo on screen is kept.
    if (photoGate != m_photoGate || (photoGate && id != m_photoID)) {
        // Gate and id are set before loadPhoto: a cached picture arrives within that very call,
        // and photoArrived would turn it away if it still found the old ones.
        m_photoGate = photoGate;
        m_photoID = photoGate ? id : QString();
        m_photo = QImage();
        m_photoState = PhotoState::none;
        if (photoGate)
            loadPhoto(*item);
    }
    m_photoSpinner->setVisible(m_photoState == PhotoState::loading);
    if (m_protected)
        m_protected->setVideo(m_model.video());
    MacStatusVideoPlayer* video = m_model.video();
    // Only an unprotected video is drawn on the surface; with a loader, the protected view has
    // been handed the video just above.
    const bool plainVideo = video && !loader && video->player();
    m_surface->setVisible(plainVideo);
    // Compared first, so that a rebuild during playback does not set the same sink on the player
    // again.
    if (plainVideo && video->player()->videoSink() != m_surface->sink())
        video->player()->setVideoSink(m_surface->sink());
    // Qt's UniqueConnection does not work for lambdas, so the pointer is remembered instead.
    // Without it, each rebuild for the same video would add one more progress connection.
    if (video && video != m_connectedVideo) {
        m_connectedVideo = video;
        connect(video, &MacStatusVideoPlayer::isPlayingChanged, m_overlay, qOverload<>(&QWidget::update),
                Qt::UniqueConnection);
        connect(video, &MacStatusVideoPlayer::progressChanged, this, [this] { m_overlay->update(barsRect()); });
    }
    // These connections are asked for at every rebuild; UniqueConnection makes the repeats do
    // nothing. Both the view and the overlay are repainted, since the picture is on one and the
    // glyph and failure text are on the other.
    if (StatusPlaybackGate* gate = m_model.gate()) {
        connect(gate, &StatusPlaybackGate::isReadyChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::isReadyChanged, m_overlay, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::hasFailedChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::hasFailedChanged, m_overlay, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::hasFailedChanged, this, &StatusViewerView::markPainted, Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::isPhotoHeldChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::isPhotoHeldChanged, m_overlay, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::shouldPlayChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        connect(gate, &StatusPlaybackGate::shouldPlayChanged, m_overlay, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    }
    refreshControls();
    // refreshControls lays out too, but it returns early when there is no status or gate. This
    // call covers that case and clears the painted marks through markPainted.
    layoutChildren();
    update();
    m_overlay->update();
}

// Brings the controls in line with the model and the section without touching the media or the
// caption. Runs from rebuild, on a change in the section, each minute, and when the view is shown.
void StatusViewerView::refreshControls()
{
    const std::optional<StatusItem> item = m_model.currentItem();
    const bool shown = item && m_model.gate();
    for (QWidget* child : std::initializer_list<QWidget*>{m_author, m_pause, m_more, m_close, m_previous, m_next,
                                                          m_like, m_comments})
        child->setVisible(shown);
    // A photo has no sound button. The item may be read here because shown is true only when there
    // is one.
    m_sound->setVisible(shown && !item->isPhoto());
    if (!shown)
        return;
    m_author->show(*item, m_model.section().lifeLabel(*item, Date::now()));
    const bool paused = m_model.pausedByUser();
    m_pause->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"),
                       paused ? QStringLiteral("Продолжить (пробел)") : QStringLiteral("Пауза (пробел)"));
    const bool muted = m_model.section().isMuted();
    m_sound->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"),
                       muted ? QStringLiteral("Включить звук") : QStringLiteral("Выключить звук"));
    m_like->show(item->likedByMe ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                 item->likedByMe ? likedColor : QColor(Qt::white), item->likes);
    // Disabled while a like for this status is under way, so a second click cannot send another.
    m_like->setEnabled(!m_model.section().likesInFlight().contains(item->id));
    m_comments->show(QStringLiteral("bubble.left"), Qt::white, item->comments);
    m_previous->setEnabled(m_model.canGoBack());
    m_next->setEnabled(m_model.hasNext());
    invalidateChrome();
    // While there is a video the timer runs whether or not it is playing; for a photo it runs only
    // while the gate says its time should pass.
    const bool running = m_model.video() || (m_model.gate() && m_model.gate()->shouldPlay() && item->isPhoto());
    // A hidden view starts no timer. showEvent comes back here once the view is visible, and that
    // starts it.
    if (running && isVisible())
        m_barsTimer.start();
    else
        m_barsTimer.stop();
    // The pills' counts may have changed width above, and the sound button may have come or gone,
    // which moves its neighbours.
    layoutChildren();
}

// Places everything by hand from the view's size. Order matters at the end: markPainted takes its
// rectangles from the pills placed above it.
void StatusViewerView::layoutChildren()
{
    const int w = width();
    const int h = height();
    if (m_protected)
        m_protected->setGeometry(rect());
    m_surface->setGeometry(rect());
    m_photoSpinner->move((w - m_photoSpinner->width()) / 2, (h - m_photoSpinner->height()) / 2);
    m_overlay->setGeometry(rect());
    const int rowTop = headerTop + barHeight + 10;
    const int row = authorRowHeight();
    int right = w - headerInset;
    // Placed from the right edge inwards, 32 wide and 10 apart. In a view 400 wide, close is at
    // 352, more at 310, sound at 268 and pause at 226. With the sound button hidden, pause moves
    // up to 268.
    for (QWidget* button : std::initializer_list<QWidget*>{m_close, m_more, m_sound, m_pause}) {
        if (!button->isVisible() && button != m_sound)
            continue;
        if (button == m_sound && m_sound->isHidden())
            continue;
        right -= 32;
        button->setGeometry(right, rowTop + (row - 32) / 2, 32, 32);
        right -= 10;
    }
    // The author takes what the buttons leave. In the same example right ends at 216, so the block
    // runs from 16 for 216 - 8 - 16 = 192. In a very narrow view its width stops at 0.
    m_author->setGeometry(headerInset, rowTop, std::max(0, right - 8 - headerInset), row);
    m_previous->setGeometry(10, (h - arrowSide) / 2, arrowSide, arrowSide);
    m_next->setGeometry(w - 10 - arrowSide, (h - arrowSide) / 2, arrowSide, arrowSide);
    const QSize like = m_like->sizeHint();
    const QSize comments = m_comments->sizeHint();
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    const QString views = countText(m_model.currentItem() ? m_model.currentItem()->views : 0);
    // The views are painted, not a widget, yet they count towards the row's width; otherwise the
    // pills alone would be centred and the views would hang out to the right.
    const int viewsWidth = showsViews() ? 22 + countGlyphAdvance() + metrics.horizontalAdvance(views) : 0;
    const int rowWidth = like.width() + 22 + comments.width() + viewsWidth;
    const int rowY = h - bottomBottomInset - pillHeight;
    int x = (w - rowWidth) / 2;
    m_like->setGeometry(x, rowY, like.width(), 32);
    x += like.width() + 22;
    m_comments->setGeometry(x, rowY, comments.width(), 32);
    if (m_caption) {
        // At least 20 is kept free on each side, up to a width of 560: a view 500 wide gives 460,
        // one 1000 wide gives 560. The height follows from the wrapped text, and the caption grows
        // upwards from 12 above the pills.
        const int captionWidth = std::min(560, std::max(0, w - 40));
        const int captionHeight = m_caption->heightForWidth(captionWidth);
        m_caption->setGeometry((w - captionWidth) / 2, rowY - 12 - captionHeight, captionWidth, captionHeight);
    }
    markPainted();
    invalidateChrome();
}

// What to say in place of the media, or nothing. A photo fails by its own load state, a video by
// the gate. paintOverlay and markPainted both ask here, so the words drawn and the words read out
// agree.
std::optional<QString> StatusViewerView::failureText() const
{
    const std::optional<StatusItem> item = m_model.currentItem();
    StatusPlaybackGate* gate = m_model.gate();
    // Only a protected story's media view or the video surface shows media; the rest is a failure.
    if (!item || !gate || m_protected || !(item->isPhoto() ? m_photoState == PhotoState::failed : gate->hasFailed()))
        return std::nullopt;
    return item->isPhoto() ? StatusTexts::photoBroken : StatusTexts::statusBroken;
}

// Lays the two accessible marks over the painted views and failure text. It has to run whenever
// either could change: after layout, when a photo arrives, and when the gate's failure changes.
void StatusViewerView::markPainted()
{
    const QRect views = viewsRect();
    m_viewsMark->setVisible(!views.isEmpty());
    if (!views.isEmpty()) {
        // A rectangle that is not empty means there is a current item, since viewsRect returns an
        // empty one without it; so the item can be read below.
        m_viewsMark->setGeometry(views);
        m_viewsMark->setAccessibleName(viewsHelp + QStringLiteral(": ") + countText(m_model.currentItem()->views));
    }
    const std::optional<QString> failure = failureText();
    m_failureMark->setVisible(failure.has_value());
    if (failure) {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body));
        QRect box = metrics.boundingRect(*failure);
        box.moveCenter(rect().center());
        m_failureMark->setGeometry(box);
        m_failureMark->setAccessibleName(*failure);
    }
}

// The top of the shaded block at the bottom. In a view 600 high the pills start at 600 - 18 - 32 =
// 550, so the block starts at 514. A caption 40 high sits at 550 - 12 - 40 = 498 and moves the
// block's top to 462.
int StatusViewerView::bottomBlockTop() const
{
    const int pillsTop = height() - bottomBottomInset - pillHeight;
    const int contentTop = m_caption && !m_caption->isHidden() ? m_caption->y() : pillsTop;
    return std::max(0, contentTop - bottomTopInset);
}

// The widgets whose painting is taken over. eventFilter swallows the paint of what is listed here
// and buildChrome draws it, later entries over earlier ones. A new control must be listed and have
// the event filter, or the overlay will not draw it.
std::vector<QWidget*> StatusViewerView::chromeWidgets() const
{
    std::vector<QWidget*> out{m_author, m_pause, m_sound, m_more, m_close, m_like, m_comments, m_previous, m_next};
    if (m_caption)
        out.push_back(m_caption);
    return out;
}

bool StatusViewerView::isChrome(QObject* watched) const
{
    for (QWidget* widget : chromeWidgets())
        if (widget == watched)
            return true;
    return false;
}

// Only marks the strips stale and asks for a repaint. Several changes in a row cost one rebuild,
// at the next paintOverlay.
void StatusViewerView::invalidateChrome()
{
    m_chromeDirty = true;
    if (m_overlay)
        m_overlay->update();
}

// Renders the controls into two strips, header and bottom, and two arrow sprites. Expects the
// header shade in m_shades.first to be ready, which paintOverlay sees to before calling.
void StatusViewerView::buildChrome()
{
    // Cleared at the start, so a change reported while the strips are being made marks them stale
    // again instead of being lost.
    m_chromeDirty = false;
    const QRect area = rect();
    const int headerHeight = headerTop + barHeight + 10 + authorRowHeight() + 24;
    const int bottomTop = bottomBlockTop();
    // The bottom shade runs over the whole block, from clear at its top to black at .65.
    if (m_shades.second.size() != QSize(area.width(), area.height() - bottomTop))
        m_shades.second = verticalShade(area.width(), area.height() - bottomTop, 0, 166);
    // One strip across the whole width: the shade first, then every shown control that touches it,
    // moved up by the strip's top. A pill at y 550 is drawn at 36 in a strip that starts at 514.
    const auto strip = [&](int top, int height, const QImage& shade, bool shadeAtBottom) {
        QImage image(area.width(), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.drawImage(QPoint(0, shadeAtBottom ? height - shade.height() : 0), shade);
        // Each child paints itself into the strip, as it would on screen.
        m_buildingChrome = true;
        for (QWidget* widget : chromeWidgets()) {
            // The arrows have sprites of their own and would otherwise be drawn twice in a low
            // view, where a strip can reach them.
            if (widget == m_previous || widget == m_next || widget->isHidden()
                || !widget->geometry().intersects(QRect(0, top, area.width(), height)))
                continue;
            // The shadow goes beneath the text, so it is painted before the caption itself.
            if (widget == m_caption)
                paintCaptionShadow(p, *widget, widget->pos() - QPoint(0, top));
            widget->render(&p, widget->pos() - QPoint(0, top), QRegion(), QWidget::DrawChildren);
        }
        m_buildingChrome = false;
        if (shadeAtBottom) {
            p.setRenderHint(QPainter::Antialiasing);
            paintViews(p, QPoint(0, top));
        }
        return image;
    };
    // A single widget as a picture of its own size. Being hidden gives a clear image; the size is
    // at least 1 by 1 so that a painter can work on it.
    const auto sprite = [&](QWidget* widget) {
        QImage image(widget->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (widget->isHidden())
            return image;
        QPainter p(&image);
        m_buildingChrome = true;
        // render sends the widget a paint event that passes through eventFilter; without the flag
        // set around it, the event would be swallowed and the sprite would stay empty.
        widget->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        m_buildingChrome = false;
        return image;
    };
    m_arrows = {sprite(m_previous), sprite(m_next)};
    m_chromeTop = strip(0, headerHeight, m_shades.first, false);
    m_chromeBottom = strip(bottomTop, area.height() - bottomTop, m_shades.second, true);
}

void StatusViewerView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

// One bar for each status of the current group: full before the current one, partly filled at it,
// and track only after it.
void StatusViewerView::paintBars(QPainter& painter, const QRect& rect)
{
    const std::optional<StatusGroup> group = m_model.currentGroup();
    if (!group || group->items.empty())
        return;
    const int count = int(group->items.size());
    // Four statuses over a width of 368 give (368 - 12) / 4 = 89 for each bar, one every 93. With
    // 93 statuses the gaps alone use up the 368, each comes to 0 and nothing is drawn.
    const double each = (rect.width() - barSpacing * (count - 1)) / double(count);
    if (each <= 0)
        return;
    QColor track(Qt::white);
    track.setAlphaF(0.35);
    const int current = m_model.itemIndex();
    double fraction = 0;
    if (MacStatusVideoPlayer* video = m_model.video())
        fraction = video->progress();
    else
        fraction = m_model.photoProgress();
    const auto barAt = [&](int i) { return QRectF(rect.left() + i * (each + barSpacing), rect.top(), each, rect.height()); };
    // Only the running bar moves: the tracks and the finished bars are drawn once.
    const std::tuple<QRect, int, int> key{rect, count, current};
    // The key holds all that the still part depends on: place and size, number of bars, current
    // index. Progress is left out, as it would force a new image at every tick.
    if (m_barsImage.isNull() || m_barsKey != key) {
        m_barsKey = key;
        m_barsImage = QImage(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_barsImage.fill(Qt::transparent);
        QPainter p(&m_barsImage);
        p.setRenderHint(QPainter::Antialiasing);
        // The image starts at its own origin, while barAt answers in the view's coordinates; the
        // shift brings the two together.
        p.translate(-rect.topLeft());
        p.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            p.setBrush(track);
            p.drawRoundedRect(barAt(i), 1.5, 1.5);
            if (i < current) {
                p.setBrush(Qt::white);
                p.drawRoundedRect(barAt(i), 1.5, 1.5);
            }
        }
    }
    painter.drawImage(rect.topLeft(), m_barsImage);
    // The progress is held between 0 and 1, so the fill cannot run past its bar; at 0 nothing is
    // drawn.
    const double filled = std::clamp(fraction, 0.0, 1.0);
    if (current >= 0 && current < count && filled > 0) {
        const QRectF bar = barAt(current);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * filled, bar.height()), 1.5, 1.5);
    }
}

// Paints from back to front: failure text, shaded strips with the controls, arrows, bars, centre
// glyph. Without a status or a gate it paints nothing, the same condition under which
// refreshControls hides the controls.
void StatusViewerView::paintOverlay(QPainter& painter)
{
    const QRect area = rect();
    const std::optional<StatusItem> item = m_model.currentItem();
    StatusPlaybackGate* gate = m_model.gate();
    if (!item || !gate)
        return;
    const ViewTheme& theme = ViewTheme::current();
    QColor dim(Qt::white);
    dim.setAlphaF(0.7);
    if (const std::optional<QString> failure = failureText()) {
        painter.setPen(dim);
        painter.setFont(theme.styleFont(KitTextStyle::body));
        painter.drawText(area, Qt::AlignCenter, *failure);
    }
    // The header's and the bottom's shades, drawn once per width.
    const int headerHeight = headerTop + barHeight + 10 + authorRowHeight() + 24;
    // Must come before buildChrome, which copies this shade into the header strip. The height
    // follows the author's row, so a new text scale makes it again.
    if (m_shades.first.size() != QSize(area.width(), headerHeight))
        m_shades.first = verticalShade(area.width(), headerHeight, 140, 0);
    // A change of height alone is caught by the flag, since resizing runs layoutChildren, which
    // marks the chrome stale.
    if (m_chromeDirty || m_chromeTop.width() != area.width() || m_chromeBottom.isNull())
        buildChrome();
    painter.drawImage(QPoint(0, 0), m_chromeTop);
    painter.drawImage(QPoint(0, area.height() - m_chromeBottom.height()), m_chromeBottom);
    if (!m_previous->isHidden())
        painter.drawImage(m_previous->pos(), m_arrows.first);
    if (!m_next->isHidden())
        painter.drawImage(m_next->pos(), m_arrows.second);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBars(painter, barsRect());

    // The centre glyph.
    MacStatusVideoPlayer* video = m_model.video();
    std::optional<std::pair<QString, double>> glyph;
    // The pause sign shows for a pause by the user, and for a photo that is being held. The play
    // sign is for a video that is ready and has not failed but is not playing; while it is still
    // getting ready no glyph is drawn.
    if (m_model.pausedByUser() || (item->isPhoto() && gate->isPhotoHeld()))
        glyph = std::pair(QStringLiteral("pause.fill"), 0.55);
    else if (!item->isPhoto() && video && gate->isReady() && !gate->hasFailed() && !video->isPlaying())
        glyph = std::pair(QStringLiteral("play.fill"), 0.7);
    if (glyph) {
        // The viewer's glyphs keep their point sizes; only its texts follow the text scale.
        const double side = KitIcons::boxFor(54);
        paintCentreGlyph(painter, QRectF(area.width() / 2.0 - side / 2, area.height() / 2.0 - side / 2, side, side),
                         glyph->first, glyph->second);
    }
}

// Called only while buildChrome is rendering. The caption's own render below needs that, because
// eventFilter would otherwise swallow its paint and leave no shadow.
void StatusViewerView::paintCaptionShadow(QPainter& painter, QWidget& caption, const QPointF& at)
{
    if (caption.size().isEmpty())
        return;
    paintTextShadow(painter, QRectF(at, caption.size()), 4, QColor::fromRgbF(0, 0, 0, 0.5f), {},
                    [&caption](QPainter& inner, const QRectF& place, const QColor& color) {
                        // The caption as it paints itself, every drawn pixel turned to the shade.
                        QImage ink(caption.size(), QImage::Format_ARGB32_Premultiplied);
                        ink.fill(Qt::transparent);
                        caption.render(&ink, QPoint(), QRegion(), QWidget::DrawChildren);
                        QPainter tint(&ink);
                        // SourceIn keeps the alpha of what is already drawn and takes the colour
                        // from the fill, so links and plain text alike turn into one shadow colour
                        // with their edges intact.
                        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                        tint.fillRect(ink.rect(), color);
                        tint.end();
                        inner.drawImage(place.topLeft(), ink);
                    });
}

void StatusViewerView::paintCentreGlyph(QPainter& painter, const QRectF& box, const QString& symbol, double opacity)
{
    // The shadow is the same picture at every frame of a held story: blurred once per symbol,
    // size and resolution, then laid where it goes.
    constexpr double radius = 8, reach = 2 * radius;
    // The painter's scale taken from the area factor: doubling both sides gives a determinant of 4
    // and a scale of 2. A scale near zero is replaced by 1 below, to keep the image from shrinking
    // to nothing.
    const double scale = std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double ratio = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * (scale > 0.01 ? scale : 1.0);
    struct Shadow {
        QString symbol;
        QSizeF size;
        double ratio = 0;
        QImage image;
    };
    // One shadow, shared by all viewers and kept between calls. Another symbol, size or resolution
    // replaces it, so going between pause and play blurs again. As a plain static it relies on
    // painting staying on one thread.
    static Shadow kept;
    if (kept.image.isNull() || kept.symbol != symbol || kept.size != box.size() || kept.ratio != ratio) {
        // Larger than the glyph by 16 on each side, twice the blur radius, so the soft edge is not
        // cut off. drawImage below shifts back by the same reach.
        const QSizeF size = box.size() + QSizeF(2 * reach, 2 * reach);
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the drawing below works in logical units while the pixels
        // match the screen's resolution.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter inner(&image);
            paintTextShadow(inner, QRectF(QPointF(reach, reach), box.size()), radius, QColor::fromRgbF(0, 0, 0, 0.4f), {},
                            [&symbol](QPainter& glyph, const QRectF& at, const QColor& color) {
                                KitIcons::paint(glyph, symbol, at, color);
                            });
        }
        kept = {symbol, box.size(), ratio, std::move(image)};
    }
    painter.drawImage(box.topLeft() - QPointF(reach, reach), kept.image);
    QColor tint(Qt::white);
    tint.setAlphaF(float(opacity));
    KitIcons::paint(painter, symbol, box, tint);
}

// The place of the painted views, in the view's coordinates, or an empty rectangle when they are
// not shown. It follows the comments pill, so it is right only after layoutChildren has placed
// that pill.
QRect StatusViewerView::viewsRect() const
{
    const std::optional<StatusItem> item = m_model.currentItem();
    if (!item || !m_model.gate() || m_like->isHidden() || !showsViews())
        return {};
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    const QRect like = m_like->geometry();
    return QRect(m_comments->geometry().right() + 22, like.top(),
                 countGlyphAdvance() + metrics.horizontalAdvance(countText(item->views)),
                 like.height());
}

bool StatusViewerView::event(QEvent* event)
{
    // The painted views say what they count.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The views have no widget of their own to carry a tooltip, so the pointer is tested
        // against their rectangle. An empty rectangle contains no point, and the event then goes
        // the usual way.
        if (viewsRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), viewsHelp, this);
            return true;
        }
    }
    return QWidget::event(event);
}

// Draws into the bottom strip, not the screen: offset is the strip's top in the view, taken off
// viewsRect to get the place inside the image.
void StatusViewerView::paintViews(QPainter& painter, const QPoint& offset)
{
    const std::optional<StatusItem> item = m_model.currentItem();
    if (!item || !m_model.gate() || m_like->isHidden() || !showsViews())
        return;
    // The views beside the pills.
    QColor views(Qt::white);
    views.setAlphaF(0.85);
    // The label is as wide as the glyph and the count: a long count at a large scale is whole.
    const QRect box = viewsRect().translated(-offset);
    const double side = countGlyphSide();
    KitIcons::paint(painter, QStringLiteral("eye"), QRectF(box.left(), box.top() + (box.height() - side) / 2, side, side),
                    views, KitIcons::Weight::semibold);
    painter.setPen(views);
    painter.setFont(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
    painter.drawText(box.adjusted(countGlyphAdvance(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, countText(item->views));
}

void StatusViewerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The picture covers its own rectangle: black goes only around it.
    QRegion black(event->rect());
    // pictureRect is in the protected view's own coordinates and is moved by its position into
    // this view's. While that view shows something other than a picture, the black covers
    // everything.
    if (m_protected && m_protected->isVisible() && m_protected->shows() == ProtectedStoryMediaMac::Shows::picture)
        black -= QRegion(m_protected->pictureRect().translated(m_protected->pos()));
    for (const QRect& part : black)
        painter.fillRect(part, Qt::black);
    if (m_photoState == PhotoState::shown && !m_photo.isNull()) {
        // Fitted whole, black bands beside it.
        const QSizeF fitted = QSizeF(m_photo.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        // A photo of 1000 by 2000 in a view of 800 by 600 is fitted to 300 by 600 and placed at x
        // 250, with bands of 250 on either side.
        const QRectF place(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(place, m_photo);
    }
}

// Asks for the picture and sets the state; photoArrived finishes the work. The answer may come
// later or, for a cached picture, before this returns.
void StatusViewerView::loadPhoto(const StatusItem& item)
{
    // A photo's address is in videoUrl as well. No address, or one that is empty, invalid or
    // relative, counts as a failed photo at once, without a request.
    const std::optional<QString> address = AppConfig::mediaURL(item.videoUrl);
    const QUrl url = address ? QUrl(*address) : QUrl();
    if (!url.isValid() || url.isEmpty() || url.isRelative()) {
        m_photoState = PhotoState::failed;
        return;
    }
    m_photoState = PhotoState::loading;
    // The answer may outlive the view. The guarded pointer is null by then and the picture is
    // dropped.
    QPointer<StatusViewerView> self(this);
    const QString id = item.id;
    const auto deliver = [self, id](const QImage& image) {
        if (self)
            self->photoArrived(id, image);
    };
    // A loader handed in with the actions takes the place of the shared image source, cache
    // look-up included.
    if (m_actions.loadPhoto) {
        m_actions.loadPhoto(url, this, deliver);
        return;
    }
    KitImageSource* source = KitImageSource::current();
    if (!source)
        return;
    // A picture already in the cache is shown in this same pass, so the spinner does not flash up
    // for it.
    if (const QImage cached = source->peek(url); !cached.isNull()) {
        photoArrived(item.id, cached);
        return;
    }
    source->load(url, this, deliver);
}

// Takes a picture only if it belongs to the status and gate now shown. Then it sets the state,
// brings the failure mark up to date and repaints. A null image means the load failed.
void StatusViewerView::photoArrived(const QString& id, const QImage& image)
{
    // The status moved on meanwhile: the picture is another's.
    if (id != m_photoID || !m_photoGate || m_photoGate != m_model.gate())
        return;
    m_photo = image;
    m_photoState = image.isNull() ? PhotoState::failed : PhotoState::shown;
    m_photoSpinner->hide();
    markPainted();
    update();
    m_overlay->update();
    // Its time starts once it is on screen.
    if (m_photoState == PhotoState::shown)
        m_photoGate->photoReady();
}

// A click on the media steps: the left third goes back, the rest goes on. In a view 900 wide, x
// 299 goes back and x 300 forward. Without a gate, clicks do nothing.
void StatusViewerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_model.gate())
        return;
    if (event->position().x() < width() / 3.0)
        m_model.previous();
    else
        m_model.next();
}

// Works out hovering from where the pointer is now, not from the enter or leave event that led
// here, and tells the model only when the answer has changed.
void StatusViewerView::checkHover()
{
    // Moving onto a header button does not leave the media: it covers the whole view.
    const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (inside == m_hovering)
        return;
    m_hovering = inside;
    m_model.setHovering(inside);
}

void StatusViewerView::enterEvent(QEnterEvent*)
{
    checkHover();
}

// Put off to the next turn of the event loop: moving onto a child also sends the view a leave, and
// by then the pointer's position settles whether it has really gone.
void StatusViewerView::leaveEvent(QEvent*)
{
    QTimer::singleShot(0, this, &StatusViewerView::checkHover);
}

// Does three jobs for the controls and the caption: rechecks hovering, lays out again after a
// caption font change, and keeps chrome painting inside the strips. Only paint events are
// swallowed; the rest go on to the widget, so the buttons still work.
bool StatusViewerView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave || event->type() == QEvent::Enter)
        QTimer::singleShot(0, this, &StatusViewerView::checkHover);
    // The caption's font follows the text scale after the view's own answer to the change:
    // its height is taken again then.
    if (watched == m_caption && event->type() == QEvent::FontChange)
        layoutChildren();
    if (isChrome(watched)) {
        switch (event->type()) {
        case QEvent::Paint:
            // Drawn by the overlay from its strips, except while they are being made.
            if (!m_buildingChrome)
                return true;
            break;
        // From here on are the events that can change how a control looks or where it lies: hover,
        // press, enabling, visibility, place and size. Each makes the strips stale.
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::EnabledChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::UpdateRequest:
            invalidateChrome();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The life label may have aged while the view was hidden, so it is refreshed at once rather than
// at the first tick. The bars' timer starts again from here too.
void StatusViewerView::showEvent(QShowEvent*)
{
    m_lifeTimer.start();
    refreshControls();
}

// Nothing needs to move while hidden. showEvent starts both timers again, the bars' one only if
// something is running.
void StatusViewerView::hideEvent(QHideEvent*)
{
    m_lifeTimer.stop();
    m_barsTimer.stop();
}

} // namespace qelt
