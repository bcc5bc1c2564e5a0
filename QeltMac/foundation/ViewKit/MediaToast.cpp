#include "ViewKit/MediaToast.h"

#include <QtWidgets/QWidget>

namespace qelt::MediaToast {

namespace {

// Kept as a child of its scope, so that it goes with it.
class Holder final : public QObject {
public:
    Holder(QWidget* scope, Action action) : QObject(scope), action(std::move(action)) {}
    Action action;
};

// The holder has no meta-object of its own, so it is told apart by its C++ type.
Holder* holderOf(const QWidget* widget)
{
    for (QObject* child : widget->children())
        if (auto* holder = dynamic_cast<Holder*>(child))
            return holder;
    return nullptr;
}

} // namespace

void set(QWidget* scope, Action action)
{
    Holder* holder = holderOf(scope);
    if (!action) {
        delete holder;
        return;
    }
    if (holder)
        holder->action = std::move(action);
    else
        new Holder(scope, std::move(action));
}

Action of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const Holder* holder = holderOf(w))
            return holder->action;
    return [](const QString&) {};
}

bool reaches(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (holderOf(w))
            return true;
    return false;
}

} // namespace qelt::MediaToast
