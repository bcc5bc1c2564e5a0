#pragma once
// Keeps an opening chat's list at its bottom while its rows are measured and pictures
// arrive, until the user scrolls, clicks in the list or navigates by keyboard.
// One pass per turn of the event loop however often it is asked; the application's
// events are watched, never consumed, and only while the list is shown.

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cmath>

class QAbstractScrollArea;

namespace qelt {

class ChatOpeningAnchor : public QObject {
    Q_OBJECT

public:
    explicit ChatOpeningAnchor(QAbstractScrollArea* area);
    ~ChatOpeningAnchor() override;

    // The scroll value that shows the document's end; a document shorter than the
    // viewport keeps its top.
    static int target(int documentHeight, int viewportHeight);
    static bool needsScroll(double current, double target) { return std::abs(current - target) > 0.5; }
    // Home, End, Page Up, Page Down, Up and Down anywhere in the window; a left press or
    // a wheel turn only inside the list.
    static bool countsAsNavigation(QEvent::Type type, int key, bool insideList);

    bool isEnabled() const { return m_enabled; }
    // Off stops observing; on resumes at the next pass unless the user has navigated.
    void setEnabled(bool enabled);
    bool userNavigated() const { return m_userNavigated; }
    bool isObserving() const { return m_observing; }
    // Queues one pass; further requests before it runs are folded into it.
    void scheduleAnchor();
    int passCount() const { return m_passes; }
    int scrollCount() const { return m_scrolls; }

Q_SIGNALS:
    void navigated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void anchorToBottom();
    void observe();
    void stopObserving();

    QPointer<QAbstractScrollArea> m_area;
    bool m_enabled = true;
    bool m_userNavigated = false;
    bool m_scheduled = false;
    bool m_observing = false;
    int m_passes = 0;
    int m_scrolls = 0;
};

} // namespace qelt
