#pragma once
// Ends the program on SIGTERM, SIGINT and SIGHUP the way its own quit does (the event
// loop ends, then everything is torn down in order), so that the end of a desktop
// session, Ctrl+C in a terminal or a script that started the program ends it cleanly
// instead of killing it mid-write. One per process; the handlers go with it.

#include <QtCore/QObject>

#include <functional>

class QSocketNotifier;

namespace qelt {

class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // `quit` runs on the main thread, once per signal received.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the handlers could not be installed (the signals then end the program
    // as before).
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace qelt
