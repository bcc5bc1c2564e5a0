#pragma once
// What the chat list's write of one live message came to, for the open chat that
// takes that write instead of one of its own.

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct LiveMessageWrite {
    // Written, and the account's generation still the one below after the write.
    bool stored = false;
    // The generation the write was checked against; -1 when nothing was.
    qint64 generation = -1;

    friend bool operator==(const LiveMessageWrite&, const LiveMessageWrite&) = default;
};

// The write of one live message as an open chat awaits it. Answered once; the chats
// waiting then go on all together, a burst's in one call (a watcher object and a posted
// event for each message of a burst cost the main thread more than taking the message):
// from the event loop, or from the writer's turn when it answers at its end. Main thread.
class LiveWriteWait {
public:
    struct State {
        std::optional<LiveMessageWrite> answer;
        std::vector<std::coroutine_handle<>> waiting;
    };

    explicit LiveWriteWait(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    static LiveWriteWait answered(LiveMessageWrite write)
    {
        auto state = std::make_shared<State>();
        state->answer = write;
        return LiveWriteWait(std::move(state));
    }

    // An answered write is taken at once, as an awaited future already finished is.
    bool await_ready() const noexcept { return m_state->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) { m_state->waiting.push_back(waiting); }
    LiveMessageWrite await_resume() const { return *m_state->answer; }

    // Answers the write; the chats waiting on it join `resumed`, in the order they came.
    static void answer(State& state, LiveMessageWrite write, std::vector<std::coroutine_handle<>>& resumed)
    {
        state.answer = write;
        for (const std::coroutine_handle<> waiting : std::exchange(state.waiting, {}))
            resumed.push_back(waiting);
    }
    // Lets them go on from the event loop, in order; what they leave to be told once they
    // all have (afterResumes) is told after the last of them.
    static void resumeLater(std::vector<std::coroutine_handle<>> resumed)
    {
        if (resumed.empty())
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [resumed = std::move(resumed)] { resumeNow(resumed); },
                                      Qt::QueuedConnection);
        else
            resumeNow(resumed);
    }
    // The same at once, from the writer's own turn: the chats then show the messages in
    // the turn the list's rows take them, before anything queued behind the write's answer
    // (the window read after the write) reaches them.
    static void resumeNow(const std::vector<std::coroutine_handle<>>& resumed)
    {
        if (resumed.empty())
            return;
        ++resumingDepth();
        for (const std::coroutine_handle<> waiting : resumed)
            waiting.resume();
        if (--resumingDepth() > 0)
            return;
        for (const std::function<void()>& tell : std::exchange(afterResumesTold(), {}))
            tell();
    }

    // Whether the chats waiting on a burst's writes are going on just now.
    static bool resuming() { return resumingDepth() > 0; }
    // Runs `tell` once every chat going on with it has: an open chat tells of all the
    // messages of a burst it shows in one change instead of one change per message.
    // (at once when none is).
    static void afterResumes(std::function<void()> tell)
    {
        if (!resuming())
            return tell();
        afterResumesTold().push_back(std::move(tell));
    }

private:
    static int& resumingDepth()
    {
        static thread_local int depth = 0;
        return depth;
    }
    static std::vector<std::function<void()>>& afterResumesTold()
    {
        static thread_local std::vector<std::function<void()>> told;
        return told;
    }

    std::shared_ptr<State> m_state;
};

} // namespace qelt
