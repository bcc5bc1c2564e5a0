#pragma once
// Virtual time for call tests: timers fire only inside advance(), in the order of their
// due times and, for equal times, in the order they were set. No test waits on the wall clock.

#include "CallPorts/CallClock.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qelt::test {

class FakeCallClock final : public CallClock {
public:
    explicit FakeCallClock(Date start = Date::fromMilliseconds(1'700'000'000'000)) : m_now(start) {}

    Date now() const override { return m_now; }

    std::shared_ptr<CallTimer> after(double seconds, QObject* context, std::function<void()> action) override
    {
        return add(seconds, false, context, std::move(action));
    }
    std::shared_ptr<CallTimer> every(double seconds, QObject* context, std::function<void()> action) override
    {
        return add(seconds, true, context, std::move(action));
    }

    // Moves time forward, running every timer that falls due on the way at its own time.
    void advance(double seconds)
    {
        const qint64 target = m_now.microsecondsSinceEpoch + micros(seconds);
        for (;;) {
            std::erase_if(m_entries, [](const auto& e) { return e->cancelled || (e->hasContext && !e->context); });
            const auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == m_entries.end() || (*next)->due > target)
                break;
            const std::shared_ptr<Entry> entry = *next;
            m_now = Date::fromMicroseconds(entry->due);
            if (entry->repeating) {
                entry->due += std::max<qint64>(entry->period, 1);
                entry->order = m_order++;
            } else {
                entry->cancelled = true;
            }
            // The entry is held here, so its action outlives a cancel or a removal from inside it.
            entry->action();
        }
        m_now = Date::fromMicroseconds(std::max(target, m_now.microsecondsSinceEpoch));
    }

    // Moves time forward and runs no timer: the moment a late timer has not yet seen.
    void jump(double seconds) { m_now = Date::fromMicroseconds(m_now.microsecondsSinceEpoch + micros(seconds)); }

    // Timers still to fire (cancelled ones and those of a destroyed context excluded).
    qsizetype pending() const
    {
        return std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto& e) { return !e->cancelled && !(e->hasContext && !e->context); });
    }

private:
    struct Entry {
        qint64 due = 0;
        qint64 order = 0;
        qint64 period = 0;
        bool repeating = false;
        bool cancelled = false;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    struct Timer final : CallTimer {
        std::weak_ptr<Entry> entry;
        void cancel() override
        {
            if (const auto e = entry.lock())
                e->cancelled = true;
        }
    };

    static qint64 micros(double seconds) { return seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0; }

    std::shared_ptr<CallTimer> add(double seconds, bool repeating, QObject* context, std::function<void()> action)
    {
        auto entry = std::make_shared<Entry>();
        entry->period = micros(seconds);
        entry->due = m_now.microsecondsSinceEpoch + entry->period;
        entry->order = m_order++;
        entry->repeating = repeating;
        entry->hasContext = context != nullptr;
        entry->context = context;
        entry->action = std::move(action);
        m_entries.push_back(entry);
        auto timer = std::make_shared<Timer>();
        timer->entry = entry;
        return timer;
    }

    Date m_now;
    qint64 m_order = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace qelt::test
