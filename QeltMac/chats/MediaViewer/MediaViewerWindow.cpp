/*
 * Builds the viewer window on demand, raises it again while it lives, and lets it be destroyed on
 * closing. The state is a member here and outlives the window, so an opening fills the state first
 * and only then builds or raises the window over it. While a window exists, an application-wide
 * event filter sends Escape, Left and Right to handleKey.
 */
#include "MediaViewer/MediaViewerWindow.h"

#include "MediaViewer/MediaViewerView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

MediaViewerWindow::MediaViewerWindow(MediaFiles& files, QObject* parent)
    : QObject(parent)
    , m_files(files)
{
}

MediaViewerWindow::~MediaViewerWindow()
{
    // The window has no parent to delete it. It must go here in the body, while m_state still
    // exists: its view refers to that state, and the destroyed handler clears it.
    if (m_window)
        delete m_window.data();
}

QRect MediaViewerWindow::geometryFor(std::optional<QRect> available)
{
    // A free area of 1440 x 900 at (0, 25) gives a window of 1238 x 810 at (101, 70).
    const QRect area = available && !available->isEmpty() ? *available : QRect(0, 0, 1280, 800);
    const int width = int(std::lround(area.width() * 0.86)), height = int(std::lround(area.height() * 0.9));
    return QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

void MediaViewerWindow::show(std::vector<ViewerItem> items, int index, std::optional<QString> myId,
                             std::function<void(const QString&)> showInChat)
{
    // A refused list returns before any window is built or raised.
    if (!m_state.show(std::move(items), index, std::move(myId), std::move(showInChat)))
        return;
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Просмотр"));
        window->setPalette(MediaViewerView::viewerPalette());
        window->setAutoFillBackground(true);
        window->setMinimumSize(minimumWidth, minimumHeight);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new MediaViewerView(m_state, m_files, [this] { close(); }, QTimeZone::systemTimeZone(), m_favorites,
                                     window);
        // setDownloads only reaches a view that exists, so a value set earlier is handed on here.
        // Favourites go in through the constructor alone: setFavorites during an open window
        // counts from the next one.
        m_view->setDownloads(m_downloads);
        layout->addWidget(m_view);
        QWidget* active = QApplication::activeWindow();
        QScreen* screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
        window->setGeometry(geometryFor(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt));
        // Runs for every way the window can go, its title bar button included. QWidget deletes its
        // children before this signal, so the view is already gone when the state is cleared.
        connect(window, &QObject::destroyed, this, [this] {
            qApp->removeEventFilter(this);
            m_state.clear();
        });
        m_window = window;
        qApp->installEventFilter(this);
    }
    // Marks of the previous opening are dropped before the new ones are read.
    m_state.setFavoriteIDs({});
    if (m_view)
        m_view->reloadFavorites();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MediaViewerWindow::close()
{
    if (m_window)
        m_window->close();
}

bool MediaViewerWindow::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        if (m_window && m_window->isFullScreen())
            m_window->showNormal();
        else
            close();
        return true;
    case Qt::Key_Right:
        m_state.step(1);
        return true;
    case Qt::Key_Left:
        m_state.step(-1);
        return true;
    default:
        return false;
    }
}

bool MediaViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application; keys for its other windows pass
    // untouched.
    if (!m_window || !widget || widget->window() != m_window)
        return false;
    if (isTextField(QApplication::focusWidget()))
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // so that no shortcut takes it first
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which comes
        // back through this filter. Acting here as well would step twice.
        return false;
    }
    // True ends the delivery, so a focused control does not react to the same arrow.
    return handleKey(key);
}

} // namespace qelt
