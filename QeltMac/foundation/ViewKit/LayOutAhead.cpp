#include "ViewKit/LayOutAhead.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtCore/QPointer>
#include <QtGui/QMoveEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qelt {

namespace {

// As a widget's showing goes: polished, its layout activated, its own pending events, then
// the children that show with it (those not hidden on their own, and no windows).
void layOut(QWidget& widget)
{
    widget.ensurePolished();
    if (QLayout* layout = widget.layout())
        layout->activate();
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent moved(widget.pos(), widget.pos());
        QCoreApplication::sendEvent(&widget, &moved);
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &resized);
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    // A resize may make children (a view building for its width) or drop them: the list
    // is taken after it, and a child gone meanwhile is passed over.
    std::vector<QPointer<QWidget>> children;
    for (QObject* object : widget.children())
        if (auto* child = qobject_cast<QWidget*>(object))
            children.emplace_back(child);
    for (const QPointer<QWidget>& child : children)
        if (child && !child->isWindow() && !child->isHidden())
            layOut(*child);
}

} // namespace

void layOutAhead(QWidget& window)
{
    if (window.isVisible())
        return;
    layOut(window);
}

std::shared_future<void> faultInBackingStore(QWidget& window)
{
    std::promise<void> faulted;
    std::shared_future<void> done = faulted.get_future().share();
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    QBackingStore* store = window.isWindow() && !window.isVisible() ? window.backingStore() : nullptr;
    if (!store) {
        faulted.set_value();
        return done;
    }
    // The size the first paint gives it, which then finds it made.
    if (store->size() != window.size())
        store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) {
        faulted.set_value();
        return done;
    }
    // constBits: bits() would copy an image that shares its pixels.
    const auto* image = static_cast<const QImage*>(device);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = std::uintptr_t(image->constBits());
    const std::uintptr_t begin = first & ~(page - 1);
    const std::uintptr_t end = first + std::uintptr_t(image->sizeInBytes());
    if (end <= begin) {
        faulted.set_value();
        return done;
    }
    // Only the page tables are filled, never the pixels: the paint may write them meanwhile,
    // and a store let go meanwhile makes the call fail, harmlessly. A few pages a call: each
    // holds the process's memory map, which every other thread that maps memory waits for
    // (the whole store in one call put the sign-in's status 1 to 2 ms later).
    std::thread([begin, end, page, faulted = std::move(faulted)]() mutable {
        pthread_setname_np(pthread_self(), "qelt.faultin");
        const std::uintptr_t piece = 16 * page;
        for (std::uintptr_t at = begin; at < end; at += piece)
            madvise(reinterpret_cast<void*>(at), std::min(piece, end - at), MADV_POPULATE_WRITE);
        faulted.set_value();
    }).detach();
#else
    Q_UNUSED(window);
    faulted.set_value();
#endif
    return done;
}

} // namespace qelt
