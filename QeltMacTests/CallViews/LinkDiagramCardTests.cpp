/*
 * Checks the call card that draws each voice path as a row of nodes and links. Most tests build a
 * report with leg() and report(), hand it to the card through setReport, and read back its rows,
 * notes and rule count. The sizing rules are checked through static functions, without a card.
 * Fades depend on a process-wide animation clock, so the test that watches them installs its own
 * first.
 */
#include "CallViews/CallAnimationClock.h"
#include "CallViews/LinkDiagramCard.h"
#include "CallViews/PressDimStyle.h"

#include "CallPorts/LinkDiagramTexts.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

VoiceLeg leg(QString name, VoicePath path, LinkGrade grade = LinkGrade::good)
{
    VoiceLeg l;
    l.name = std::move(name);
    l.path = path;
    l.grade = grade;
    l.note = QStringLiteral("Голос идёт ровно");
    return l;
}

CallLinkReport report(std::vector<VoiceLeg> voice, bool narrow = false)
{
    CallLinkReport r;
    r.voice = std::move(voice);
    r.narrowChannel = narrow;
    r.signalNear = LinkGrade::good;
    r.signalNote = QStringLiteral("Дозвон идёт");
    r.peerLabel = QStringLiteral("Анна");
    return r;
}

// Makes its own clock the current one for a test's scope. The destructor body runs before the
// member clock is destroyed, so the current pointer is cleared while the clock still exists.
// Declare it before the card, so that the card goes first.
struct ClockRig {
    CallAnimationClock clock;
    ClockRig() { CallAnimationClock::setCurrent(&clock); }
    ~ClockRig() { CallAnimationClock::setCurrent(nullptr); }
};

} // namespace

TEST(LinkDiagramCard, NoVoiceLegsGiveTheNoteAndNoRule)
{
    LinkDiagramCard card;
    card.setReport(report({}));
    EXPECT_TRUE(card.voiceRows().empty());
    EXPECT_EQ(card.ruleCount(), 0);
    ASSERT_FALSE(card.notes().isEmpty());
    EXPECT_EQ(card.notes().first(), LinkDiagramTexts::noVoice);
    // The calling section doesn't depend on voice legs: its row is there with an empty list, with
    // our server as the middle of three nodes.
    ASSERT_TRUE(card.signalRow());
    EXPECT_EQ(card.signalRow()->nodes().size(), 3u);
    EXPECT_EQ(card.signalRow()->nodes()[1].label, LinkDiagramTexts::ourServer);
}

TEST(LinkDiagramCard, ADirectAndARelayedLegAreTwoBlocksWithOneRuleAndTheNarrowChannelNoteAfterThem)
{
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct),
                           leg(QStringLiteral("Борис"), VoicePath::relay, LinkGrade::weak)},
                          true));
    ASSERT_EQ(card.voiceRows().size(), 2u);
    EXPECT_EQ(card.voiceRows()[0]->nodes().size(), 2u);
    EXPECT_EQ(card.voiceRows()[1]->nodes().size(), 3u);
    EXPECT_EQ(card.voiceRows()[1]->nodes()[1].label, LinkDiagramTexts::relayServer);
    // A relayed leg has one grade but two links, one on each side of the relay, and both take that
    // grade.
    EXPECT_EQ(card.voiceRows()[1]->links(), (std::vector<LinkGrade>{LinkGrade::weak, LinkGrade::weak}));
    EXPECT_EQ(card.ruleCount(), 1);
    const QStringList notes = card.notes();
    const qsizetype narrow = notes.indexOf(LinkDiagramTexts::narrowChannel);
    // indexOf gives -1 for a missing note, so the test stops here before using the index.
    ASSERT_GE(narrow, 0);
    EXPECT_EQ(notes[narrow - 1], QStringLiteral("Голос идёт ровно")) << "after the last block";
    EXPECT_EQ(notes[narrow + 1], QStringLiteral("Дозвон идёт")) << "before the calling section";
    EXPECT_TRUE(card.voiceRows()[1]->accessibleName().startsWith(QStringLiteral("Борис. Голос идёт через")))
        << "each block is read as one element";
}

TEST(LinkDiagramCard, DiagramHeightsAndLabelsFollowTheTextScale)
{
    EXPECT_NEAR(DiagramRow::rowHeight(1.0), 94.4, 1e-9);
    // Only part of the height grows with the text: scaling all of 94.4 by 1.5 would give 141.6,
    // not 112.6.
    EXPECT_NEAR(DiagramRow::rowHeight(1.5), 112.6, 1e-9);
    EXPECT_DOUBLE_EQ(DiagramRow::labelSize(QStringLiteral("Вы"), 74, 1.5), 21) << "labels start from 21";
    const double shrunk = DiagramRow::labelSize(QStringLiteral("Достопримечательность"), 46.7, 1.0);
    EXPECT_LT(shrunk, 14);
    EXPECT_GE(shrunk, 9);
    EXPECT_DOUBLE_EQ(DiagramRow::labelSize(QStringLiteral("Ааааааааааааааааааааааааааааааааааа"), 46.7, 1.0), 9)
        << "never below 9";
}

TEST(LinkDiagramCard, OnlyTheHeaderUnder66AndTallContentScrolls)
{
    EXPECT_EQ(LinkDiagramCard::scrollHeight(66, 400), 0);
    EXPECT_EQ(LinkDiagramCard::scrollHeight(40, 400), 0);
    // The header takes 66 of the allowed height and the content gets the rest, up to its own
    // height: 200 - 66 = 134, while 600 - 66 = 534 is cut to 400. Below 66 the result stays 0
    // rather than going negative.
    EXPECT_EQ(LinkDiagramCard::scrollHeight(200, 400), 134);
    EXPECT_EQ(LinkDiagramCard::scrollHeight(600, 400), 400);

    std::vector<VoiceLeg> legs;
    for (int i = 0; i < 5; ++i)
        legs.push_back(leg(QStringLiteral("Участник %1").arg(i), i % 2 ? VoicePath::relay : VoicePath::direct));
    LinkDiagramCard card;
    card.setReport(report(legs));
    card.setMaxHeight(300);
    card.resize(340, 300);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.scrollArea()->height() == 300 - 66; }));
    EXPECT_GT(card.scrollArea()->verticalScrollBar()->maximum(), 0) << "the content scrolls inside";
    card.setMaxHeight(60);
    // Read without a wait, so setMaxHeight has to resize the scroll area before it returns.
    EXPECT_EQ(card.scrollArea()->height(), 0) << "only the header";
}

TEST(LinkDiagramCard, TheCloseButtonOnlyAsksAndAGradeChangeFades)
{
    ClockRig rig;
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct)}));
    card.show();
    QSignalSpy closes(&card, &LinkDiagramCard::closeRequested);
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.closeButton()->size(), QSize(44, 44));
    EXPECT_EQ(card.closeButton()->accessibleName(), QStringLiteral("Закрыть"));

    // The same leg with another grade keeps a single row, which fades from good to broken.
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct, LinkGrade::broken)}));
    ASSERT_EQ(card.voiceRows().size(), 1u);
    EXPECT_TRUE(card.voiceRows()[0]->isFading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.voiceRows()[0]->isFading(); }));

    // With reduced motion the next grade change applies at once, so no fade is running right after
    // setReport.
    rig.clock.setReduceMotion(true);
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct, LinkGrade::unknown)}));
    EXPECT_FALSE(card.voiceRows()[0]->isFading());
}
