#pragma once
// What a comments column is built of, the same for a post's discussion (FeedCommentsColumn)
// and a status's thread (StatusCommentsPanel): the surface it stands on, the divider
// between its header, list and input, what a complaint about a comment targets, and the
// refresh when what the safety links hide changes.

#include "Chats/ReportTarget.h"

#include <QtCore/QString>

#include <functional>

class QObject;
class QVBoxLayout;
class QWidget;

namespace qelt {

struct CommentColumnParts {
    // How the links tell that what they hide may have changed, while `context` lives.
    using HiddenChanged = std::function<void(QObject* context, std::function<void()> changed)>;

    // Fills `column` with the surface colour; its layout, without margins or spacing.
    static QVBoxLayout* surface(QWidget* column);
    // The one-pixel divider across the column.
    static QWidget* rule(QWidget* parent);
    static ReportTarget commentTarget(const QString& id, const QString& authorId, const QString& authorName);
    // Runs `refresh` while `column` is there, whenever `hiddenChanged` tells a change; nothing
    // without the hook.
    static void refreshOnHidden(const HiddenChanged& hiddenChanged, QWidget* column, std::function<void()> refresh);
};

} // namespace qelt
