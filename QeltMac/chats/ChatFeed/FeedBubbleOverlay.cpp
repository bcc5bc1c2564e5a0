/*
 * Keeps the latest bubble frames for a scene: setFrames drops a set equal to the one held, and
 * setWantsFrames asks for frames when reading resumes.
 */
#include "ChatFeed/FeedBubbleOverlay.h"

#include "Shell/HiddenAccessible.h"

#include <QtGui/QAccessible>

#include <utility>

namespace qelt {

namespace {

QAccessibleInterface* hiddenLayerFactory(const QString& key, QObject* object)
{
    // Null leaves other classes to the remaining factories.
    if (key == QLatin1String("qelt::FeedBubbleOverlay"))
        if (auto* w = qobject_cast<FeedBubbleOverlay*>(object))
            return new HiddenAccessible(w);
    return nullptr;
}

} // namespace

FeedBubbleOverlay::FeedBubbleOverlay(QString chatId, QWidget* parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
{
    // Initialised once per process, so a second overlay does not install the factory again.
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

void FeedBubbleOverlay::setWantsFrames(bool wants)
{
    // The exchange stores the new value and compares the old, so repeating a value emits nothing.
    if (std::exchange(m_wantsFrames, wants) == wants)
        return;
    if (wants)
        Q_EMIT framesWanted();
}

} // namespace qelt
