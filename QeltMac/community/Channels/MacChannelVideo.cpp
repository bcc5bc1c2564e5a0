/*
 * Plays one downloaded video in a window-modal dialog. The first show samples the mute flag and
 * starts the load object; each change that object reports then runs follow(), which either shows
 * the error text or hands the file path to the player. Closing through done() and destruction both
 * end in release(), where the player lets go before the load does, so the file is not withdrawn
 * from under the playback.
 */
#include "Channels/MacChannelVideo.h"

#include "VideoKit/LocalVideoPlayer.h"
#include "VideoKit/MediaPlayer.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

MacChannelVideo::MacChannelVideo(std::unique_ptr<ChannelVideoLoad> load, std::function<bool()> callInProgress,
                                     QWidget* parent, MultimediaModule::Loader module)
    : QDialog(parent), m_load(std::move(load)), m_callInProgress(std::move(callInProgress))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(720, 480);
    setWindowTitle(QStringLiteral("Видео"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("closeVideo"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addLayout(row);
    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, systemColor(SystemColor::red), this);
    setTextColor(m_error, SystemColor::red);
    m_error->setObjectName(QStringLiteral("videoError"));
    m_error->hide();
    column->addWidget(m_error);
    m_player = new LocalVideoPlayer(this, std::move(module));
    column->addWidget(m_player, 1);
    // Before the focused button's own Space: «Закрыть» has the keys at the opening.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, m_player, &LocalVideoPlayer::togglePlay);
    connect(m_load.get(), &ChannelVideoLoad::changed, this, &MacChannelVideo::follow);
}

MacChannelVideo::~MacChannelVideo()
{
    // Covers a sheet destroyed without being closed. After a normal close this is the second
    // release(), so both calls in it have to stand being repeated.
    release();
}

void MacChannelVideo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    load();
}

void MacChannelVideo::load()
{
    // showEvent() comes again with every show; the flag keeps a sheet shown twice from starting a
    // second load.
    if (m_started)
        return;
    m_started = true;
    // Read once: a call that starts or ends later leaves the sound as it was.
    m_muted = m_callInProgress && m_callInProgress();
    // Started last: follow() reads m_muted, which must be set before the first change can arrive.
    m_load->start();
}

std::optional<QString> MacChannelVideo::copy() const
{
    return m_load->path();
}

void MacChannelVideo::follow()
{
    if (m_load->failed()) {
        m_error->setText(failureText);
        m_error->show();
        return;
    }
    const std::optional<QString> path = m_load->path();
    // Neither failed nor finished: the next change runs this again.
    if (!path)
        return;
    m_player->setVideo(QUrl::fromLocalFile(*path), false);
    if (MediaPlayer* player = m_player->player())
        player->setMuted(m_muted);
}

void MacChannelVideo::release()
{
    if (m_player)
        m_player->release();
    m_load->release();
}

void MacChannelVideo::done(int result)
{
    // The button, Escape and the window's own closing all arrive here through reject(). The
    // release comes before the base call, which hides the sheet and emits finished to its
    // listeners.
    release();
    QDialog::done(result);
}

} // namespace qelt
