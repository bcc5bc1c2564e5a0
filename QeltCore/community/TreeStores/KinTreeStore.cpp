/*
 * Each edit copies m_tree, lets KinTreeEditor change the copy and hands it to save(), which shows
 * it at once and then writes its JSON through the settings writer. m_pendingSaves decides where
 * the shown tree comes from: above zero it is the latest edit and session changes are ignored, and
 * the save that brings it back to zero derives the tree from the session's user again. Family
 * preferences use the same writer but leave that counter alone.
 */
#include "TreeStores/KinTreeStore.h"

#include "Account/AuthSession.h"
#include "Account/CommunityError.h"
#include "Account/UserSettingsWriter.h"
#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIRequest.h"
#include "ChatsApi/FileUploadAPI.h"

#include <QtCore/QPointer>

#include <exception>

namespace qelt {

KinTreeStore::KinTreeStore(UserSettingsWriter& writer, QObject* parent)
    : QObject(parent), m_api(writer.api), m_auth(writer.auth), m_writer(writer)
{
    // Set directly, without treeChanged: nobody can be connected to a store still under
    // construction.
    if (const auto user = m_auth.user())
        m_tree = KinTree::fromUser(*user);
    // Every later user, also an unchanged one, re-derives the tree unless a save is pending.
    connect(&m_auth, &AuthSession::userChanged, this, [this] {
        // A user arriving in the middle of a save may still carry the older settings; deriving
        // from it would make the edit on screen vanish until the write has landed.
        if (m_pendingSaves > 0)
            return;
        derive();
    });
}

void KinTreeStore::derive()
{
    const auto user = m_auth.user();
    setTree(user ? std::optional(KinTree::fromUser(*user)) : std::nullopt);
}

void KinTreeStore::setTree(std::optional<KinTree> tree)
{
    m_tree = std::move(tree);
    Q_EMIT treeChanged();
}

std::optional<KinLayout> KinTreeStore::layout() const
{
    if (!m_tree)
        return std::nullopt;
    // The cache is keyed by the tree's value, so setTree() need not clear it, and a tree derived
    // again with equal content keeps its layout.
    if (m_lastLayout && m_lastLayout->first == *m_tree)
        return m_lastLayout->second;
    KinLayout layout = KinLayout::compute(*m_tree, false);
    m_lastLayout.emplace(*m_tree, layout);
    return layout;
}

bool KinTreeStore::isOwn(const KinPerson& person) const
{
    // A person with no recorded creator counts as own, even when nobody is signed in.
    if (!person.createdByUserId)
        return true;
    const auto user = m_auth.user();
    return user && user->id == *person.createdByUserId;
}

QCoro::Task<void> KinTreeStore::save(KinTree changed)
{
    setTree(changed);
    ++m_pendingSaves;
    // Overlapping saves signal only twice: the first raises the flag, later ones find it raised,
    // and the one that takes the counter from 1 to 0 lowers it.
    if (!m_isSaving) {
        m_isSaving = true;
        Q_EMIT isSavingChanged();
    }
    // The snapshot is what this save writes, whatever becomes of the tree meanwhile.
    const JSONValue snapshot = changed.json();
    UserSettingsWriter::Mutation mutate = [snapshot](JSONObject& settings) {
        // The old "relatives" value is copied only while no backup exists, so a later save cannot
        // replace the first backup. The pointer leads into settings and must not be read after
        // settings is assigned anew.
        if (const JSONValue* legacy = settings.find(u"relatives"); legacy && !settings.contains(u"relativesLegacyBackup"))
            settings = settings.setting(QStringLiteral("relativesLegacyBackup"), *legacy);
        settings = settings.setting(QStringLiteral("relativesTree"), snapshot);
    };
    // The store may be destroyed while the write is awaited. After the co_await only locals may be
    // touched until this guard has been checked.
    QPointer<KinTreeStore> self(this);
    std::exception_ptr failure;
    try {
        auto update = m_writer.update(false, std::move(mutate));
        co_await std::move(update);
    } catch (...) {
        // Kept rather than thrown on, so the counter and the flag are put right after a failed
        // write too; the caller gets the error at the end.
        failure = std::current_exception();
    }
    if (self) {
        // With saves A and B overlapping, the end of A takes the counter from 2 to 1 and B's tree
        // stays on screen. The last one to end derives from the session's user, which also takes
        // back an edit whose write failed.
        if (--m_pendingSaves == 0) {
            m_isSaving = false;
            Q_EMIT isSavingChanged();
            derive();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<KinPerson> KinTreeStore::add(KinRelation relation, QString to, KinPerson data)
{
    if (!m_tree)
        throw CommunityError::notSignedIn();
    KinTree changed = *m_tree;
    // The editor works on the copy, so when it finds no place for the person the copy is dropped
    // and m_tree stays as it was.
    const auto added = KinTreeEditor::add(relation, to, data, changed);
    if (!added)
        throw CommunityError::notFound();
    auto saving = save(std::move(changed));
    co_await std::move(saving);
    co_return *added;
}

QCoro::Task<KinPerson> KinTreeStore::changeParent(QString of, bool father, KinRelation relation, KinPerson data)
{
    if (!m_tree)
        throw CommunityError::notSignedIn();
    KinTree changed = *m_tree;
    const auto added = KinTreeEditor::changeParent(of, father, relation, data, changed);
    if (!added)
        throw CommunityError::notFound();
    auto saving = save(std::move(changed));
    co_await std::move(saving);
    co_return *added;
}

QCoro::Task<void> KinTreeStore::edit(QString id, KinPersonEdit edit)
{
    if (!m_tree)
        throw CommunityError::notSignedIn();
    // Checked before the copy is made, so an unknown id starts no save.
    if (!m_tree->contains(id))
        throw CommunityError::notFound();
    KinTree changed = *m_tree;
    KinTreeEditor::apply(edit, id, changed);
    auto saving = save(std::move(changed));
    co_await std::move(saving);
}

QCoro::Task<void> KinTreeStore::remove(QString id)
{
    if (!m_tree)
        throw CommunityError::notSignedIn();
    KinTree changed = *m_tree;
    KinTreeEditor::remove(id, changed);
    auto saving = save(std::move(changed));
    co_await std::move(saving);
}

QCoro::Task<std::vector<KinUserMatch>> KinTreeStore::searchUsers(QString query)
{
    auto sending = m_api.send(APIRequest(HTTPMethod::Get, QStringLiteral("/users/search"), {{QStringLiteral("q"), query}}));
    const APIResponse response = co_await std::move(sending);
    JSONValue answer;
    // Only parsing is guarded: a body that is not JSON leaves the answer null and the result
    // empty, while an error from the request reaches the caller.
    try {
        answer = JSONValue::fromData(response.data());
    } catch (const JSONParseError&) {
    }
    std::vector<KinUserMatch> out;
    if (const JSONArray* list = answer.array())
        for (const JSONValue& element : *list)
            if (auto match = KinUserMatch::fromJSON(element))
                out.push_back(std::move(*match));
    co_return out;
}

std::shared_ptr<KinPersonSheetModel> KinTreeStore::sheetModel(KinPersonDraft::Mode mode)
{
    QPointer<KinTreeStore> self(this);
    // The model may outlive the store, hence the guard instead of a bare this. The guard is read
    // only before the first co_await, because a coroutine lambda's captures live in the lambda
    // object and not in the coroutine's own frame.
    KinPersonSheetModel::Search search = [self](QString query) -> QCoro::Task<std::vector<KinUserMatch>> {
        if (!self)
            co_return std::vector<KinUserMatch>{};
        auto searching = self->searchUsers(std::move(query));
        co_return co_await std::move(searching);
    };
    return std::make_shared<KinPersonSheetModel>(KinPersonDraft::make(std::move(mode)), std::move(search));
}

FamilyPrefs KinTreeStore::familyPrefs(const QString& familyId) const
{
    const auto user = m_auth.user();
    return user ? FamilyPrefs::read(user->settings, familyId) : FamilyPrefs{};
}

QCoro::Task<void> KinTreeStore::saveFamilyPrefs(FamilyPrefs prefs, QString familyId)
{
    // Neither m_pendingSaves nor the saving flag moves here, so isSaving() does not report a write
    // of preferences.
    UserSettingsWriter::Mutation mutate = [prefs, familyId](JSONObject& settings) {
        FamilyPrefs::write(prefs, familyId, settings);
    };
    auto update = m_writer.update(false, std::move(mutate));
    co_await std::move(update);
}

QCoro::Task<QString> KinTreeStore::uploadBackground(QString filePath)
{
    const FileUploadAPI uploads(m_api);
    auto sending = uploads.upload(QStringLiteral("/chats/upload"), filePath);
    const JSONValue answer = co_await std::move(sending);
    // An empty address is treated like a missing one.
    if (const auto url = kinText(answer.find(u"url")); url && !url->isEmpty())
        co_return *url;
    // The status 500 is set here and does not come from the server: the upload itself returned,
    // but its answer held no address.
    throw APIError::http(500, answer);
}

} // namespace qelt
