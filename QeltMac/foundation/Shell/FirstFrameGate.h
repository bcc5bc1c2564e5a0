#pragma once
// Work the first painted frame of the main window need not wait for. While that window
// is about to paint its first frame the work waits until just after it; at any other
// time it runs at once.

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <vector>

namespace qelt {

class FirstFrameGate final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isOpen() const { return !m_held; }
    // From now until open(); a gate opened once is not held again.
    void hold();
    // Runs what waited, in the order it was asked.
    void open();

    // A listener for a signal whose handler reads the state as it is when it runs: each
    // call runs `run` at once while the gate is open; while it is held, one run after it
    // opens stands for every call meanwhile. Nothing runs once `context` is gone.
    std::function<void()> deferring(QObject* context, std::function<void()> run);
    // Finished once the gate is open (at once while it is); cancelled when the gate goes first.
    QFuture<void> opened();

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> run;
        std::shared_ptr<bool> queued;
    };
    void enqueue(QObject* context, std::function<void()> run, std::shared_ptr<bool> queued);

    bool m_held = false;
    bool m_opened = false;
    std::vector<Waiting> m_waiting;
};

} // namespace qelt
