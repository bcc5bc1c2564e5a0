/*
 * Lets a test run timed work without real waiting, by keeping its own time and a list of scheduled
 * calls. The returned token owns its call, and the clock holds it only weakly, so a caller must
 * keep the token for as long as the work should still run.
 */
#pragma once
// A zoom clock the test steps by hand: delayed and repeating calls run when `advance`
// passes their time, in time order.

#include "TreeCanvas/TreeZoomClock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qelt::test {

class ManualZoomClock final : public TreeZoomClock {
public:
    double now() override { return m_now; }

    std::unique_ptr<TreeZoomClockToken> after(double seconds, std::function<void()> work) override
    {
        return add(seconds, 0, std::move(work));
    }
    std::unique_ptr<TreeZoomClockToken> every(double seconds, std::function<void()> work) override
    {
        return add(seconds, seconds, std::move(work));
    }

    // Moves the time on by `seconds`, running what falls due in order.
    void advance(double seconds)
    {
        const double end = m_now + seconds;
        // Searches the whole list again after every call, because the work may add or cancel
        // entries. With equal due times the one added first runs first.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const std::weak_ptr<Entry>& weak : m_entries)
                if (auto entry = weak.lock(); entry && !entry->cancelled && entry->due <= end + 1e-12
                                                && (!next || entry->due < next->due))
                    next = entry;
            if (!next)
                break;
            // Time moves to the due moment before the work runs, so delays the work adds count
            // from there. After every(0.5), advance(1) runs the work at 0.5 and at 1.
            m_now = std::max(m_now, next->due);
            if (next->interval > 0)
                next->due += next->interval;
            else
                next->cancelled = true;
            std::function<void()> work = next->work;
            work();
        }
        m_now = end;
        // The expired check comes first because lock() on an expired entry gives a null pointer.
        std::erase_if(m_entries, [](const std::weak_ptr<Entry>& e) { return e.expired() || e.lock()->cancelled; });
    }

    // Calls still waiting (delayed or repeating).
    int pending() const
    {
        int n = 0;
        for (const std::weak_ptr<Entry>& weak : m_entries)
            if (auto entry = weak.lock(); entry && !entry->cancelled)
                ++n;
        return n;
    }

private:
    struct Entry {
        double due = 0;
        double interval = 0;
        bool cancelled = false;
        std::function<void()> work;
    };
    struct Token final : TreeZoomClockToken {
        std::shared_ptr<Entry> entry;
        // Destroying the token cancels the call, also when this happens inside work that is
        // running.
        ~Token() override { entry->cancelled = true; }
    };

    std::unique_ptr<TreeZoomClockToken> add(double delay, double interval, std::function<void()> work)
    {
        auto token = std::make_unique<Token>();
        token->entry = std::make_shared<Entry>(Entry{m_now + delay, interval, false, std::move(work)});
        m_entries.push_back(token->entry);
        return token;
    }

    double m_now = 100;
    std::vector<std::weak_ptr<Entry>> m_entries;
};

} // namespace qelt::test
