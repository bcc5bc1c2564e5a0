#pragma once
// Drawing for what a view expects to show next, done on a worker of the view's own while the
// main thread goes on (a new message's row laid out and drawn while its write runs). The
// paint takes the result when the worker has finished it and draws for itself otherwise: the
// main thread never waits for the worker.
#include "Support/SerialQueue.h"

#include <QtCore/QString>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qelt {

// A copy of the font that shares no private data with it. Qt keeps a font's engines per
// thread in the font's shared private part: a worker laying out text uses copies of its own.
QFont fontOfItsOwn(const QFont& font);

template<typename Result>
class OffThreadDrawing {
public:
    explicit OffThreadDrawing(const QString& label) : m_worker(std::make_unique<SerialQueue>(label)) {}
    // Runs the job under way to its end: it may use what its owner gave it.
    ~OffThreadDrawing() { m_worker.reset(); }
    OffThreadDrawing(const OffThreadDrawing&) = delete;
    OffThreadDrawing& operator=(const OffThreadDrawing&) = delete;

    // A job is coming: the worker wakes ahead of it.
    void expect() { m_worker->expect(); }

    // Runs `draw` on the worker; it must use only what it holds (copies, fonts of its own).
    // Its result replaces the one kept, and one started before it is dropped when it ends.
    void start(std::function<Result()> draw)
    {
        std::shared_ptr<Slot> slot = m_slot;
        quint64 ticket = 0;
        {
            std::lock_guard lock(slot->mutex);
            ticket = ++slot->wanted;
            slot->result.reset();
        }
        m_worker->submit([slot, ticket, draw = std::move(draw)] {
            Result result = draw();
            std::lock_guard lock(slot->mutex);
            if (slot->wanted == ticket)
                slot->result = std::move(result);
        });
    }

    // The result of the last start when the worker has finished it, taken: never waited for.
    std::optional<Result> take()
    {
        std::lock_guard lock(m_slot->mutex);
        std::optional<Result> result = std::exchange(m_slot->result, std::nullopt);
        if (result)
            ++m_slot->wanted;
        return result;
    }

    // Whatever was started is not wanted any more.
    void drop()
    {
        std::lock_guard lock(m_slot->mutex);
        ++m_slot->wanted;
        m_slot->result.reset();
    }

    // Runs `job` on the worker in turn with the drawings, keeping nothing of it (tests
    // hold the worker with one).
    void run(std::function<void()> job) { m_worker->submit(std::move(job)); }

    // Waits for every job started (tests).
    void drain() { m_worker->drain(); }

private:
    struct Slot {
        std::mutex mutex;
        quint64 wanted = 0;
        std::optional<Result> result;
    };
    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace qelt
