#pragma once
// The stories phone match: the author's phone numbers go out, and the server's
// receipt must account for every number and name no one it may not (the author,
// a service account, an identifier twice) or it is refused whole.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt {

struct StoryMatch114 {
    static constexpr qint64 maxInputs = 2000;
    static constexpr qint64 maxPhoneUTF16 = 32;
    static constexpr qint64 maxUserIDs = 500;

    struct Request {
        JSONValue body;

        // Nothing for more than 2000 numbers or one over 32 UTF-16 units; the
        // numbers go as given.
        static std::optional<Request> make(const QStringList& phones);
    };

    struct Receipt {
        QStringList userIDs; // strictly ascending
        bool complete = true;
        qint64 inputCount = 0;
        qint64 normalizedCount = 0;
        qint64 invalidCount = 0;

        // Throws StoryReadError114 invalidContract.
        static Receipt read(const JSONValue& json, qint64 inputCount, const QString& excludingUserID);
        friend bool operator==(const Receipt&, const Receipt&) = default;
    };
};

} // namespace qelt
