/*
 * Runs one video from download to disposal: the first show starts a single task, the loader's file
 * becomes the lease, and the player opens it by local path. The close path and the destructor
 * share one release step, and the running task checks for cancellation after its await, so a copy
 * is deleted whether it arrives before or after the close.
 */
#include "Channels/ChannelVideoSheet.h"

#include "Media/ChannelMediaLoader.h"
#include "VideoKit/LocalVideoPlayer.h"
#include "VideoKit/MediaPlayer.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace qelt {

ChannelVideoSheet::ChannelVideoSheet(QUrl remoteURL, ChannelMediaLoader& loader, std::function<bool()> callInProgress,
                                     QWidget* parent)
    : QDialog(parent), m_remoteURL(std::move(remoteURL)), m_loader(loader),
      m_callInProgress(std::move(callInProgress))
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
    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, ViewTheme::current().colors().danger, this);
    m_error->setObjectName(QStringLiteral("videoError"));
    m_error->hide();
    column->addWidget(m_error);
    m_player = new LocalVideoPlayer(this);
    column->addWidget(m_player, 1);
}

ChannelVideoSheet::~ChannelVideoSheet()
{
    release();
}

void ChannelVideoSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    load();
}

void ChannelVideoSheet::load()
{
    // The flag is never cleared, so showing the sheet again, or a failed load, starts no second
    // download.
    if (m_started)
        return;
    m_started = true;
    // Read once: a call that starts or ends later leaves the sound as it was.
    m_muted = m_callInProgress && m_callInProgress();
    // The coroutine can resume after the sheet is destroyed, so it holds a guarded pointer and its
    // own copy of the address instead of using this.
    QPointer<ChannelVideoSheet> self(this);
    ChannelMediaLoader* loader = &m_loader;
    const QUrl url = m_remoteURL;
    // The sheet's close ends the download; the loader is asked before the first await only.
    m_tasks.start([self, loader, url](CancelToken cancel) -> QCoro::Task<void> {
        std::shared_ptr<ChannelMediaFile> file;
        try {
            auto loading = loader->loadVideo(url, cancel);
            file = co_await std::move(loading);
        } catch (...) {
        }
        // Both tests are needed: a closed sheet may still exist, and storing a lease in it after
        // release would leave the file on disk.
        if (cancel.isCancelled() || !self) {
            // The sheet went meanwhile: the copy goes with the last holder, now.
            if (file)
                file->removeFile();
            co_return;
        }
        // A thrown error and an empty result both end here, with the same message.
        if (!file) {
            self->m_error->setText(failureText);
            self->m_error->show();
            co_return;
        }
        // The lease is stored before playback starts, so release can find the file from then on.
        self->m_lease = file;
        self->m_player->setVideo(QUrl::fromLocalFile(file->path()), false);
        if (MediaPlayer* player = self->m_player->player())
            player->setMuted(self->m_muted);
    });
}

void ChannelVideoSheet::release()
{
    // Tasks end first so that no late result refills the lease, and the player lets go before its
    // file is removed. A second call finds the lease empty.
    m_tasks.end();
    if (m_player)
        m_player->release();
    if (m_lease) {
        m_lease->removeFile();
        m_lease.reset();
    }
}

void ChannelVideoSheet::done(int result)
{
    release();
    QDialog::done(result);
}

} // namespace qelt
