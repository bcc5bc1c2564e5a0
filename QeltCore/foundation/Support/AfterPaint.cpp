/*
 * Each posted call travels inside an event of a type registered once, addressed to the object
 * itself. event() runs the calls it recognises by that type and leaves other events to QObject; Qt
 * deletes each event after delivery.
 */
#include "Support/AfterPaint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

namespace qelt {

namespace {

struct Call final : QEvent {
    explicit Call(std::function<void()> c) : QEvent(kind()), call(std::move(c)) {}
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    std::function<void()> call;
};

} // namespace

void AfterPaint::post(std::function<void()> call)
{
    QCoreApplication::postEvent(this, new Call(std::move(call)), Qt::LowEventPriority);
}

bool AfterPaint::event(QEvent* event)
{
    if (event->type() != Call::kind())
        return QObject::event(event);
    static_cast<Call*>(event)->call();
    return true;
}

} // namespace qelt
