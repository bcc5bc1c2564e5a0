#include "FeedParts/CommentColumnParts.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace qelt {

QVBoxLayout* CommentColumnParts::surface(QWidget* column)
{
    // The theme's colours in force, a theme switched while the column is open too.
    fillWith(*column, &KitColors::surface);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QWidget* CommentColumnParts::rule(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    fillWith(*line, &KitColors::divider);
    return line;
}

ReportTarget CommentColumnParts::commentTarget(const QString& id, const QString& authorId, const QString& authorName)
{
    ReportTarget target;
    target.type = ReportTargetType::comment;
    target.id = id;
    target.authorId = authorId;
    target.authorName = authorName;
    return target;
}

void CommentColumnParts::refreshOnHidden(const HiddenChanged& hiddenChanged, QWidget* column,
                                         std::function<void()> refresh)
{
    if (!hiddenChanged)
        return;
    QPointer<QWidget> alive(column);
    hiddenChanged(column, [alive, refresh = std::move(refresh)] {
        if (alive)
            refresh();
    });
}

} // namespace qelt
