/*
 * Keeps the latest bubble frames and signals them on when they differ, on a widget that lets mouse
 * events through and takes no focus. The first instance registers an accessibility factory, which
 * gives such layers an invisible interface without children, so widgets placed on the layer cannot
 * be reached through it.
 */
#include "ChatFeed/FeedBubbleOverlay.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

namespace qelt {

namespace {

// Present for the platform's tree, but invisible, so that readers skip it.
class HiddenLayerAccessible : public QAccessibleWidget {
public:
    explicit HiddenLayerAccessible(QWidget* w)
        : QAccessibleWidget(w, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The remaining flags come from the widget; only these two are forced.
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* hiddenLayerFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("qelt::FeedBubbleOverlay"))
        if (auto* w = qobject_cast<FeedBubbleOverlay*>(object))
            return new HiddenLayerAccessible(w);
    return nullptr;
}

} // namespace

FeedBubbleOverlay::FeedBubbleOverlay(QString chatId, QWidget* parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
{
    // A function-level static limits registration to the first construction, before that layer can
    // be queried.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenLayerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FeedBubbleOverlay::setFrames(QHash<QString, QRectF> frames)
{
    if (frames == m_frames)
        return;
    m_frames = std::move(frames);
    Q_EMIT framesChanged(m_frames);
}

} // namespace qelt
