#pragma once
// The one owner of the signed-in user's kin tree and of the family tree preferences:
// both live in the user's server-side settings, and every change of them is written
// through the account's one settings writer, queued behind every earlier write. Edits
// show at once and are saved afterwards; once no save of its own is pending the tree is
// derived from the session's user again. Main thread only.

#include "Trees/FamilyPrefs.h"
#include "Trees/KinLayout.h"
#include "Trees/KinTree.h"
#include "Trees/KinUserMatch.h"
#include "Trees/KinPersonSheetModel.h"

#include <QtCore/QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class APIClient;
class AuthSession;
class UserSettingsWriter;

class KinTreeStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int backgroundMaxSide = 1600;
    static constexpr int backgroundJPEGQuality = 85;

    // Over the writer's client and session; the writer outlives the store.
    explicit KinTreeStore(UserSettingsWriter& writer, QObject* parent = nullptr);

    const std::optional<KinTree>& tree() const { return m_tree; }
    bool isSaving() const { return m_isSaving; }
    qint64 pendingSaves() const { return m_pendingSaves; }

    // The current tree laid out, none without a tree; the last layout is kept while the
    // tree is unchanged, so the canvases may ask on every change.
    std::optional<KinLayout> layout() const;
    bool isOwn(const KinPerson& person) const;

    // Each applies its edit to a copy of the tree, shows it and saves it. Throw
    // CommunityError.notSignedIn without a tree and notFound for an unknown person or
    // anchor (nothing changed then), or the settings write's error.
    QCoro::Task<KinPerson> add(KinRelation relation, QString to, KinPerson data);
    QCoro::Task<KinPerson> changeParent(QString of, bool father, KinRelation relation, KinPerson data);
    QCoro::Task<void> edit(QString id, KinPersonEdit edit);
    QCoro::Task<void> remove(QString id);

    // The accounts "/users/search" finds for the query, as it is; an answer that is no
    // list finds none.
    QCoro::Task<std::vector<KinUserMatch>> searchUsers(QString query);

    // A new sheet model for the mode; its search asks searchUsers while this store exists,
    // and finds nothing once it is gone.
    std::shared_ptr<KinPersonSheetModel> sheetModel(KinPersonDraft::Mode mode);

    // One family's preferences from the session's user's settings; the defaults without a user.
    FamilyPrefs familyPrefs(const QString& familyId) const;
    QCoro::Task<void> saveFamilyPrefs(FamilyPrefs prefs, QString familyId);
    // Sends the picture to "/chats/upload"; the address it is kept under. An answer
    // without a usable "url" is APIError.http 500 with the answer.
    QCoro::Task<QString> uploadBackground(QString filePath);

Q_SIGNALS:
    void treeChanged();
    void isSavingChanged();

private:
    QCoro::Task<void> save(KinTree changed);
    void setTree(std::optional<KinTree> tree);
    void derive();

    APIClient& m_api;
    AuthSession& m_auth;
    UserSettingsWriter& m_writer;
    std::optional<KinTree> m_tree;
    bool m_isSaving = false;
    qint64 m_pendingSaves = 0;
    mutable std::optional<std::pair<KinTree, KinLayout>> m_lastLayout;
};

} // namespace qelt
