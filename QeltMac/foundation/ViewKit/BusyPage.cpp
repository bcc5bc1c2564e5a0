#include "ViewKit/BusyPage.h"

#include "ViewKit/CentredColumn.h"

#include <QtWidgets/QProgressBar>

#include <utility>

namespace qelt {

void BusyPage::showEvent(QShowEvent* event)
{
    if (!std::exchange(m_built, true)) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(160);
        setCentredColumn(this, {progress}, 420);
        // Shown now, in this very frame, not on a later turn as a layout would show them.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    QWidget::showEvent(event);
}

} // namespace qelt
