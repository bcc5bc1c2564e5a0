#include "Families/FamiliesHolder.h"

#include "CommunityServices/FamiliesPorts.h"
#include "Families/FamiliesSection.h"

#include <QtWidgets/QVBoxLayout>

namespace qelt {

FamiliesHolder::FamiliesHolder(FamiliesHolderServices services, std::shared_ptr<FamiliesContext> context,
                               QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_services.accountStarted)
        m_services.accountStarted(this, [this] { rebuild(); });
    // The ending account is still there while its end is told; the rebuild waits until it is gone.
    if (m_services.accountEnding)
        m_services.accountEnding(this, [this] {
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    rebuild();
}

FamiliesSection* FamiliesHolder::section() const
{
    return m_section;
}

void FamiliesHolder::rebuild()
{
    delete m_section;
    m_section = nullptr;
    std::shared_ptr<MyFamiliesPort> families = m_services.families ? m_services.families() : nullptr;
    if (!families)
        return;
    m_section = new FamiliesSection(std::move(families), m_context, this);
    layout()->addWidget(m_section);
    if (isVisible())
        m_section->show();
}

} // namespace qelt
