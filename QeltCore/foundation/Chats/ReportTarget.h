#pragma once
// What a complaint is about: a message, a status, a post, a comment or a person.

#include "Reports/ReportKinds.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ReportTarget {
    ReportTargetType type = ReportTargetType::user;
    QString id;
    std::optional<QString> authorId;
    std::optional<QString> authorName;

    friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

// The key under which the user's reports are remembered: the kind, a colon and the
// identifier as it stands ("message:m1", "user:u7").
struct ReportKeys {
    static QString key(ReportTargetType type, const QString& id)
    {
        switch (type) {
        case ReportTargetType::message: return QStringLiteral("message:") + id;
        case ReportTargetType::status: return QStringLiteral("status:") + id;
        case ReportTargetType::post: return QStringLiteral("post:") + id;
        case ReportTargetType::comment: return QStringLiteral("comment:") + id;
        case ReportTargetType::user: return QStringLiteral("user:") + id;
        }
        return id;
    }
};

} // namespace qelt
