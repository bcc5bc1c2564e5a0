#pragma once
// Whether the window that shows a chat is in front of the user: the application is
// active, the probe's window (or a dialog it opened) is the active window, and the
// window is shown and not minimised. The probe
// follows its window (reattaching when it is moved to another) and the application's
// state, and reports each change once, on a later turn of the event loop: of several
// changes before a report goes out only the latest value arrives, and nothing arrives
// once the probe was stopped or removed. The rows' frames, keyed by row, merge with the
// later frame winning.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class ChatWindowVisibility121 : public QWidget {
    Q_OBJECT
public:
    // Whether the application is the active one; tests give their own.
    using ApplicationActive = std::function<bool()>;

    explicit ChatWindowVisibility121(std::function<void(bool visible)> changed, QWidget* parent = nullptr);
    ~ChatWindowVisibility121() override;

    void setChanged(std::function<void(bool visible)> changed) { m_changed = std::move(changed); }
    void setApplicationActive(ApplicationActive active);
    // Recomputes and reports a change; follows the window the probe is in by now.
    void evaluate();
    // Ends the observation: a report on its way is dropped, and the next evaluation
    // reports even an unchanged value.
    void stopObserving();
    const std::optional<bool>& last() const { return m_last; }
    bool computeVisible() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observe();
    void deliver(bool visible);

    std::function<void(bool)> m_changed;
    ApplicationActive m_active;
    QPointer<QWidget> m_window;
    std::optional<bool> m_last;
    bool m_observing = false;
};

// The frames of the feed's rows by row id; merging keeps the later frame of an id.
using ChatRowsViewport121 = QHash<QString, QRectF>;
void mergeRows121(ChatRowsViewport121& into, const ChatRowsViewport121& later);

} // namespace qelt
