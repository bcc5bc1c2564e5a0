#pragma once
// What the people section's search field holds and what the user directory found for
// it. It waits for a pause in typing, trims spaces and tabs, skips a query of one
// character, lets a newer search supersede an older one (whose answer is then dropped),
// leaves the signed-in user out and words failures. Once people are shown they stay
// until the next answer; a later failure keeps them. Main thread only.

#include "Account/PublicProfile.h"
#include "Presentation/FetchState.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class PeopleSearchModel final : public QObject {
    Q_OBJECT
public:
    using People = std::vector<UserBrief>;
    using State = FetchState<People>;
    using Search = std::function<QCoro::Task<People>(QString query)>;
    using MyId = std::function<std::optional<QString>()>;
    static constexpr int typingPauseMs = 300;
    static inline const QString failurePrefix = QStringLiteral("Ошибка: ");
    static inline const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    PeopleSearchModel(Search search, MyId myId, QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    // The text as typed; another text searches after the pause.
    void setQuery(const QString& query);
    const State& state() const { return m_state; }

    // Searches at once when nothing was searched yet (the pane's every appearance).
    void retryIfIdle();
    // Searches the text after `delayMs` (none: at once), superseding any earlier search.
    void queryChanged(const QString& query, int delayMs);

    // Spaces and tabs trimmed off both ends; line breaks stay.
    static QString trimmedQuery(const QString& query);
    // User-perceived characters.
    static int characterCount(const QString& text);

    // Tests: the pending pause, and ending it now.
    bool waiting() const { return m_pause.isActive(); }
    void endPauseForTesting();

Q_SIGNALS:
    void queryTextChanged();
    void stateChanged();

private:
    static QCoro::Task<void> run(QPointer<PeopleSearchModel> self, quint64 revision, QString query);
    void setState(State state);

    Search m_search;
    MyId m_myId;
    QString m_query;
    State m_state = State::idle();
    QTimer m_pause;
    QString m_pending;
    // Moves with every new query: an older one's answer is dropped.
    quint64 m_searchRevision = 0;
};

} // namespace qelt
