/*
 * Keeps a pane's pages in a vector whose last entry is the one shown; an accepted change ends in
 * stackChanged, on which PaneStack compares the top entry's id with that of its page and rebuilds
 * when they differ.
 */
#include "PaneNavigation/PaneNavigator.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

// PaneStack sets the property under the same text, so both must change together or of() finds
// nothing.
const char* const navigatorProperty = "qeltPaneNavigator";

} // namespace

PaneNavigator::Entry PaneNavigator::Entry::make(QString title, PageFactory view)
{
    return Entry{QUuid::createUuid(), std::move(title), std::move(view)};
}

PaneNavigator::PaneNavigator(PageFactory root, QString title, std::function<void()> close, QObject* parent)
    : QObject(parent), m_close(std::move(close))
{
    m_stack.push_back(Entry::make(std::move(title), std::move(root)));
}

bool PaneNavigator::setStack(std::vector<Entry> stack)
{
    if (stack.empty())
        return false;
    m_stack = std::move(stack);
    Q_EMIT stackChanged();
    return true;
}

void PaneNavigator::push(PageFactory view, QString title)
{
    m_stack.push_back(Entry::make(std::move(title), std::move(view)));
    Q_EMIT stackChanged();
}

void PaneNavigator::pop()
{
    if (m_stack.size() < 2)
        return;
    m_stack.pop_back();
    Q_EMIT stackChanged();
}

PaneNavigator* PaneNavigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(navigatorProperty);
        // The widget itself counts too, and the nearest stack wins over an outer one.
        if (value.isValid())
            return value.value<PaneNavigator*>();
    }
    return nullptr;
}

} // namespace qelt
