#include "FeedPane/FeedPaneModel.h"


namespace qelt {

FeedPaneModel::FeedPaneModel(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources)) {}

void FeedPaneModel::setFamilyId(std::optional<QString> familyId)
{
    if (m_familyId == familyId)
        return;
    m_familyId = std::move(familyId);
    Q_EMIT familyIdChanged();
}

std::optional<FeedFamily> FeedPaneModel::selectedFamily() const
{
    if (!m_familyId)
        return std::nullopt;
    for (const FeedFamily& family : m_families)
        if (family.id == *m_familyId)
            return family;
    return std::nullopt;
}

FeedSection* FeedPaneModel::store()
{
    if (!m_familyId)
        return m_sources.allFamilies ? m_sources.allFamilies() : nullptr;
    auto it = m_familyStores.find(*m_familyId);
    if (it != m_familyStores.end() && it->second.feed)
        return it->second.feed;
    if (!m_sources.family)
        return nullptr;
    FamilyFeed made = m_sources.family(*m_familyId);
    FeedSection* store = made.feed;
    if (!store)
        return nullptr;
    if (m_sources.attach)
        m_sources.attach(*store);
    m_familyStores.insert_or_assign(*m_familyId, std::move(made));
    return store;
}

void FeedPaneModel::loadFamilies()
{
    if (!m_sources.myFamilies)
        return;
    QPointer<FeedPaneModel> self(this);
    m_sources.myFamilies(this, [self](std::vector<FeedFamily> answer) {
        if (!self || answer == self->m_families)
            return;
        self->m_families = std::move(answer);
        Q_EMIT self->familiesChanged();
    });
}

} // namespace qelt
