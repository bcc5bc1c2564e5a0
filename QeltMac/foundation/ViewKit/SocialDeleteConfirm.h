#pragma once
// The question a social pane asks before one of its posts, comments or statuses is deleted:
// its title, its message, «Отмена», and the pane's own destructive caption, which runs the
// deletion the pane hands in.

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>

class QMessageBox;
class QWidget;

namespace qelt {

struct SocialDeleteConfirm {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    QString button;
    std::function<void()> action;
};

// Shows the confirmation window-modally over `parent`. Escape and «Отмена» only close it; the
// destructive button runs the action once. The box deletes itself when it closes, whichever way.
QMessageBox* socialDeleteConfirmDialog(SocialDeleteConfirm confirm, QWidget* parent);

} // namespace qelt
