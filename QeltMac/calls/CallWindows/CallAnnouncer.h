#pragma once
// Spoken notices of the call windows for the screen reader. In a busy call joins, toasts
// and banners come at once: the same text again within a second of being spoken is
// dropped, so the reader is not interrupted by repeats. A notice is said in a window of
// the program; with none open it is dropped. Main thread only.

#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace qelt {

class CallAnnouncer final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 repeatWindowMicros = 1'000'000;

    // The window a notice is said in, none when no window is open.
    using WindowOf = std::function<QWidget*()>;

    // By default the active window, else a shown window of the program.
    explicit CallAnnouncer(std::function<Date()> now = &Date::now, WindowOf window = {}, QObject* parent = nullptr);
    ~CallAnnouncer() override;
    static CallAnnouncer& shared();

    // True when spoken; false when the same text was spoken within the last second or
    // no window is open.
    bool announce(const QString& text);
    int spoken() const { return m_spoken; }

private:
    std::function<Date()> m_now;
    WindowOf m_window;
    QHash<QString, Date> m_lastSpoken;
    // What the reader is told about: its text is the announcement.
    std::unique_ptr<QLabel> m_voice;
    int m_spoken = 0;
};

// The program's spoken notice for screen-reader users, through the shared announcer.
bool announceForAccessibility(const QString& text);

} // namespace qelt
