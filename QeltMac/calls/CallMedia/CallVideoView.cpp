/*
 * Installs, when the first video view is constructed, one accessibility factory for the whole
 * process that answers every CallVideoView with a HiddenAccessible.
 */
#include "CallMedia/CallVideoView.h"

#include "Shell/HiddenAccessible.h"

namespace qelt {

namespace {

QAccessibleInterface* hiddenVideoFactory(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<CallVideoView*>(object))
        return new HiddenAccessible(view);
    // Null lets Qt try its other factories, so other widgets keep their usual accessibility.
    return nullptr;
}

} // namespace

CallVideoView::CallVideoView(QWidget* parent) : QWidget(parent)
{
    static const bool installed = (QAccessible::installFactory(hiddenVideoFactory), true);
    Q_UNUSED(installed);
}

} // namespace qelt
