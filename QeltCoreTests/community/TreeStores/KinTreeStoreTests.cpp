/*
 * Exercises KinTreeStore, which keeps the user's relatives tree in the account settings, and
 * FamilySettingsStore, which saves the preferences of one family through it. Both show a change
 * before its request has ended and return to the stored settings when the save fails. Their saves
 * go through one UserSettingsWriter, which sends them in turn. Results are checked on two sides:
 * the settings held by the session and the log of requests the server received.
 */
#include "Account/AccountFixture.h"

#include "Account/CommunityError.h"
#include "Account/UserSettingsWriter.h"
#include "Api/APIError.h"
#include "TreeStores/FamilySettingsStore.h"
#include "TreeStores/KinTreeStore.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qelt;
using namespace qelt::test;

namespace {

class KinTreeStoreTest : public AccountTest {
protected:
    void SetUp() override { ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password"))); }

    // Needs a signed-in user. Missing settings and a missing key both give a default JSONValue,
    // whose object() is false; tests use that to check that a key was never written.
    JSONValue setting(QStringView key) const
    {
        // The local copy has to stay, because s below refers into it.
        const std::optional<User> user = session->user();
        const auto& s = user->settings;
        return s && s->find(key) ? *s->find(key) : JSONValue();
    }
    // The "settings" of each PATCH the server received, in order.
    std::vector<JSONValue> sentSettings()
    {
        const QJsonObject log = server->control("GET", QStringLiteral("/api/__profile/settings-log"));
        std::vector<JSONValue> out;
        for (const auto& entry : log[QStringLiteral("log")].toArray())
            out.push_back(JSONValue::fromData(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact)));
        return out;
    }
    void switches(const QJsonObject& body) { server->control("PUT", QStringLiteral("/api/__profile/settings-switches"), body); }
    static KinPerson named(const QString& first)
    {
        KinPerson p;
        p.firstName = first;
        return p;
    }

    // Built from *client and *session while the fixture is constructed, so the base class must
    // have both ready before SetUp runs. Tests also write through it directly, to change settings
    // behind a store's back.
    UserSettingsWriter writer{*client, *session};
};

// Runs a task that is expected to fail and returns the case of its CommunityError. Exceptions of
// other types pass through to the test.
template<typename T>
CommunityError::Case communityFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const CommunityError& e) {
        return e.value();
    }
    // The value returned after this is only a filler: the recorded failure fails the test even
    // where the caller expects notFound.
    ADD_FAILURE() << "no community error";
    return CommunityError::Case::notFound;
}

} // namespace

TEST_F(KinTreeStoreTest, TwoQuickEditsShowAtOnceAndTheSecondRequestCarriesBoth)
{
    KinTreeStore store(writer);
    ASSERT_TRUE(store.tree());
    // Neither task is awaited yet. Both edits must already show in the tree, which makes 3
    // persons: the user, the father and the mother.
    auto first = store.add(KinRelation::father, store.tree()->egoId, named(QStringLiteral("Отец")));
    auto second = store.add(KinRelation::mother, store.tree()->egoId, named(QStringLiteral("Мать")));
    EXPECT_EQ(store.tree()->count(), 3);
    EXPECT_TRUE(store.isSaving());
    EXPECT_EQ(store.pendingSaves(), 2);
    const KinPerson father = runTask(std::move(first));
    EXPECT_TRUE(store.isSaving()); // until both have ended
    const KinPerson mother = runTask(std::move(second));
    EXPECT_FALSE(store.isSaving());
    const auto sent = sentSettings();
    // Two edits make two requests; they are not merged into one.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(KinTree::fromJSON(sent[1][u"relativesTree"]).count(), 3);
    EXPECT_EQ(sent[1][u"appearance"][u"mode"].stringValue(), QStringLiteral("dark")); // other keys carried over
    // Once both saves have ended, the shown tree must equal the one read from the session, with no
    // local change left over.
    EXPECT_EQ(*store.tree(), KinTree::fromUser(*session->user()));
    EXPECT_EQ(store.tree()->ego().fatherId, father.id);
    EXPECT_EQ(store.tree()->ego().motherId, mother.id);
    EXPECT_FALSE(setting(u"relativesLegacyBackup").object()); // no "relatives": no backup
}

TEST_F(KinTreeStoreTest, AFailedOnlySaveReturnsToTheServersTree)
{
    KinTreeStore store(writer);
    // A copy, since the store's own tree changes as soon as add() is called.
    const KinTree before = *store.tree();
    switches({{"failNext", 500}});
    int changes = 0;
    QObject::connect(&store, &KinTreeStore::treeChanged, [&] { ++changes; });
    try {
        runTask(store.add(KinRelation::son, before.egoId, named(QStringLiteral("Сын"))));
        // Without this line a save that wrongly succeeded would skip the catch block and pass
        // unnoticed.
        ADD_FAILURE() << "the save should fail";
    } catch (const APIError& e) {
        EXPECT_EQ(e.userMessage(), QStringLiteral("Не удалось сохранить настройки"));
    }
    EXPECT_FALSE(store.isSaving());
    EXPECT_EQ(*store.tree(), before);
    EXPECT_EQ(changes, 2); // shown, then returned
}

TEST_F(KinTreeStoreTest, RefusalsChangeAndSendNothing)
{
    KinTreeStore store(writer);
    const KinTree before = *store.tree();
    // An unknown id is refused before anything is queued: the tree stays as it was, no save is
    // pending and the server's log is empty.
    EXPECT_EQ(communityFailure(store.edit(QStringLiteral("nobody"), KinPersonEdit{})), CommunityError::Case::notFound);
    EXPECT_EQ(communityFailure(store.add(KinRelation::son, QStringLiteral("nobody"), named("x"))),
              CommunityError::Case::notFound);
    EXPECT_EQ(*store.tree(), before);
    EXPECT_EQ(store.pendingSaves(), 0);
    EXPECT_TRUE(sentSettings().empty());

    runTask(session->logout());
    EXPECT_FALSE(store.tree());
    EXPECT_FALSE(store.layout());
    // With nobody signed in the answer is notSignedIn, not notFound, whatever id is passed.
    EXPECT_EQ(communityFailure(store.remove(QStringLiteral("p1"))), CommunityError::Case::notSignedIn);
    EXPECT_FALSE(store.isSaving());
    // These checks run signed out. A person without a recorded creator still counts as own, but
    // one with a creator does not, as there is no current user to match.
    KinPerson foreign = KinPerson::blank(QStringLiteral("p9"));
    EXPECT_TRUE(store.isOwn(KinPerson::blank(QStringLiteral("p8"))));
    foreign.createdByUserId = QStringLiteral("u1");
    EXPECT_FALSE(store.isOwn(foreign));
}

TEST_F(KinTreeStoreTest, TheLegacyListIsMigratedAndBackedUpOnce)
{
    // Writes the old list directly through the writer, before the store exists, so that the store
    // finds it on its first read.
    runTask(writer.update(false, [](JSONObject& s) {
        s = s.setting(QStringLiteral("relatives"),
                      JSONValue::fromData(R"([{"relation":"father","firstName":"Пётр"},{"relation":"sister"}])"));
    }));
    KinTreeStore store(writer);
    // The user plus the two listed relatives, father and sister.
    ASSERT_EQ(store.tree()->count(), 3);
    EXPECT_EQ(store.tree()->get(store.tree()->ego().fatherId)->firstName, QStringLiteral("Пётр"));
    const JSONValue legacy = setting(u"relatives");

    KinPersonEdit olya;
    olya.firstName = QStringLiteral("Оля");
    olya.gender = KinGender::female;
    // The first save after the migration, and the one that has to write the backup along with the
    // new tree.
    runTask(store.edit(QStringLiteral("p2"), olya));
    EXPECT_EQ(setting(u"relativesLegacyBackup"), legacy);
    EXPECT_EQ(setting(u"relatives"), legacy); // the list stays
    EXPECT_EQ(store.tree()->get(QStringLiteral("p2"))->firstName, QStringLiteral("Оля"));

    // A later save leaves the backup alone even when the list changed meanwhile.
    runTask(writer.update(false, [](JSONObject& s) { s = s.setting(QStringLiteral("relatives"), JSONValue::array({})); }));
    // The list is now empty, so a backup taken again here would overwrite the good one with
    // nothing.
    runTask(store.remove(QStringLiteral("p2")));
    EXPECT_EQ(setting(u"relativesLegacyBackup"), legacy);
    // The four are the seeded list, the edit, the emptied list and the removal. Opening the store
    // and migrating the list for display sent nothing.
    EXPECT_EQ(sentSettings().size(), 4u);
}

TEST_F(KinTreeStoreTest, ASaveQueuedAcrossASignOutNeverReachesTheNextAccount)
{
    KinTreeStore store(writer);
    // The delay keeps the first save under way, and the second waiting behind it, while the
    // account changes.
    switches({{"delayMs", 400}});
    auto slow = store.add(KinRelation::father, store.tree()->egoId, named(QStringLiteral("Отец")));
    auto queued = store.add(KinRelation::mother, store.tree()->egoId, named(QStringLiteral("Мать")));
    runTask(session->logout());
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    switches({});
    // Both tasks must end with an exception and not hang; its exact type is left open.
    EXPECT_THROW(runTask(std::move(slow)), std::exception);
    EXPECT_THROW(runTask(std::move(queued)), std::exception);
    EXPECT_FALSE(store.isSaving());
    // Vera's settings never got Alice's tree, and the store shows Vera's own.
    EXPECT_FALSE(setting(u"relativesTree").object());
    // The same store object now follows the new session, so its tree is built around Vera's id.
    EXPECT_EQ(store.tree()->ego().matchedUserId, QStringLiteral("u3"));
}

TEST_F(KinTreeStoreTest, LayoutFollowsTheTree)
{
    KinTreeStore store(writer);
    const auto alone = store.layout();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->topLeft.size(), 1);
    runTask(store.add(KinRelation::spouse, store.tree()->egoId, named(QStringLiteral("Муж"))));
    // The user and the spouse share one unit, so the count is 1 and not 2.
    EXPECT_EQ(store.layout()->units.size(), 1u); // one couple
}

// ---- The family settings store ----

namespace {

// Reuses the sign-in and helpers of the tree tests. The kin store is a member, so it is
// constructed before SetUp signs in and has to pick up the user afterwards. It is destroyed before
// the writer, which belongs to the base class.
class FamilySettingsStoreTest : public KinTreeStoreTest {
protected:
    // Reads what the session holds, not what a store shows, so a preview or an unfinished save
    // does not appear here. Needs a signed-in user.
    FamilyPrefs stored(const QString& family) const { return FamilyPrefs::read(session->user()->settings, family); }
    KinTreeStore kin{writer};
};

} // namespace

TEST_F(FamilySettingsStoreTest, SavesShowAtOnceAndLeaveOtherFamiliesAlone)
{
    runTask(kin.saveFamilyPrefs({2, QStringLiteral("/bg.jpg"), 0.5}, QStringLiteral("other")));
    FamilySettingsStore store(kin, QStringLiteral("petrovy"));
    // The other family already has saved preferences, yet this one still starts from the defaults.
    EXPECT_EQ(store.prefs(), FamilyPrefs{});
    std::vector<bool> busy;
    // Records the flag at every signal, so the list compared below also proves that there was no
    // extra change in between.
    QObject::connect(&store, &FamilySettingsStore::isBusyChanged, [&] { busy.push_back(store.isBusy()); });
    // The task is kept so that the next line can look at the new value before the save has ended.
    auto saving = store.setVisibility(3);
    EXPECT_EQ(store.prefs().visibilityKolen, 3);
    runTask(std::move(saving));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(stored(QStringLiteral("petrovy")).visibilityKolen, 3);
    EXPECT_EQ(stored(QStringLiteral("other")), (FamilyPrefs{2, QStringLiteral("/bg.jpg"), 0.5}));
    EXPECT_EQ(setting(u"appearance")[u"mode"].stringValue(), QStringLiteral("dark"));

    store.previewLighten(0.65);
    // The two so far are the save for the other family and setVisibility(3).
    EXPECT_TRUE(sentSettings().size() == 2u); // previews send nothing
    runTask(store.commitLighten(0.65));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("petrovy")).bgLighten, 0.65);
}

TEST_F(FamilySettingsStoreTest, AFailedSaveRestoresTheStoredPreferences)
{
    FamilySettingsStore store(kin, QStringLiteral("petrovy"));
    runTask(store.setVisibility(2));
    store.previewLighten(0.7);
    switches({{"failNext", 500}});
    EXPECT_THROW(runTask(store.setVisibility(5)), APIError);
    EXPECT_EQ(store.prefs().visibilityKolen, 2);
    // 0.3 is the value in force at the first save; the 0.7 was only previewed and never stored.
    EXPECT_DOUBLE_EQ(store.prefs().bgLighten, 0.3); // the preview is lost with the failed save
    EXPECT_FALSE(store.isBusy());
}

TEST_F(FamilySettingsStoreTest, BackgroundUploadThenSave)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("bg.jpg"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    FamilySettingsStore store(kin, QStringLiteral("petrovy"));
    runTask(store.setBackground(picture));
    ASSERT_TRUE(store.prefs().bgUrl);
    EXPECT_FALSE(store.prefs().bgUrl->isEmpty());
    EXPECT_EQ(stored(QStringLiteral("petrovy")).bgUrl, store.prefs().bgUrl);
    EXPECT_FALSE(store.isBusy());

    const auto before = store.prefs();
    server->control("POST", QStringLiteral("/api/__roommedia/uploads"), {{"failEvery", 1}, {"emptyUrl", true}});
    try {
        // The upload comes before the save, so when it fails the earlier background must remain
        // and the busy flag must be off again.
        runTask(store.setBackground(picture));
        ADD_FAILURE() << "an empty address is a failed upload";
    } catch (const APIError& e) {
        EXPECT_EQ(e.status(), 500);
    }
    EXPECT_EQ(store.prefs(), before);
    EXPECT_FALSE(store.isBusy());

    server->control("POST", QStringLiteral("/api/__roommedia/uploads"), {});
    runTask(store.clearBackground());
    // Clearing leaves no address at all, which differs from an empty string.
    EXPECT_EQ(stored(QStringLiteral("petrovy")).bgUrl, std::nullopt);
}

TEST_F(FamilySettingsStoreTest, WithoutItsKinStoreEverySaveFailsAsNotSignedIn)
{
    auto owner = std::make_unique<KinTreeStore>(writer);
    FamilySettingsStore store(*owner, QStringLiteral("petrovy"));
    // The family store was given its kin store by reference and now outlives it. It has to notice
    // this, refuse the save and show the defaults.
    owner.reset();
    EXPECT_EQ(communityFailure(store.setVisibility(1)), CommunityError::Case::notSignedIn);
    EXPECT_EQ(store.prefs(), FamilyPrefs{});
    EXPECT_FALSE(store.isBusy());
}
