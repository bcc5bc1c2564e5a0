#include "ChatFeed/LiveRowPicture.h"

namespace qelt {

namespace {

// Calls the owner's callback on the main thread, as it stands when the call runs there.
void tellOnMainThread(QObject* notifier, const std::function<void()>* notified)
{
    QMetaObject::invokeMethod(
        notifier,
        [notified] {
            if (*notified)
                (*notified)();
        },
        Qt::QueuedConnection);
}

} // namespace

LiveRowPicture::LiveRowPicture(std::function<void()> onWorker) : m_onWorker(std::move(onWorker)) {}

void LiveRowPicture::setStyle(const FeedStyle& style)
{
    // A side of its own per style: the plates and lines kept are of the old one's colours
    // and fonts, and a job under way keeps the old side until it ends.
    auto side = std::make_shared<WorkerSide>();
    side->style = style.withFontsOfItsOwn();
    m_side = std::move(side);
    ++m_style;
    drop();
}

void LiveRowPicture::drop()
{
    m_drawing.drop();
    std::lock_guard lock(m_measured->mutex);
    ++m_measured->wanted;
    m_measured->measure.reset();
}

bool LiveRowPicture::start(const QString& id, quint64 key, const MessageRowInput& input, double width,
                           qreal devicePixelRatio)
{
    if (!m_side || !MessageRowLayout::drawsOffThread(input)) {
        drop();
        return false;
    }
    quint64 ticket = 0;
    {
        std::lock_guard lock(m_measured->mutex);
        ticket = ++m_measured->wanted;
        m_measured->measure.reset();
        m_measured->id = id;
        m_measured->key = key;
        m_measured->width = width;
        m_measured->style = m_style;
    }
    MessageRowInput copy = input;
    // Such a row reads neither; the worker must not reach the main thread's sources.
    copy.videoCards = nullptr;
    copy.contactCards = nullptr;
    m_drawing.start([side = m_side, copy = std::move(copy), width, devicePixelRatio, onWorker = m_onWorker,
                     measured = m_measured, ticket, notifier = m_notifier.get(), notified = &m_whenMeasured, drawn = Drawn{id, key, width, m_style, std::nullopt}]() mutable {
        if (onWorker)
            onWorker();
        const MessageRowLayout row(copy, side->style, width, nullptr, &side->keeps);
        bool told = false;
        {
            std::lock_guard lock(measured->mutex);
            if (measured->wanted == ticket) {
                measured->measure = row.measure();
                told = true;
            }
        }
        // The owner and its notifier outlive this job.
        if (told)
            tellOnMainThread(notifier, notified);
        drawn.picture = row.drawPicture(MessageRowState{}, side->style, devicePixelRatio);
        return std::move(drawn);
    });
    // Behind the drawing on the same worker: told once its picture is kept for take().
    m_drawing.run([measured = m_measured, ticket, notifier = m_notifier.get(), notified = &m_whenDrawn] {
        {
            std::lock_guard lock(measured->mutex);
            if (measured->wanted != ticket)
                return;
        }
        tellOnMainThread(notifier, notified);
    });
    return true;
}

std::optional<MessageRowMeasure> LiveRowPicture::measured(const QString& id, quint64 key, double width) const
{
    std::lock_guard lock(m_measured->mutex);
    if (!m_measured->measure || m_measured->id != id || m_measured->key != key || m_measured->width != width
        || m_measured->style != m_style)
        return std::nullopt;
    return m_measured->measure;
}

std::optional<MessageRowPicture> LiveRowPicture::take(const QString& id, quint64 key, double width)
{
    std::optional<Drawn> drawn = m_drawing.take();
    if (!drawn) {
        // Late: the row draws its own, and this one is not kept for anyone.
        m_drawing.drop();
        return std::nullopt;
    }
    if (drawn->id != id || drawn->key != key || drawn->width != width || drawn->style != m_style)
        return std::nullopt;
    return std::move(drawn->picture);
}

} // namespace qelt
