#pragma once
// Someone typing in a chat.

#include <QtCore/QString>

namespace qelt {

struct ChatTyper {
    QString id;     // the user id, or the name when the user id is empty
    QString userId;
    QString name;   // display name; may be empty

    static ChatTyper make(const QString& userId, const QString& name)
    {
        return {userId.isEmpty() ? name : userId, userId, name};
    }

    friend bool operator==(const ChatTyper&, const ChatTyper&) = default;
};

} // namespace qelt
