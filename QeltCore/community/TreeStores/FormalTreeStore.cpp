/*
 * Brings one family's tree from the API to the screens, together with its layout, and sends
 * proposals the other way. Socket events, moderation changes, load and refresh all ask the same
 * Coalescer, whose job is fetch; loading state and load errors are set only there. Remembered and
 * fetched trees both pass through setTree.
 */
#include "TreeStores/FormalTreeStore.h"

#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"
#include "CommunityKit/CommunityText.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>

namespace qelt {

FormalTreeStore::FormalTreeStore(std::shared_ptr<CommunityContext> context, TreeAPI api, QString familyId,
                                 QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_api(api), m_familyId(std::move(familyId))
{
    if (SocketEventRouter* events = m_context->events()) {
        events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& event) {
            if (event.kind == ConnectionEvent::Kind::connected)
                refresher().schedule();
        });
        events->subscribeCommunity(this, [this](const SocketEvent& event, const CommunityEvent& value) {
            if (value.kind != CommunityEvent::Kind::treeAny)
                return;
            // A "tree:" event names its family as text; without a readable one it is this family's.
            const JSONValue* family = event.data.find(u"familyId");
            const auto id = family ? family->stringValue() : std::nullopt;
            if (!id || *id == m_familyId)
                refresher().schedule();
        });
    }
    // The filter gets its own copy of the id and so does not need this object.
    const QString id = m_familyId;
    m_context->bus().subscribe(
        this,
        [id](const CommunityChange& change) {
            return change.is<CommunityChange::FamilyModeration>() && change.familyId() == id;
        },
        [this](const CommunityChange&) { refresher().schedule(); });
}

FormalTreeStore::~FormalTreeStore() = default;

Coalescer& FormalTreeStore::refresher()
{
    if (!m_refresher) {
        // The job holds a guarded pointer, so a run that starts after the store is gone ends
        // without a fetch.
        QPointer<FormalTreeStore> self(this);
        m_refresher = std::make_unique<Coalescer>(std::function<QCoro::Task<void>()>([self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto fetching = self->fetch();
            co_await std::move(fetching);
        }));
    }
    return *m_refresher;
}

void FormalTreeStore::load()
{
    // The remembered tree only fills an empty screen and never replaces one already shown. It does
    // not count as fetched, so the request below still follows.
    if (!m_tree)
        if (auto saved = m_api.savedTree(m_familyId))
            setTree(std::move(*saved));
    // A failed fetch leaves m_fetchedOnce false, so the next load tries again. Unlike refresh,
    // this adds no further run while one is going.
    if (m_fetchedOnce || refresher().isRunning())
        return;
    refresher().schedule();
}

QCoro::Task<void> FormalTreeStore::refresh()
{
    // Scheduled before idle is asked for, so the wait covers this request. fetch keeps its errors
    // to itself, so a failure shows in loadError and is not thrown from here.
    refresher().schedule();
    auto idle = refresher().idle();
    co_await std::move(idle);
}

QCoro::Task<void> FormalTreeStore::fetch()
{
    QPointer<FormalTreeStore> self(this);
    ++m_fetches;
    setLoading(true);
    try {
        auto fetching = m_api.tree(m_familyId);
        FamilyTree tree = co_await std::move(fetching);
        if (!self)
            co_return;
        setTree(std::move(tree));
        m_fetchedOnce = true;
        // Cleared only once a tree has arrived: an earlier error stays visible while a retry is
        // running.
        setLoadError(std::nullopt);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        // The client's own cancellation (a sign-in that ended) is no failure to show.
        if (!CommunityText::isCancellation(failure))
            setLoadError(CommunityText::error(failure));
    }
    // Reached after success and failure alike; the early returns above are taken only when the
    // store no longer exists.
    setLoading(false);
}

QCoro::Task<void> FormalTreeStore::submit(TreePersonDraft draft)
{
    // A failure goes to the caller and leaves loadError alone.
    auto sending = m_api.submitChange(m_familyId, draft.kind(), draft.payload());
    co_await std::move(sending);
}

void FormalTreeStore::setTree(FamilyTree tree)
{
    // The layout is computed before the tree is moved away, and the signal comes last, so
    // listeners find a tree and a layout that match.
    m_layout = FormalTreeLayout::compute(tree);
    m_tree = std::move(tree);
    Q_EMIT treeChanged();
}

void FormalTreeStore::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void FormalTreeStore::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

} // namespace qelt
