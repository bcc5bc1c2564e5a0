/*
 * Drives the presenter with simulated clicks and keys against fake call controls, then reads the
 * result from the presenter and from the log those controls keep. A sheet is opened by setting a
 * participant id on the controls; the presenter follows that state, and a dismissed sheet clears
 * the id again. Moderation requests go through the controls too, and a gate can hold their answer
 * back while a test changes the person shown or deletes the presenter. State edited by hand takes
 * effect once callChanged() is sent.
 */
#include "CallScreen/ParticipantSheetPresenter.h"

#include "CallScreen/CallSymbolButton.h"
#include "CallScreen/ParticipantSheet.h"
#include "CallScreen/FixedStageControls.h"

#include <QtTest/QTest>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// A group call with two connected people and one who is only invited. Member order matters: screen
// is destroyed before controls and takes its child presenter along, so the presenter is gone
// before the controls it was built on.
struct SheetRig {
    FixedStageControls controls;
    QWidget screen;
    ParticipantSheetPresenter* presenter;

    // The exposure check is an EXPECT because gtest's ASSERT macros return from the function and
    // do not compile in a constructor.
    SheetRig()
    {
        controls.oneToOne = false;
        controls.state.values.direct = false;
        controls.state.values.peers = {connectedPeer(QStringLiteral("u1"), QStringLiteral("Аня")),
                                       connectedPeer(QStringLiteral("u2"), QStringLiteral("Борис"))};
        InvitedPeer invited;
        invited.id = QStringLiteral("u3");
        invited.name = QStringLiteral("Вера");
        controls.state.values.orderedInvited = {invited};
        screen.resize(900, 640);
        presenter = new ParticipantSheetPresenter(controls, &screen);
        screen.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }
    // Goes through the controls and not the presenter, the way a tile asks for its sheet.
    void open(const QString& id) { controls.setParticipantId(id); }
};

} // namespace

TEST(ParticipantSheetPresenter, OpensOnlyForATileWithASheet)
{
    SheetRig rig;
    // The two refused ids come before the accepted one, so no sheet left open from an earlier step
    // can blur these checks.
    rig.open(QStringLiteral("local"));
    EXPECT_FALSE(rig.presenter->presented()) << "the own tile has no sheet";
    rig.open(QStringLiteral("u3"));
    EXPECT_FALSE(rig.presenter->presented()) << "nor has an invited person";
    rig.open(QStringLiteral("u2"));
    ASSERT_TRUE(rig.presenter->presented());
    ASSERT_TRUE(rig.presenter->sheet());
    EXPECT_EQ(rig.presenter->sheet()->tile().name, QStringLiteral("Борис"));
    EXPECT_EQ(rig.presenter->sheet()->size(), QSize(440, 340));
    // The link line counts as a row although it carries no action.
    EXPECT_EQ(rig.presenter->sheet()->rowTexts().size(), 4) << "write, full screen, profile, link";
}

TEST(ParticipantSheetPresenter, GradesTheLinkOfTheParticipantAndUnknownForOthers)
{
    QList<CallUI::Peer> peers{connectedPeer(QStringLiteral("u1"), QStringLiteral("Аня"))};
    peers[0].connection = CallConnectionState::failed;
    // The expected grade is computed from the same peer, so this checks that the right person is
    // looked up, not how a grade is worked out. The id u9 is not in the list and gives unknown.
    EXPECT_EQ(ParticipantSheetPresenter::linkGrade(peers, QStringLiteral("u1"), false),
              CallLinkReport::peerGrade(peers[0].linkInput(), false));
    EXPECT_EQ(ParticipantSheetPresenter::linkGrade(peers, QStringLiteral("u9"), false), LinkGrade::unknown);
}

TEST(ParticipantSheetPresenter, FullScreenActsOnlyAfterTheSheetClosed)
{
    SheetRig rig;
    rig.open(QStringLiteral("u1"));
    ASSERT_TRUE(rig.presenter->sheet());
    // Opening the sheet leaves entries in the log as well; clearing them lets the exact sequence
    // below be compared.
    rig.controls.calls.clear();
    QTest::mouseClick(rig.presenter->sheet()->row(QStringLiteral("Во весь экран")), Qt::LeftButton);
    EXPECT_FALSE(rig.presenter->presented());
    // The order is the point: the id is cleared first, then the step kept for after the sheet
    // runs, then the focus moves to u1.
    EXPECT_EQ(rig.controls.calls, (QStringList{QStringLiteral("sheet -"), QStringLiteral("afterParticipant"),
                                               QStringLiteral("focus u1")}));

    // Dismissed beside the sheet: what was left runs as well.
    rig.open(QStringLiteral("u2"));
    ASSERT_TRUE(rig.presenter->presented());
    rig.controls.afterParticipant = [&] { rig.controls.calls << QStringLiteral("deferred"); };
    // Sent to the presenter itself near its corner, so the click lands beside the sheet and counts
    // as a dismissal.
    QTest::mouseClick(rig.presenter, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(rig.presenter->presented());
    EXPECT_EQ(rig.controls.calls.last(), QStringLiteral("deferred"));
}

TEST(ParticipantSheetPresenter, AModeratorGetsTheTallSheetAndASuccessfulRemovalClosesIt)
{
    SheetRig rig;
    rig.controls.moderation = {CallModerationAction116::muteMicrophone, CallModerationAction116::removeParticipant};
    rig.controls.moderationResult = true;
    rig.open(QStringLiteral("u1"));
    ParticipantSheet* sheet = rig.presenter->sheet();
    ASSERT_TRUE(sheet);
    // With moderation rows the sheet is 480 high, against 340 for the same person without them.
    EXPECT_EQ(sheet->size(), QSize(440, 480));
    QTest::mouseClick(sheet->row(QStringLiteral("Удалить из конференции")), Qt::LeftButton);
    ASSERT_TRUE(sheet->confirmation());
    for (QAbstractButton* button : sheet->confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Удалить"))
            button->click();
    }
    // The sheet closes when the answer to the request arrives, not within the click, hence the
    // wait.
    QTRY_VERIFY(!rig.presenter->presented());
    EXPECT_TRUE(rig.controls.calls.contains(QStringLiteral("moderate kick u1")));
    EXPECT_TRUE(rig.controls.toasts.isEmpty());
}

TEST(ParticipantSheetPresenter, ALateModerationAnswerClosesNoOtherPersonsSheet)
{
    SheetRig rig;
    rig.controls.moderation = {CallModerationAction116::muteMicrophone};
    rig.controls.moderationResult = true;
    // The gate holds the answer back until finish() is called, which leaves time to switch to
    // another person in between.
    rig.controls.moderationGate = SharedTask();
    rig.open(QStringLiteral("u1"));
    ASSERT_TRUE(rig.presenter->sheet());
    QTest::mouseClick(rig.presenter->sheet()->row(QStringLiteral("Выключить микрофон участника")), Qt::LeftButton);
    EXPECT_TRUE(rig.presenter->presented()) << "the sheet stays open while the request runs";
    rig.open(QStringLiteral("u2"));
    rig.controls.moderationGate->finish();
    QCoreApplication::processEvents();
    // The answer concerns u1 while the controls now show u2, so a successful result must leave the
    // current id alone.
    EXPECT_EQ(rig.controls.participant, std::optional<QString>(QStringLiteral("u2")));
    EXPECT_TRUE(rig.presenter->presented());
}

// The request belongs to the call's controls: the screen's sheet gone while it runs, an
// action carried out still closes the person's sheet and a refusal still says why.
TEST(ParticipantSheetPresenter, AModerationOutlivesTheSheetThatAskedForIt)
{
    for (const bool carriedOut : {true, false}) {
        SCOPED_TRACE(carriedOut ? "carried out" : "refused");
        SheetRig rig;
        rig.controls.moderation = {CallModerationAction116::muteMicrophone};
        rig.controls.moderationResult = carriedOut;
        // The error text is set in both rounds, so the successful one also proves that a leftover
        // error is not shown.
        rig.controls.lastModerationError = QStringLiteral("Нет прав");
        rig.controls.moderationGate = SharedTask();
        rig.open(QStringLiteral("u2"));
        ASSERT_TRUE(rig.presenter->sheet());
        QTest::mouseClick(rig.presenter->sheet()->row(QStringLiteral("Выключить микрофон участника")), Qt::LeftButton);
        ASSERT_TRUE(rig.controls.calls.contains(QStringLiteral("moderate mute u2")));
        // Deleting the presenter also takes it out of the screen's children, so the rig's teardown
        // does not delete it a second time. From here on the answer can be handled only by
        // something that does not live in the presenter.
        delete rig.presenter;
        rig.controls.moderationGate->finish();
        QCoreApplication::processEvents();
        if (carriedOut) {
            EXPECT_EQ(rig.controls.participant, std::nullopt);
            EXPECT_TRUE(rig.controls.toasts.isEmpty());
        } else {
            EXPECT_EQ(rig.controls.participant, std::optional<QString>(QStringLiteral("u2")));
            EXPECT_EQ(rig.controls.toasts, QStringList{QStringLiteral("Нет прав")});
        }
    }
}

TEST(ParticipantSheetPresenter, AFailedModerationKeepsTheSheetAndSaysWhy)
{
    // The toast repeats the error the controls give; without one, a general sentence takes its
    // place.
    struct Row {
        std::optional<QString> error;
        QString toast;
    };
    const Row rows[] = {{QStringLiteral("Нет прав"), QStringLiteral("Нет прав")},
                        {std::nullopt, QStringLiteral("Не удалось выполнить действие")}};
    for (const Row& row : rows) {
        SheetRig rig;
        // No moderationResult is set, so this test relies on the default standing for a refusal.
        rig.controls.moderation = {CallModerationAction116::muteMicrophone};
        rig.controls.lastModerationError = row.error;
        rig.open(QStringLiteral("u2"));
        ASSERT_TRUE(rig.presenter->sheet());
        QTest::mouseClick(rig.presenter->sheet()->row(QStringLiteral("Выключить микрофон участника")), Qt::LeftButton);
        QTRY_COMPARE(rig.controls.toasts, QStringList{row.toast});
        EXPECT_TRUE(rig.controls.calls.contains(QStringLiteral("moderate mute u2")));
        EXPECT_TRUE(rig.presenter->presented());
    }
}

TEST(ParticipantSheetPresenter, AModerationWithNoCallLeftShowsNothing)
{
    SheetRig rig;
    rig.controls.moderation = {CallModerationAction116::muteMicrophone};
    // An empty result is a third outcome beside success and refusal: neither a toast nor a closed
    // sheet may follow.
    rig.controls.moderationResult = std::nullopt;
    rig.open(QStringLiteral("u2"));
    ASSERT_TRUE(rig.presenter->sheet());
    QTest::mouseClick(rig.presenter->sheet()->row(QStringLiteral("Выключить микрофон участника")), Qt::LeftButton);
    QTRY_VERIFY(rig.controls.calls.contains(QStringLiteral("moderate mute u2")));
    // Gives a toast that should not appear the chance to do so before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.controls.toasts.isEmpty());
    EXPECT_TRUE(rig.presenter->presented());
}

TEST(ParticipantSheetPresenter, APersonWhoLeftLeavesAnEmptySheetUntilDismissed)
{
    SheetRig rig;
    rig.open(QStringLiteral("u2"));
    ASSERT_TRUE(rig.presenter->sheet());
    // The last peer is u2, the person whose sheet is open.
    rig.controls.state.values.peers.removeLast();
    rig.controls.callChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.presenter->presented());
    // Presented and visible differ here: the presenter stays up and keeps the id while the sheet
    // inside it is hidden. Escape therefore goes to the presenter, and that clears the id.
    EXPECT_FALSE(rig.presenter->sheet()->isVisible());
    QTest::keyClick(rig.presenter, Qt::Key_Escape);
    EXPECT_FALSE(rig.presenter->presented());
    EXPECT_EQ(rig.controls.participant, std::nullopt);
}
