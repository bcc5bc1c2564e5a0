#pragma once
// The server's themes as the appearance page's colour section shows them: loading,
// loaded or failed; and the choice of a pair. Both calls return at once: the list comes
// as state, a choice the server did not keep as `notSaved`. Main thread only.

#include "Appearance/ServerTheme.h"
#include "Appearance/ThemePairs.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class ThemeChoicePort : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, loaded, failed };
    struct State {
        Phase phase = Phase::loading;
        QList<ServerTheme> themes;
        QString message;
    };

    using QObject::QObject;

    virtual const State& state() const = 0;
    // Fetches the list; a later load's answer wins over an earlier one still on its way.
    virtual void requestLoad() = 0;
    // Applies the pair of the group from the list shown.
    virtual void requestApply(const ThemeGroup& group) = 0;

Q_SIGNALS:
    void stateChanged();
    // The pair is applied here, but the server did not keep it: the words to show.
    void notSaved(const QString& text);
};

} // namespace qelt
