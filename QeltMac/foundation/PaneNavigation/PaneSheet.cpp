#include "PaneNavigation/PaneSheet.h"

#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

PaneSheet::PaneSheet(const QString& title, double minWidth, double minHeight,
                     std::function<QWidget*(PaneNavigator&)> root, QWidget* parent)
    : QDialog(parent), m_ideal(int(std::ceil(minWidth + 120)), int(std::ceil(minHeight + 100)))
{
    setModal(true);
    setWindowTitle(title);
    setMinimumSize(int(std::ceil(minWidth)), int(std::ceil(minHeight)));
    m_navigator = std::make_unique<PaneNavigator>(std::move(root), title, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new PaneStack(*m_navigator, this);
    layout->addWidget(m_stack);
    resize(m_ideal);
}

void PaneSheet::keyPressEvent(QKeyEvent* event)
{
    // Reached when no page took Escape (a page without a scaffold): a dialog would close.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_navigator->stack().size() >= 2) {
        m_navigator->pop();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The pages go before the navigator whose closures they were built from.
PaneSheet::~PaneSheet() { delete m_stack; }

} // namespace qelt
