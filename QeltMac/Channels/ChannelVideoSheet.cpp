#include "Channels/ChannelVideoSheet.h"

#include "Media/ChannelMediaLoader.h"
#include "Support/SharedTask.h"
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
    if (m_started)
        return;
    m_started = true;
    // Read once: a call that starts or ends later leaves the sound as it was.
    m_muted = m_callInProgress && m_callInProgress();
    QPointer<ChannelVideoSheet> self(this);
    std::shared_ptr<bool> open = m_open;
    ChannelMediaLoader* loader = &m_loader;
    const QUrl url = m_remoteURL;
    startDetached([self, open, loader, url]() -> QCoro::Task<void> {
        std::shared_ptr<ChannelMediaFile> file;
        try {
            file = co_await loader->loadVideo(url);
        } catch (...) {
        }
        if (!self || !*open) {
            // The sheet went meanwhile: the copy goes with the last holder, now.
            if (file)
                file->removeFile();
            co_return;
        }
        if (!file) {
            self->m_error->setText(failureText);
            self->m_error->show();
            co_return;
        }
        self->m_lease = file;
        self->m_player->setVideo(QUrl::fromLocalFile(file->path()), false);
        if (MediaPlayer* player = self->m_player->player())
            player->setMuted(self->m_muted);
    });
}

void ChannelVideoSheet::release()
{
    *m_open = false;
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
