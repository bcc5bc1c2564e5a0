#include "Relatives/ProfileRelativesPage.h"

#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Relatives/RelativesTreeView.h"
#include "Trees/TreeText.h"

#include <QtWidgets/QVBoxLayout>

namespace qelt {

ProfileRelativesPage::ProfileRelativesPage(QPointer<KinTreePort> tree, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileRelativesPage"));
    m_navigator = std::make_unique<PaneNavigator>(RelativesTreeView::page(std::move(tree), std::nullopt, std::nullopt),
                                                  TreeText::myFamily);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new PaneStack(*m_navigator, this);
    column->addWidget(m_stack);
}

ProfileRelativesPage::~ProfileRelativesPage()
{
    // The pages go before the stack they were made for.
    delete m_stack;
}

} // namespace qelt
