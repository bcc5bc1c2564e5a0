/*
 * Walks StatusViewerModel through opening, stepping, removal, pausing, keys and protected media,
 * without a viewer on screen. The fixture builds a section over the inherited store and hands the
 * model makers for its loaders and players, so that loader calls land in a log the tests can
 * compare. A place is read as "group:item", both from 0, and a closed model shows as an empty list
 * of groups. The seen book decides where a person's statuses open and receives the views that the
 * playback gate reports.
 */
#include "StatusViewer/StatusViewerModel.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesSectionModel.h"

#include "MediaViewer/MacStatusVideoPlayer.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusesStore/StatusesFixture.h"
#include "StoryMedia/StoryMediaContext114.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace {

// Counts what the model asks of a protected story's loader.
class CountingLoader final : public StoryMediaLoader114 {
public:
    explicit CountingLoader(QStringList& log, QString id, bool thumb) : m_log(log), m_id(std::move(id)), m_thumb(thumb) {}
    QImage thumbnail() const override { return {}; }
    QImage image() const override { return {}; }
    bool failed() const override { return false; }
    // Admitted and not failed from the start, so a failure seen in a test does not come from this
    // loader's answers.
    std::optional<bool> admitted() const override { return true; }
    // A thumbnail loader logs "warm a1" where a full one logs "resume a0", so one list shows which
    // kind was asked, for which status and in what order.
    void resume() override { m_log << (m_thumb ? "warm " : "resume ") + m_id; }
    void revoke() override
    {
        // Logged before the callback runs, so whatever the callback sets off is logged after it.
        m_log << (m_thumb ? "unwarm " : "revoke ") + m_id;
        if (onRevoked)
            onRevoked();
    }

private:
    // A reference to the fixture's list, which therefore has to outlive each loader.
    QStringList& m_log;
    QString m_id;
    bool m_thumb;
};

class StatusViewerModelTest : public StatusesTest {
protected:
    void SetUp() override
    {
        StatusesTest::SetUp();
        // The book keeps views for the user signed in, so one is set before the model is made.
        seen.switchUser(QStringLiteral("u1"));
        StatusViewerModel::Makers makers;
        makers.loader = [this](const StatusItem& item, bool thumb) -> std::unique_ptr<StoryMediaLoader114> {
            return std::make_unique<CountingLoader>(loaderLog, item.id, thumb);
        };
        makers.player = [](StatusPlaybackGate* gate, std::optional<QUrl> url, bool muted) {
            return std::make_unique<MacStatusVideoPlayer>(gate, std::move(url), muted);
        };
        context = std::make_unique<StoryMediaContext114>(*client);
        section = std::make_unique<StatusesSectionModel>(*store, &seen, nullptr);
        model = std::make_unique<StatusViewerModel>(*section, context.get(), std::move(makers));
        // The model is told it is in front and its tab visible; tests turn one of these off to see
        // what stops.
        model->setForeground(true);
        model->setTabVisible(true);
    }
    void TearDown() override
    {
        // The model was built on the section, so it goes first.
        model.reset();
        section.reset();
    }
    // group("a", 3) holds a0, a1 and a2. A prefix replaces the author in the item ids, but not in
    // the author's own id.
    static StatusGroup group(const QString& author, int count, const QString& prefix = {})
    {
        StatusGroup g;
        g.author.id = author;
        for (int i = 0; i < count; ++i) {
            StatusItem item;
            item.id = (prefix.isEmpty() ? author : prefix) + QString::number(i);
            item.kind = QStringLiteral("photo");
            item.author.id = author;
            item.videoUrl = "/uploads/" + item.id + ".jpg";
            g.items.push_back(item);
        }
        return g;
    }
    QString at() const { return QStringLiteral("%1:%2").arg(model->groupIndex()).arg(model->itemIndex()); }

    // Members are built in this order, and the seen book below is made from these defaults.
    UserDefaults defaults{UserDefaults::inMemory};
    StatusSeenBook seen{defaults};
    QStringList loaderLog;
    std::unique_ptr<StoryMediaContext114> context;
    std::unique_ptr<StatusesSectionModel> section;
    std::unique_ptr<StatusViewerModel> model;
};

TEST_F(StatusViewerModelTest, OpeningStartsAtTheFirstUnseenAndMovingWalksThePeople)
{
    seen.markSeen("a0");
    seen.markSeen("b0");
    seen.markSeen("b1");
    const std::vector<StatusGroup> people = {group("a", 3), group("b", 2), group("c", 2)};
    // An author who is not among the people opens nothing.
    model->open(people, "nobody");
    EXPECT_TRUE(model->groups().empty());
    // a0 is seen and a1 is not, so the start is 0:1.
    model->open(people, "a");
    EXPECT_EQ(at(), "0:1");
    ASSERT_TRUE(model->gate());
    // Fails only for a gate that is ready and still does not play; one waiting for its media
    // passes.
    EXPECT_TRUE(model->gate()->shouldPlay() || !model->gate()->isReady());

    struct Step {
        const char* move;
        const char* then;
    };
    // Each step starts where the last one ended, so their order matters. A step back over a
    // boundary lands on the last status of the person before: 1:0 goes to 0:2, and 2:0 to 1:1.
    const std::vector<Step> steps = {
        {"next", "0:2"}, {"next", "1:0"}, // b is all seen: its first status
        {"previous", "0:2"}, {"previous", "0:1"}, {"next", "0:2"}, {"next", "1:0"}, {"next", "1:1"},
        {"next", "2:0"}, {"previous", "1:1"}, {"next", "2:0"}, {"next", "2:1"},
    };
    for (const Step& step : steps) {
        if (QByteArray(step.move) == "next")
            model->next();
        else
            model->previous();
        EXPECT_EQ(at(), step.then) << step.move << " to " << step.then;
    }
    EXPECT_FALSE(model->hasNext());
    model->next(); // the last status of the last person closes
    EXPECT_TRUE(model->groups().empty());
    EXPECT_EQ(model->gate(), nullptr);

    model->open(people, "a");
    model->previous();
    model->previous(); // the very first status restarts
    EXPECT_EQ(at(), "0:0");
    EXPECT_FALSE(model->canGoBack());
}

TEST_F(StatusViewerModelTest, RemovingAStatusKeepsThePlaceOrMovesToWhoTakesIt)
{
    struct Case {
        const char* name;
        std::vector<StatusGroup> people;
        QString author;
        // How many times to step on after opening; nothing is seen in this test, so opening starts
        // at item 0.
        int forward;
        QString removed;
        QString then; // empty: closed
    };
    // When a1 of three goes, a2 slides into index 1 and the place stays 0:1; when a2, the last,
    // goes, the place falls back to 0:1. A person left with no statuses drops out: without a, b
    // becomes group 0, and without b at the end the place moves to a's first status.
    const std::vector<Case> cases = {
        {"the current, not last", {group("a", 3)}, "a", 1, "a1", "0:1"},
        {"the current, last", {group("a", 3)}, "a", 2, "a2", "0:1"},
        {"another person's", {group("a", 2), group("b", 2)}, "b", 1, "a0", "1:1"},
        {"the only one of the current person", {group("a", 1), group("b", 3), group("c", 1)}, "a", 0, "a0", "0:0"},
        {"the only one of the last person", {group("a", 2), group("b", 1)}, "b", 0, "b0", "0:0"},
        {"the last of all", {group("a", 1)}, "a", 0, "a0", ""},
        {"unknown", {group("a", 2)}, "a", 1, "zz", "0:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->open(c.people, c.author);
        for (int i = 0; i < c.forward; ++i)
            model->next();
        model->removeStatus(c.removed);
        if (c.then.isEmpty()) {
            EXPECT_TRUE(model->groups().empty());
        } else {
            EXPECT_EQ(at(), c.then);
            EXPECT_TRUE(model->gate());
        }
        // Runs on a model that has already closed too, after the case that removes the last status
        // of all.
        model->close();
    }
}

TEST_F(StatusViewerModelTest, PausesForTheUserAndTheHoverAndShowsTheFrozenPhotoProgress)
{
    model->open({group("a", 2)}, "a");
    StatusPlaybackGate* gate = model->gate();
    ASSERT_TRUE(gate);
    // The gate waits for the photo, so without this it would not be playing and the pauses below
    // would prove nothing.
    gate->photoReady();
    ASSERT_TRUE(gate->shouldPlay());
    model->setHovering(true);
    EXPECT_TRUE(model->hoverPaused());
    EXPECT_FALSE(gate->shouldPlay());
    // A click during the hover pause resumes and clears it.
    model->togglePause();
    EXPECT_FALSE(model->hoverPaused());
    EXPECT_FALSE(model->pausedByUser());
    EXPECT_TRUE(gate->shouldPlay());
    // With no hover pause left to clear, the same call now pauses for the user.
    model->togglePause();
    EXPECT_TRUE(model->pausedByUser());
    EXPECT_FALSE(gate->shouldPlay());
    // Paused by the user: the hover changes nothing, leaving resumes nothing.
    model->setHovering(true);
    EXPECT_FALSE(model->hoverPaused());
    model->setHovering(false);
    EXPECT_TRUE(model->pausedByUser());
    EXPECT_FALSE(gate->shouldPlay());

    const double frozen = model->photoProgress();
    // The argument stands in for the current time: a minute later the paused photo has not moved.
    EXPECT_EQ(model->photoProgress(StatusViewerModel::monotonicMs() + 60000), frozen);
    model->togglePause();
    // A resumed photo goes on from where it stood, never back to 0.
    EXPECT_GE(model->photoProgress(), frozen);
    // Once running, a minute is longer than the photo's time, and the progress stops at exactly
    // 1.0.
    EXPECT_EQ(model->photoProgress(StatusViewerModel::monotonicMs() + 60000), 1.0);
}

TEST_F(StatusViewerModelTest, KeysWorkOnlyWhileNothingElseClaimsThem)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    model->open({group("a", 3)}, "a");
    EXPECT_TRUE(model->keyMonitorInstalled());
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(at(), "0:1");
    // With Ctrl held, the arrow is not the viewer's key.
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(at(), "0:1");

    auto* field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    // The focused text field keeps the key. The place is 0:1, so a Left that reached the model
    // would show as 0:0.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(at(), "0:1");
    // Removed so that it no longer holds the focus for the keys that follow.
    delete field;

    model->setCovered(true);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(at(), "0:1");
    model->setCovered(false);
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(at(), "0:0");

    model->setTabVisible(false);
    // A hidden tab gives up the keys but keeps its statuses open: the place is still 0:0, and
    // Escape closes them once the tab is back.
    EXPECT_FALSE(model->keyMonitorInstalled());
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(at(), "0:0");
    model->setTabVisible(true);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(model->groups().empty());
}

TEST_F(StatusViewerModelTest, AProtectedStoryIsLoadedWhileShownAndPlaysAgainAfterTheWindowComesBack)
{
    std::vector<StatusGroup> people = {group("a", 2)};
    for (StatusItem& item : people[0].items) {
        item.protectedMedia114 = true;
        // An hour ahead by the real clock, in microseconds. The LL matters: 3,600,000,000 does not
        // fit a 32-bit int.
        item.expiresAt114 = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch + 3600LL * 1000000);
    }
    model->open(people, "a");
    // The status shown gets its full loader first, then the next one only a thumbnail.
    EXPECT_EQ(loaderLog, (QStringList{"resume a0", "warm a1"}));
    ASSERT_TRUE(model->warmLoader());
    loaderLog.clear();

    model->setForeground(false);
    // Looks for the one entry instead of comparing the whole list, which leaves room for what
    // happens to the warmed neighbour.
    EXPECT_TRUE(loaderLog.contains("revoke a0"));
    EXPECT_TRUE(model->gate()->hasFailed());
    loaderLog.clear();
    model->setForeground(false); // the same state again changes nothing
    EXPECT_TRUE(loaderLog.isEmpty());
    // Back in front: a fresh gate and loader instead of the failed one.
    model->setForeground(true);
    ASSERT_TRUE(model->gate());
    EXPECT_FALSE(model->gate()->hasFailed());
    EXPECT_TRUE(loaderLog.contains("resume a0"));
    EXPECT_EQ(at(), "0:0");
}

TEST_F(StatusViewerModelTest, AViewIsWrittenIntoTheSeenBookOnlyForTheSignInThatWatchedIt)
{
    model->open({group("u2", 2)}, "u2");
    StatusPlaybackGate* gate = model->gate();
    ASSERT_TRUE(gate && gate->onViewed);
    // The ids are the author's id and an index, so u2's two statuses are u20 and u21.
    gate->onViewed("u20");
    EXPECT_TRUE(seen.ids().contains("u20"));
    seen.switchUser(QStringLiteral("u3")); // another account signed in meanwhile
    // The gate was opened under u1, so its late report must not land in u3's book.
    gate->onViewed("u21");
    EXPECT_FALSE(seen.ids().contains("u21"));
}

} // namespace
