#include "PaneNavigation/PaneStack.h"

#include "PaneNavigation/PaneNavigator.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

PaneStack::PaneStack(PaneNavigator& navigator, QWidget* parent)
    : QWidget(parent), m_navigator(navigator)
{
    setProperty("qeltPaneNavigator", QVariant::fromValue(&navigator));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&navigator, &PaneNavigator::stackChanged, this, &PaneStack::showTop);
    showTop();
}

void PaneStack::showTop()
{
    const PaneNavigator::Entry& top = m_navigator.current();
    if (m_page && top.id == m_shown)
        return;
    // A new top is a new page: the old one goes with its own state, on a later turn,
    // since the change may come from inside it (its back button, its Escape).
    // The keys on the page that goes follow to the page that comes, not to whatever comes
    // next in the window.
    const bool keysHere = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    if (m_page) {
        m_page->hide();
        layout()->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_shown = top.id;
    m_page = top.view ? top.view(m_navigator) : new QWidget;
    layout()->addWidget(m_page);
    m_page->show();
    if (keysHere)
        RowKeys::focusFirst(m_page);
}

void PaneStack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ViewTheme::current().colors().background);
}

} // namespace qelt
