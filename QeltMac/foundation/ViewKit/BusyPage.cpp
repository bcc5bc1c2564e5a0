#include "ViewKit/BusyPage.h"

#include "ViewKit/CentredColumn.h"
#include "ViewKit/KitSpinner.h"

#include <utility>

namespace qelt {

void BusyPage::showEvent(QShowEvent* event)
{
    if (!std::exchange(m_built, true)) {
        setCentredColumn(this, {new KitSpinner(20)}, 420);
        // Shown now, in this very frame, not on a later turn as a layout would show them.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    QWidget::showEvent(event);
}

} // namespace qelt
