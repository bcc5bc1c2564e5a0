/*
 * Shows one short message at a time on a floating plate that lets the mouse through and goes by
 * itself. A new message first removes the one before, then its panel is built, sized, placed over
 * the given widget or the primary screen, and shown. The panel and its timer are held in one
 * static record, which is how a later call or the timeout finds what is up.
 */
#include "CallWindows/ToastPanel.h"

#include "CallWindows/CallWindow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// The message on a rounded black plate.
class ToastPlate final : public QWidget {
public:
    explicit ToastPlate(const QString& message)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 11, 18, 11);
        auto* label = new QLabel(message, this);
        // A notice may name a participant.
        label->setTextFormat(Qt::PlainText);
        // 15 points at the text scale in force, as every text of the application.
        label->setFont(ViewTheme::current().sizeFont(15, QFont::Medium));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // At most 420 wide: a short text keeps its own width, a long one wraps.
        const int natural = label->fontMetrics().horizontalAdvance(message) + 2;
        label->setFixedWidth(std::min(420, natural));
        // A wrapped label's height depends on its width, so it is worked out only after the width
        // is fixed.
        label->setMinimumHeight(label->heightForWidth(label->width()));
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.82f));
    }
};

// Both pointers turn null by themselves when their object is deleted elsewhere, as the timer is
// with the application.
struct ToastHost {
    QPointer<FloatingPanel> panel;
    QPointer<QTimer> timer;
};

ToastHost& host()
{
    static ToastHost host;
    return host;
}

} // namespace

QPoint toastPanelOrigin(const QRect& reference, bool overWindow, QSize size, std::optional<double> clearance)
{
    int lift = overWindow ? 150 : 60;
    // A clearance of 170.2 lifts the panel by 171 + 12 = 183; one of 100 gives 112, so 150 stays.
    // Over a screen the clearance is ignored.
    if (overWindow && clearance)
        lift = std::max(lift, int(std::ceil(*clearance)) + 12);
    const int bottom = reference.y() + reference.height();
    return {reference.x() + reference.width() / 2 - size.width() / 2, bottom - lift - size.height()};
}

void hideToastPanel()
{
    ToastHost& h = host();
    if (h.panel) {
        h.panel->hide();
        h.panel->deleteLater();
    }
    // Deletion waits for the event loop, so the pointer is cleared now and no caller gets a panel
    // on its way out.
    h.panel = nullptr;
}

void showToastPanel(const QString& message, QWidget* over, std::optional<double> clearance)
{
    ToastHost& h = host();
    hideToastPanel();
    auto* panel = new FloatingPanel(FloatingPanel::statusLevel);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setWindowFlag(Qt::WindowTransparentForInput);
    installContent(new ToastPlate(message), *panel);
    // The origin is computed from the panel's size, so this comes before the move.
    panel->adjustSize();

    QRect reference;
    if (over) {
        reference = over->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        reference = screen->availableGeometry();
    }
    panel->move(toastPanelOrigin(reference, over != nullptr, panel->size(), clearance));
    panel->show();
    h.panel = panel;

    if (!h.timer) {
        h.timer = new QTimer(qApp);
        h.timer->setSingleShot(true);
        QObject::connect(h.timer, &QTimer::timeout, qApp, &hideToastPanel);
    }
    // Starting a running timer restarts it: a message that replaces another gets its full time.
    h.timer->start(toastPanelMs);
}

FloatingPanel* currentToastPanel() { return host().panel; }
QTimer* toastPanelTimer() { return host().timer; }

} // namespace qelt
