#pragma once
// The chat list as screen readers get it: a list whose every row is one button named
// by the row's text (its inner parts are not exposed), "selected" while it is the open
// chat or channel, and pressed to open it. Qt's own items of a list view are list items
// that cannot be pressed.

#include <QtCore/QString>

class QListView;

namespace qelt {

// Makes the list view's accessible interface the chat list's, from now on. The view's
// model gives each row's text (Qt::AccessibleTextRole) and id (the row id role); a
// press emits the view's activated().
void makeChatListAccessible(QListView* view);

} // namespace qelt
