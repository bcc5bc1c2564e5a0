/*
 * Plays one video file inside a widget: picture, control plate over it, error line below.
 * setVideo() leads to install(), which drops the old MediaPlayer, wires a new one to the surface's
 * sink and gives it the source. From then on the player's signals lead to refresh(), which sets
 * the button, slider and time from the player's current answers. The button and slider act on the
 * player and leave the redraw to those signals. release() undoes install() and also runs on hiding
 * and destruction.
 */
#include "VideoKit/LocalVideoPlayer.h"

#include "ViewKit/IconButton.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSurface.h"

#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qelt {

namespace {

const QString playText = QStringLiteral("Воспроизвести");
const QString pauseText = QStringLiteral("Пауза");

// Negative times count as zero, seconds are cut rather than rounded, and minutes run on past an
// hour: 5999 gives 0:05, 80000 gives 1:20 and 3600000 gives 60:00.
QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// QSlider counts in int while the player counts in qint64, so a longer time is held at INT_MAX
// instead of wrapping.
int sliderValue(qint64 ms) { return int(std::clamp<qint64>(ms, 0, INT_MAX)); }

// The module's reason is the program's own, in Russian; the backend's are English and say little
// to a user.
QString failureText(const MediaPlayer& player, MediaPlayer::Error error, const QString& reason)
{
    const QString text = QStringLiteral("Не удалось воспроизвести видео");
    // This is asked first because a missing module reports ResourceError, which would otherwise
    // end in the bare sentence without the reason.
    if (player.moduleMissing())
        return text + QStringLiteral(": ") + reason + QStringLiteral(".");
    if (error == MediaPlayer::FormatError)
        return text + QStringLiteral(": формат не поддерживается.");
    return text + QStringLiteral(".");
}

// The player's controls float over the bottom of the picture, on a dark translucent plate.
class ControlPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

constexpr int plateInset = 8;

} // namespace

LocalVideoPlayer::LocalVideoPlayer(QWidget* parent, MultimediaModule::Loader load)
    : QWidget(parent)
    , m_load(std::move(load))
    , m_surface(new VideoSurface(this))
{
    setObjectName(QStringLiteral("localVideoPlayer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_surface, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("localVideoError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();
    column->addWidget(m_error);
    // The plate is a child of the surface and belongs to no layout; eventFilter() places it. It
    // must exist before the filter is installed, since the filter uses it unchecked.
    m_controls = new ControlPlate(m_surface);
    m_controls->setObjectName(QStringLiteral("localVideoControls"));
    auto* bar = new QHBoxLayout(m_controls);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(8);
    m_play = new IconButton(QStringLiteral("play.fill"), playText, 15, std::nullopt, [this] { togglePlay(); }, m_controls);
    m_seek = new QSlider(Qt::Horizontal, m_controls);
    m_seek->setObjectName(QStringLiteral("localVideoSeek"));
    m_time = new QLabel(timeText(0, 0), m_controls);
    m_time->setTextFormat(Qt::PlainText);
    m_play->setSymbolColor(QColor(Qt::white));
    QPalette light = m_time->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    m_time->setPalette(light);
    bar->addWidget(m_play);
    bar->addWidget(m_seek, 1);
    bar->addWidget(m_time);
    m_surface->installEventFilter(this);
    // sliderMoved comes from dragging, so the setValue() calls in refresh() do not come back here
    // as seeks.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player)
            m_player->setPosition(value);
    });
    refresh();
}

LocalVideoPlayer::~LocalVideoPlayer() { release(); }

MediaPlayer* LocalVideoPlayer::player() const { return m_player; }

QString LocalVideoPlayer::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

QString LocalVideoPlayer::timeText(qint64 positionMs, qint64 durationMs)
{
    return clockText(positionMs) + QStringLiteral(" / ") + clockText(durationMs);
}

void LocalVideoPlayer::setVideo(const QUrl& url, bool autoplay)
{
    // Only a player that holds a local file can be the same video.
    if (m_player && m_player->source().isLocalFile() && m_player->source() == url)
        return;
    install(url, autoplay);
}

void LocalVideoPlayer::install(const QUrl& url, bool autoplay)
{
    release();
    m_player = new MediaPlayer(this, m_load);
    m_player->setVideoSink(m_surface->sink());
    // Connected before setSource(), which may report changes before it returns when the module is
    // already loaded.
    connect(m_player, &MediaPlayer::playbackStateChanged, this, &LocalVideoPlayer::refresh);
    connect(m_player, &MediaPlayer::positionChanged, this, &LocalVideoPlayer::refresh);
    connect(m_player, &MediaPlayer::durationChanged, this, &LocalVideoPlayer::refresh);
    connect(m_player, &MediaPlayer::errorOccurred, this, [this](MediaPlayer::Error error, const QString& text) {
        if (!m_player)
            return;
        m_error->setText(failureText(*m_player, error, text));
        m_error->show();
        refresh();
    });
    m_player->setSource(url);
    if (autoplay)
        m_player->play();
    // Needed even if no signal came: with the module already known to be missing, the error
    // arrives a turn later, and this call disables the controls now.
    refresh();
}

void LocalVideoPlayer::release()
{
    if (!m_player)
        return;
    MediaPlayer* old = m_player;
    // The order matters: with m_player null and the signals cut, pause() cannot call back into
    // refresh(), and with the sink taken away no late frame can fill the surface after clear().
    m_player = nullptr;
    old->disconnect(this);
    old->pause();
    old->setVideoSink(nullptr);
    // Deleted from the event loop, so release() may run inside a slot of this very player's
    // signal.
    old->deleteLater();
    m_surface->clear();
    m_error->clear();
    m_error->hide();
    refresh();
}

bool LocalVideoPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_surface && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // With a surface 300 by 200 and a height hint of 32, the plate starts at 8, 160 and is 284
        // wide; a surface narrower than 16 gives width 0.
        const int height = m_controls->sizeHint().height();
        m_controls->setGeometry(plateInset, m_surface->height() - plateInset - height,
                                std::max(0, m_surface->width() - 2 * plateInset), height);
        m_controls->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void LocalVideoPlayer::hideEvent(QHideEvent* event)
{
    // A minimised window keeps its player; a view taken off the screen does not.
    if (!event->spontaneous())
        release();
    QWidget::hideEvent(event);
}

void LocalVideoPlayer::togglePlay()
{
    // refresh() enables the button only when there is a working player, so this check also guards
    // the m_player access below.
    if (!m_play->isEnabled())
        return;
    if (m_player->playbackState() == MediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void LocalVideoPlayer::refresh()
{
    // A failed player keeps the state it was asked for, though nothing plays.
    const bool playable = m_player && !m_player->moduleMissing() && m_player->error() == MediaPlayer::NoError;
    const bool playing = playable && m_player->playbackState() == MediaPlayer::PlayingState;
    m_play->setSystemImage(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setToolTip(playing ? pauseText : playText);
    m_play->setAccessibleName(m_play->toolTip());
    m_play->setEnabled(playable);
    m_seek->setEnabled(playable);
    const qint64 duration = m_player ? m_player->duration() : 0;
    const qint64 position = m_player ? m_player->position() : 0;
    // The range goes first because setValue() is held within it. During a drag the handle stays
    // with the user, while the time text goes on following the player.
    m_seek->setRange(0, sliderValue(duration));
    if (!m_seek->isSliderDown())
        m_seek->setValue(sliderValue(position));
    m_time->setText(timeText(position, duration));
}

} // namespace qelt
