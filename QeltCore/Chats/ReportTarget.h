#pragma once
// What a complaint is about: a message, a status, a post, a comment or a person.

#include <QtCore/QString>

#include <optional>

namespace qelt {

enum class ReportTargetType { message, status, post, comment, user };

struct ReportTarget {
    ReportTargetType type = ReportTargetType::user;
    QString id;
    std::optional<QString> authorId;
    std::optional<QString> authorName;

    friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

} // namespace qelt
