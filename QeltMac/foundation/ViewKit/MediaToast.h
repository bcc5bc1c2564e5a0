#pragma once
// The hook through which attachment views hand a short text (a failed copy, open or
// save) to the chat around them, which shows it as a toast. A chat sets it on its
// widget for everything inside; a view asks for the nearest one up its parents and
// gets an action that does nothing where no chat set one. Main thread only.

#include <QtCore/QString>

#include <functional>

class QWidget;

namespace qelt::MediaToast {

using Action = std::function<void(const QString& text)>;

// The action for everything inside the scope, replacing the scope's earlier one;
// an empty action removes it. It goes with the scope.
void set(QWidget* scope, Action action);
// The action of the nearest scope among the widget and its parents, else one that
// does nothing.
Action of(const QWidget* widget);
// Whether the widget or one of its parents is a scope.
bool reaches(const QWidget* widget);

} // namespace qelt::MediaToast
