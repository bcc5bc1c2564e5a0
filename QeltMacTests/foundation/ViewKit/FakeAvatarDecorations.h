#pragma once
// A decoration source whose people's states the test sets, recording what it is asked
// to track.

#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtWidgets/QDialog>

#include <initializer_list>
#include <QtCore/QString>
#include <vector>

namespace qelt::test {

class FakeAvatarDecorations final : public AvatarDecorationSource {
public:
    AvatarDecorationState state(const QString& userID) const override { return states.value(userID); }
    void track(QSet<QString> userIDs, QUuid consumer) override
    {
        tracked.push_back(std::move(userIDs));
        consumers.insert(consumer);
    }
    // A sheet over the avatar's window, as the application's opens one.
    QDialog* openStatuses(const QString& userID, QWidget* over) override
    {
        opened.push_back(userID);
        auto* sheet = new QDialog(over ? over->window() : nullptr);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    }
    // Sets a person's state and tells the avatars.
    void set(const QString& userID, AvatarDecorationState state)
    {
        states.insert(userID, state);
        Q_EMIT changed();
    }
    QHash<QString, AvatarDecorationState> states;
    std::vector<QSet<QString>> tracked;
    QSet<QUuid> consumers;
    std::vector<QString> opened;
};

inline QSet<QString> people(std::initializer_list<const char*> ids)
{
    QSet<QString> out;
    for (const char* id : ids)
        out.insert(QString::fromLatin1(id));
    return out;
}

} // namespace qelt::test
