/*
 * Shows a story's picture, video, thumbnail or failure text, or a spinner while there is nothing
 * else. Loader signals, a new video and coming on screen all lead to refresh, which has decide
 * choose from scratch and then sets the video sink, the child widgets and the repaint to match.
 * Pictures and the failure text are painted by this widget, video by the child surface. The gate
 * hears of a picture that comes on screen and of a failure that arrives while the view is visible.
 */
#include "MediaViewer/ProtectedStoryMediaMac.h"

#include "MediaViewer/MacStatusVideoPlayer.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSurface.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

const QString ProtectedStoryMediaMac::unavailableText = QStringLiteral("История недоступна");

namespace {
constexpr int spinnerSide = 28;
} // namespace

ProtectedStoryMediaMac::ProtectedStoryMediaMac(StoryMediaLoader114* loader, StatusPlaybackGate* gate, QWidget* parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_gate(gate)
    , m_surface(new VideoSurface(this))
    , m_spinner(new KitSpinner(spinnerSide, this))
{
    m_spinner->setColor(Qt::white);
    m_surface->hide();
    if (m_loader) {
        // Taken over at the start, so a failure that is already there does not count as a new one.
        m_lastFailed = m_loader->failed();
        connect(m_loader, &StoryMediaLoader114::thumbnailChanged, this, &ProtectedStoryMediaMac::refresh);
        connect(m_loader, &StoryMediaLoader114::imageChanged, this, &ProtectedStoryMediaMac::refresh);
        connect(m_loader, &StoryMediaLoader114::failedChanged, this, &ProtectedStoryMediaMac::failedChanged);
        connect(m_loader, &StoryMediaLoader114::admissionChanged, this, &ProtectedStoryMediaMac::refresh);
        // Queued, so that refresh runs after the loader's destructor has finished and not in the
        // middle of it.
        connect(m_loader, &QObject::destroyed, this, &ProtectedStoryMediaMac::refresh, Qt::QueuedConnection);
    }
    // The failure text follows the text scale.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

ProtectedStoryMediaMac::~ProtectedStoryMediaMac()
{
    // The surface goes with this widget, so a player that lives on must not keep its sink.
    attachVideo(false);
}

void ProtectedStoryMediaMac::setVideo(MacStatusVideoPlayer* video)
{
    if (video == m_video)
        return;
    // Comes before m_video changes, because attachVideo works on the player of the current
    // m_video.
    attachVideo(false);
    if (m_video)
        disconnect(m_video, nullptr, this, nullptr);
    m_video = video;
    if (m_video)
        connect(m_video, &QObject::destroyed, this, &ProtectedStoryMediaMac::refresh, Qt::QueuedConnection);
    refresh();
}

bool ProtectedStoryMediaMac::spinnerShown() const
{
    // Asks for the spinner's own flag, so the answer holds even while this view itself is not on
    // screen.
    return !m_spinner->isHidden();
}

ProtectedStoryMediaMac::Shows ProtectedStoryMediaMac::decide() const
{
    if (!m_loader)
        return Shows::spinner;
    // An absent admission check admits nothing, whatever the loader already holds.
    const bool admitted = m_loader->admitted().value_or(false);
    // An admission still unknown and one refused look the same here: the spinner turns until the
    // loader reports a failure.
    if (!admitted)
        return m_loader->failed() ? Shows::failure : Shows::spinner;
    if (!m_loader->image().isNull())
        return Shows::picture;
    // Stands before the failure check: once there is a player, a failed load does not take the
    // video away.
    if (m_video && m_video->player())
        return Shows::video;
    // A load that failed after admission ends its spinner: the story is unavailable.
    if (m_loader->failed())
        return Shows::failure;
    return m_loader->thumbnail().isNull() ? Shows::spinner : Shows::thumbnail;
}

void ProtectedStoryMediaMac::refresh()
{
    m_shows = decide();
    // Runs on every refresh; attachVideo does nothing when the sink is already as wanted.
    attachVideo(m_shows == Shows::video);
    m_surface->setVisible(m_shows == Shows::video);
    m_spinner->setVisible(m_shows == Shows::spinner || m_shows == Shows::thumbnail);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();

    // The gate is told on the change from not shown to shown, so repeated refreshes with the
    // picture up report it once. An image replaced while it is on screen is not reported again.
    const bool pictureOnScreen = isVisible() && m_shows == Shows::picture;
    const bool arrived = pictureOnScreen && !m_pictureOnScreen;
    m_pictureOnScreen = pictureOnScreen;
    if (arrived && m_gate)
        m_gate->photoReady();
}

void ProtectedStoryMediaMac::failedChanged()
{
    const bool failed = m_loader && m_loader->failed();
    const bool report = failed && !m_lastFailed && isVisible();
    // Recorded even while hidden, so a failure that came then is not reported later. Once the
    // loader's flag drops, the next failure counts as new.
    m_lastFailed = failed;
    refresh();
    // Photo and video stories alike; a failure already there when the view came on screen is not told here.
    if (report && m_gate)
        m_gate->videoFailed();
}

void ProtectedStoryMediaMac::attachVideo(bool attach)
{
    MediaPlayer* player = m_video ? m_video->player() : nullptr;
    if (!player)
        return;
    // Both branches compare sinks first: attaching twice changes nothing, and detaching leaves
    // alone a player that has meanwhile been given another sink.
    if (attach && player->videoSink() != m_surface->sink()) {
        player->setVideoSink(m_surface->sink());
    } else if (!attach && player->videoSink() == m_surface->sink()) {
        player->setVideoSink(nullptr);
        m_surface->clear();
    }
}

QRect ProtectedStoryMediaMac::pictureRect() const
{
    if (!m_loader || (m_shows != Shows::picture && m_shows != Shows::thumbnail))
        return {};
    const QImage source = m_shows == Shows::picture ? m_loader->image() : m_loader->thumbnail();
    // toAlignedRect rounds outwards: a span from 10.4 to 109.6 becomes 10 to 110.
    return VideoSurface::frameRect(QSizeF(source.size()), QSizeF(size()), VideoSurface::Fit::aspectFit).toAlignedRect();
}

void ProtectedStoryMediaMac::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_shows == Shows::failure) {
        p.setFont(ViewTheme::current().styleFont(KitTextStyle::body));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, unavailableText);
        return;
    }
    if (!m_loader || (m_shows != Shows::picture && m_shows != Shows::thumbnail))
        return;
    const QImage source = m_shows == Shows::picture ? m_loader->image() : m_loader->thumbnail();
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // Scaled once per picture and size: a story picture is repainted under every spinner turn.
    if (m_scaledKey != source.cacheKey() || m_scaled.size() != target.size()) {
        // The target already has the picture's proportions, so the ratio is ignored to get exactly
        // its size. Keeping it could end a pixel short, and the size check above would then
        // rescale on every paint.
        m_scaled = source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = source.cacheKey();
    }
    p.drawImage(target.topLeft(), m_scaled);
}

void ProtectedStoryMediaMac::resizeEvent(QResizeEvent*)
{
    // No layout manages the children, so they are placed by hand; the painted picture finds its
    // place in pictureRect.
    m_surface->setGeometry(rect());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void ProtectedStoryMediaMac::showEvent(QShowEvent*)
{
    // A picture that arrived while the view was hidden is reported to the gate from here.
    refresh();
}

void ProtectedStoryMediaMac::hideEvent(QHideEvent*)
{
    // Forgotten on hiding, so the same picture is reported again when the view comes back.
    m_pictureOnScreen = false;
}

} // namespace qelt
