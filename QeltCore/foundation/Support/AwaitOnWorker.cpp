/*
 * Brings a suspended coroutine back to its own thread: post() sends its handle in an event to a
 * receiver living there, whose event() resumes it from the event loop. The mutex keeps a post from
 * another thread and the receiver's deletion at thread end from overlapping.
 */
#include "Support/AwaitOnWorker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>

namespace qelt {

namespace {

const QEvent::Type resumeEventType = QEvent::Type(QEvent::registerEventType());

struct ResumeEvent : QEvent {
    explicit ResumeEvent(std::coroutine_handle<> c)
        : QEvent(resumeEventType)
        , coroutine(c)
    {
    }
    std::coroutine_handle<> coroutine;
};

} // namespace

class ThreadResumer::Receiver : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() != resumeEventType)
            return QObject::event(e);
        static_cast<ResumeEvent*>(e)->coroutine.resume();
        return true;
    }
};

struct ThreadResumer::Holder {
    std::shared_ptr<ThreadResumer> resumer = std::make_shared<ThreadResumer>();
    Holder() { resumer->m_receiver = new Receiver; }
    // Workers may still share the resumer after the thread ends; it then has a null receiver and
    // drops their posts.
    ~Holder() { resumer->retire(); }
};

std::shared_ptr<ThreadResumer> ThreadResumer::current()
{
    thread_local Holder holder;
    return holder.resumer;
}

void ThreadResumer::post(std::coroutine_handle<> coroutine)
{
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new ResumeEvent(coroutine));
}

void ThreadResumer::retire()
{
    std::lock_guard lock(m_mutex);
    delete std::exchange(m_receiver, nullptr);
}

} // namespace qelt
