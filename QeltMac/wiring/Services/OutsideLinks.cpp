#include "Services/OutsideLinks.h"

#include "ViewKit/MediaToast.h"
#include "SettingsViews/SettingsHubView.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace qelt {

OutsideLinks::OutsideLinks(QString program, std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_wait(wait)
{
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OutsideLinks::~OutsideLinks()
{
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

QString OutsideLinks::failedText(const QUrl& url) { return SettingsHubView::linkFailedText(url.toString()); }

void OutsideLinks::open(const QUrl& url)
{
    [](QPointer<OutsideLinks> self, QUrl url, QString program, std::chrono::milliseconds wait) -> QCoro::Task<void> {
        auto opening = OutsideOpener::open(url, program, wait);
        const bool opened = co_await std::move(opening);
        if (!self)
            co_return;
        if (!opened)
            self->tell(url);
        Q_EMIT self->answered(url, opened);
    }(QPointer<OutsideLinks>(this), url, m_program, m_wait);
}

void OutsideLinks::tell(const QUrl& url)
{
    const QString text = failedText(url);
    QWidget* focused = QApplication::focusWidget();
    if (focused && MediaToast::reaches(focused)) {
        MediaToast::of(focused)(text);
        return;
    }
    QWidget* window = QApplication::activeWindow();
    auto* notice = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window);
    // The link came from a message: shown as written.
    notice->setTextFormat(Qt::PlainText);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    notice->open();
}

} // namespace qelt
