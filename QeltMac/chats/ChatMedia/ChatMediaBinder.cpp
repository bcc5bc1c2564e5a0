#include "ChatMedia/ChatMediaBinder.h"

#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/DropZone.h"
#include "ChatMedia/SendDraft.h"
#include "ChatMedia/SendPreviewSheet.h"
#include "ChatMedia/VideoPrepSheet.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QDragEnterEvent>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace qelt {

ChatMediaBinder::ChatMediaBinder(QWidget& pane, ChatMediaController& media,
                                 std::function<void(const QString&)> showToast)
    : QObject(&pane)
    , m_pane(&pane)
    , m_media(&media)
    , m_showToast(std::move(showToast))
{
    pane.setAcceptDrops(true);
    pane.installEventFilter(this);
    connect(&media, &ChatMediaController::toastChanged, this, [this] {
        if (m_media && m_media->toast() && m_showToast)
            m_showToast(*m_media->toast());
    });
    connect(&media, &ChatMediaController::alertChanged, this, &ChatMediaBinder::showAlert);
    connect(&media, &ChatMediaController::videoJobChanged, this, &ChatMediaBinder::showVideoJob);
    connect(&media, &ChatMediaController::draftChanged, this, &ChatMediaBinder::showDraft);
    connect(&media, &ChatMediaController::dropTargetedChanged, this, &ChatMediaBinder::followDropTarget);
}

SendPreviewSheet* ChatMediaBinder::previewSheet() const { return m_previewSheet; }

void ChatMediaBinder::followDropTarget()
{
    if (!m_media)
        return;
    // Made at the first drag the pane takes: until then the window has three objects less
    // to walk at every render, and the pane one event filter less.
    if (!m_dropZone) {
        if (!m_media->dropTargeted())
            return;
        m_dropZone = new DropZone(m_pane);
    }
    m_dropZone->setShown(m_media->dropTargeted());
    if (m_above)
        m_above->raise();
}

void ChatMediaBinder::showDraft()
{
    // One sheet per draft: the same draft keeps its sheet, another gets a new one.
    SendDraft* draft = m_media ? m_media->draft() : nullptr;
    if (m_previewSheet && m_previewFor == draft && draft)
        return;
    if (m_previewSheet) {
        m_previewSheet->hide();
        m_previewSheet->deleteLater();
    }
    if (!draft)
        return;
    auto* sheet = new SendPreviewSheet(*draft, m_recipient, *m_media, m_pane);
    sheet->setWindowModality(Qt::WindowModal);
    m_previewSheet = sheet;
    m_previewFor = draft;
    sheet->open();
}

QMessageBox* ChatMediaBinder::alertBox() const { return m_alertBox; }

VideoPrepSheet* ChatMediaBinder::videoSheet() const { return m_videoSheet; }

void ChatMediaBinder::showVideoJob()
{
    // Open exactly while the controller holds a job; only the end of the job closes it.
    if (m_videoSheet) {
        m_videoSheet->hide();
        m_videoSheet->deleteLater();
    }
    if (!m_media || !m_media->videoJob())
        return;
    auto* sheet = new VideoPrepSheet(*m_media->videoJob(), m_pane);
    sheet->setWindowModality(Qt::WindowModal);
    m_videoSheet = sheet;
    sheet->open();
}

void ChatMediaBinder::showAlert()
{
    // Shown while the alert is set: a new alert replaces the box, a cleared one closes it.
    if (m_alertBox) {
        m_alertBox->disconnect(this);
        m_alertBox->close();
        m_alertBox->deleteLater();
    }
    if (!m_media || !m_media->alert())
        return;
    const MediaAlert alert = *m_media->alert();
    // The title in the box, the message under it: a title bar may not show at all.
    auto* box = new QMessageBox(QMessageBox::Warning, alert.title, alert.title, QMessageBox::NoButton, m_pane);
    box->setInformativeText(alert.message);
    // With a settings page: "Открыть настройки" opens it; "Понятно" only closes.
    if (alert.settingsURL) {
        QPushButton* open = box->addButton(openSettingsText, QMessageBox::AcceptRole);
        box->setDefaultButton(open);
        connect(open, &QPushButton::clicked, this, [url = *alert.settingsURL] { QDesktopServices::openUrl(url); });
        box->setEscapeButton(box->addButton(understoodText, QMessageBox::RejectRole));
    } else {
        box->setDefaultButton(box->addButton(understoodText, QMessageBox::AcceptRole));
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_alertBox = box;
    connect(box, &QMessageBox::finished, this, [this, id = alert.id] {
        if (m_media && m_media->alert() && m_media->alert()->id == id)
            m_media->setAlert(std::nullopt);
    });
    box->open();
}

void ChatMediaBinder::watchDrags(QWidget* widget)
{
    if (!widget)
        return;
    widget->installEventFilter(this);
    m_dragWatched.push_back(widget);
}

void ChatMediaBinder::followHighlight(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        m_media->setDropTargeted(ChatMediaController::accepts(static_cast<QDragMoveEvent*>(event)->mimeData()));
        break;
    case QEvent::DragLeave:
    case QEvent::Drop: m_media->setDropTargeted(false); break;
    default: break;
    }
}

bool ChatMediaBinder::dragEvent(QEvent* event)
{
    if (!m_media)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!ChatMediaController::accepts(drag->mimeData()))
            return false; // a text is no media
        drag->acceptProposedAction();
        m_media->setDropTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        m_media->setDropTargeted(false);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        m_media->setDropTargeted(false);
        if (!m_media->drop(drop->mimeData()))
            return false;
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

bool ChatMediaBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_media)
        return false;
    if (std::find(m_dragWatched.begin(), m_dragWatched.end(), watched) != m_dragWatched.end()) {
        followHighlight(event);
        return false;
    }
    return dragEvent(event);
}

} // namespace qelt
