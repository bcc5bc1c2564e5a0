#pragma once
// Runs the calls posted to it at the event loop's lowest priority: after the paint that
// the turn posting them asked for, which Qt posts at that priority before them, and after
// every call of normal priority posted meanwhile. A call still waiting when its owner
// goes is dropped with it.
//
// Main thread (the thread it lives in).

#include <QtCore/QObject>

#include <functional>

namespace qelt {

class AfterPaint final : public QObject {
public:
    explicit AfterPaint(QObject* parent = nullptr) : QObject(parent) {}

    void post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;
};

} // namespace qelt
