#include "CallMedia/CallVideoView.h"

#include <QtWidgets/QAccessibleWidget>

namespace qelt {

namespace {

// In the platform's tree but invisible and without children, so that readers skip it.
class HiddenVideoAccessible final : public QAccessibleWidget {
public:
    explicit HiddenVideoAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* hiddenVideoFactory(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<CallVideoView*>(object))
        return new HiddenVideoAccessible(view);
    return nullptr;
}

} // namespace

CallVideoView::CallVideoView(QWidget* parent) : QWidget(parent)
{
    static const bool installed = (QAccessible::installFactory(hiddenVideoFactory), true);
    Q_UNUSED(installed);
}

} // namespace qelt
