/*
 * Feeds made-up call reports to the link diagram card through setReport and reads back its rows,
 * notes, sizes, accessibility tree or rendered pixels. Two small builders supply the input, so a
 * test spells out little beyond the path, grade and narrow-channel flag it is about. The pixel
 * tests render a widget onto a transparent image, then compare it with the same shape painted by
 * hand or measure where its ink lies. The current animation clock and the theme's text scale are
 * shared state: the tests that change them put them back when they end.
 */
#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/LinkDiagramCard.h"
#include "CallViews/PressDimStyle.h"

#include "CallPorts/LinkDiagramTexts.h"
#include "CallScreen/LinkStripGeometry.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "Harness/InkHeight.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <QtGui/QAccessible>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace {

// Each leg carries the same note, so a test can look for it by its literal text. A second leg
// built with the same arguments gives the same pathText() and numbers(), which the tests use to
// work out the texts they expect.
VoiceLeg leg(QString name, VoicePath path, LinkGrade grade = LinkGrade::good)
{
    VoiceLeg l;
    l.name = std::move(name);
    l.path = path;
    l.grade = grade;
    l.note = QStringLiteral("Голос идёт ровно");
    return l;
}

// The signalling note differs from the legs' note, so the text alone tells which section a note
// stands in. The signalling fields are filled in even when there are no legs, because the calling
// section is shown either way.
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

// Makes its own clock the current one for the length of a scope. The destructor's body runs before
// the member is destroyed, so the current pointer never refers to a dead clock. Declare it before
// the widgets of a test: they are then destroyed first, while the clock still stands.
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
    // Stops the test here on an empty list, on which first() may not be called.
    ASSERT_FALSE(card.notes().isEmpty());
    EXPECT_EQ(card.notes().first(), LinkDiagramTexts::noVoice);
    ASSERT_TRUE(card.signalRow());
    EXPECT_EQ(card.signalRow()->nodes().size(), 3u);
    EXPECT_EQ(card.signalRow()->nodes()[1].label, LinkDiagramTexts::ourServer);
    // The diagram is read as one element: its nodes in their order.
    EXPECT_EQ(card.signalRow()->accessibleName(),
              QStringLiteral("Вы. Наш сервер. ") + card.signalRow()->nodes()[2].label);
}

TEST(LinkDiagramCard, ADirectAndARelayedLegAreTwoBlocksWithOneRuleAndTheNarrowChannelNoteAfterThem)
{
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct),
                           leg(QStringLiteral("Борис"), VoicePath::relay, LinkGrade::weak)},
                          true));
    // Stops the test unless there are two rows, since the lines below index both.
    ASSERT_EQ(card.voiceRows().size(), 2u);
    EXPECT_EQ(card.voiceRows()[0]->nodes().size(), 2u);
    EXPECT_EQ(card.voiceRows()[1]->nodes().size(), 3u);
    EXPECT_EQ(card.voiceRows()[1]->nodes()[1].label, LinkDiagramTexts::relayServer);
    // Three nodes have two links between them, and the leg's one grade goes to both.
    EXPECT_EQ(card.voiceRows()[1]->links(), (std::vector<LinkGrade>{LinkGrade::weak, LinkGrade::weak}));
    // The rule separates blocks: two legs need one between them, while the report without legs
    // above has none.
    EXPECT_EQ(card.ruleCount(), 1);
    const QStringList notes = card.notes();
    const qsizetype narrow = notes.indexOf(LinkDiagramTexts::narrowChannel);
    // indexOf gives -1 for a missing note, and the neighbours read next would then be outside the
    // list.
    ASSERT_GE(narrow, 0);
    EXPECT_EQ(notes[narrow - 1], QStringLiteral("Голос идёт ровно")) << "after the last block";
    EXPECT_EQ(notes[narrow + 1], QStringLiteral("Дозвон идёт")) << "before the calling section";
    // Each block is read as one element: its diagram's nodes in their order, then its notes.
    const VoiceLeg direct = leg(QStringLiteral("Анна"), VoicePath::direct);
    // The block's name is the joined nodes, path text, numbers and note. The expected string is
    // built from a fresh leg with the same arguments, so a change in the wording of those texts
    // does not break this check, but a change in their order does.
    EXPECT_EQ(card.voiceRows()[0]->accessibleName(),
              QStringList({LinkDiagramTexts::you, QStringLiteral("Анна"), direct.pathText(), direct.numbers(), direct.note})
                  .join(QStringLiteral(". ")));
    // Compared only up to the opening words of the path text, which is enough to fix the order of
    // the nodes and what follows them.
    EXPECT_TRUE(card.voiceRows()[1]->accessibleName().startsWith(LinkDiagramTexts::you + QStringLiteral(". ")
                                                                 + LinkDiagramTexts::relayServer
                                                                 + QStringLiteral(". Борис. Голос идёт через")));
    // ...and its notes are not read a second time; the notes outside the blocks are.
    const VoiceLeg relayed = leg(QStringLiteral("Борис"), VoicePath::relay, LinkGrade::weak);
    // Both legs have the same note, so one entry of this list can match labels in more than one
    // block. That is why the count at the end is a lower bound.
    const QStringList inBlocks{relayed.pathText(), relayed.numbers(), relayed.note,
                               leg(QStringLiteral("Анна"), VoicePath::direct).pathText()};
    card.resize(360, 900);
    card.setMaxHeight(900);
    // Qt reports a widget that is not shown as invisible to a screen reader. Without this call the
    // labels inside the blocks would pass for the wrong reason and the notes outside them would
    // fail.
    card.show();
    int hidden = 0;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        // The blocks of the report before go on a later turn; they are hidden now.
        if (label->isHidden())
            continue;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(reader);
        if (label->text() == LinkDiagramTexts::narrowChannel || label->text() == QStringLiteral("Дозвон идёт")) {
            EXPECT_FALSE(reader->state().invisible) << label->text().toStdString();
        }
        if (inBlocks.contains(label->text())) {
            EXPECT_TRUE(reader->state().invisible) << label->text().toStdString();
            ++hidden;
        }
    }
    // Keeps the loop from passing without having matched the labels it is about.
    EXPECT_GE(hidden, 4);
}

TEST(LinkDiagramCard, DiagramHeightsAndLabelsFollowTheTextScale)
{
    // Only part of the row grows with the text: from scale 1.0 to 1.5 it gains 18.2, where scaling
    // the whole 94.4 would give 141.6.
    EXPECT_NEAR(DiagramRow::rowHeight(1.0), 94.4, 1e-9);
    EXPECT_NEAR(DiagramRow::rowHeight(1.5), 112.6, 1e-9);
    EXPECT_DOUBLE_EQ(DiagramRow::labelSize(QStringLiteral("Вы"), 74, 1.5), 21) << "labels start from 21";
    // The word is too wide for 46.7 at the full size of 14, so the size goes down until it fits,
    // within the floor of 9 tested next.
    const double shrunk = DiagramRow::labelSize(QStringLiteral("Достопримечательность"), 46.7, 1.0);
    EXPECT_LT(shrunk, 14);
    EXPECT_GE(shrunk, 9);
    EXPECT_DOUBLE_EQ(DiagramRow::labelSize(QStringLiteral("Ааааааааааааааааааааааааааааааааааа"), 46.7, 1.0), 9)
        << "never below 9";
}

TEST(LinkDiagramCard, OnlyTheHeaderUnder66AndTallContentScrolls)
{
    // The header takes 66 of the allowed height and the content gets the rest, never below 0 and
    // never more than it needs. An allowance of 200 leaves 200 - 66 = 134; one of 600 leaves 534,
    // but content of 400 takes just 400.
    EXPECT_EQ(LinkDiagramCard::scrollHeight(66, 400), 0);
    EXPECT_EQ(LinkDiagramCard::scrollHeight(40, 400), 0);
    EXPECT_EQ(LinkDiagramCard::scrollHeight(200, 400), 134);
    EXPECT_EQ(LinkDiagramCard::scrollHeight(600, 400), 400);

    std::vector<VoiceLeg> legs;
    // Even numbers are direct and odd ones relayed, which gives three direct and two relayed
    // blocks, together taller than the 234 left under the header.
    for (int i = 0; i < 5; ++i)
        legs.push_back(leg(QStringLiteral("Участник %1").arg(i), i % 2 ? VoicePath::relay : VoicePath::direct));
    LinkDiagramCard card;
    card.setReport(report(legs));
    card.setMaxHeight(300);
    card.resize(340, 300);
    card.show();
    // The height may settle only after the event loop has run, so it is waited for. The content is
    // taller than the room, so the area takes all of 300 - 66 = 234.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.scrollArea()->height() == 300 - 66; }));
    EXPECT_GT(card.scrollArea()->verticalScrollBar()->maximum(), 0) << "the content scrolls inside";
    card.setMaxHeight(60);
    // Read without waiting: a new maximum height has to take effect within the call.
    EXPECT_EQ(card.scrollArea()->height(), 0) << "only the header";
}

TEST(LinkDiagramCard, TheCloseButtonOnlyAsksAndAGradeChangeFades)
{
    ClockRig rig;
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct)}));
    card.show();
    // The card reports the click and stays visible; hiding it is left to whoever listens to the
    // signal.
    QSignalSpy closes(&card, &LinkDiagramCard::closeRequested);
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.closeButton()->size(), QSize(44, 44));
    EXPECT_EQ(card.closeButton()->accessibleName(), QStringLiteral("Закрыть"));

    // The same leg with another grade. The row is fetched from the card again after each setReport
    // and not kept in a variable, because the blocks of an earlier report are on their way out.
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct, LinkGrade::broken)}));
    ASSERT_EQ(card.voiceRows().size(), 1u);
    EXPECT_TRUE(card.voiceRows()[0]->isFading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.voiceRows()[0]->isFading(); }));

    // The next report changes the grade again, from broken to unknown, so the missing fade comes
    // from this setting and not from two equal reports.
    rig.clock.setReduceMotion(true);
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct, LinkGrade::unknown)}));
    EXPECT_FALSE(card.voiceRows()[0]->isFading());
}

// The close button's cross is the 22-point symbol in its semibold weight.
TEST(LinkDiagramCard, TheCloseCrossIsSemibold)
{
    LinkDiagramCard card;
    card.setReport(report({}));
    // The sum of the alpha values stands for the weight of a stroke: a bolder cross covers more
    // pixels and gives a larger sum.
    const auto ink = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    QImage shown(44, 44, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    // Empty render flags leave out the window background and the children, so the image stays
    // transparent but for what the button paints itself.
    card.closeButton()->render(&shown, {}, {}, QWidget::RenderFlags());
    const auto drawn = [&](KitIcons::Weight weight) {
        QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const double box = KitIcons::boxFor(22);
        KitIcons::paint(p, QStringLiteral("xmark"), QRectF((44 - box) / 2, (44 - box) / 2, box, box),
                        CallViewColors::shared().textSecondary, weight);
        // The painter has to let go of the image before the image is returned.
        p.end();
        return image;
    };
    // Equal to the unit, since the same symbol is painted in the same centred box and colour. The
    // regular weight on the next line shows that the sum does tell weights apart.
    EXPECT_EQ(ink(shown), ink(drawn(KitIcons::Weight::semibold)));
    EXPECT_GT(ink(shown), ink(drawn(KitIcons::Weight::regular)));
}

// A node's symbol is set in the system font at 0.4 of its circle's diameter.
TEST(LinkDiagramCard, ANodesSymbolIsTheFontOfFourTenthsOfItsCircle)
{
    DiagramRow row;
    // The labels are empty, so no text adds ink to the measured area.
    row.setDiagram({{QStringLiteral("person.fill"), QString()}, {QStringLiteral("person"), QString()}},
                   {LinkGrade::good});
    row.resize(300, row.sizeHint().height());
    const double w = CallUI::DiagramLayout::nodeWidth(300, 2);
    const double c = CallUI::DiagramLayout::circle(w);
    // The first node's column down to just below its circle; the link's badge and the second node
    // stay out of the sum.
    const QRect node(0, 0, int(std::ceil(w)), int(std::ceil(c)) + 1);
    const auto ink = [&](const QImage& image) {
        qint64 sum = 0;
        for (int y = node.top(); y <= node.bottom(); ++y)
            for (int x = node.left(); x <= node.right(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    QImage shown(row.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    row.render(&shown, {}, {}, QWidget::RenderFlags());
    const CallViewColors& colors = CallViewColors::shared();
    const auto drawn = [&](double symbolSide) {
        QImage disc(int(std::ceil(c)), int(std::ceil(c)), QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(colors.diagramNodeFill);
            p.setPen(QPen(colors.diagramNodeBorder, 2));
            // A pen 2 wide reaches 1 to each side of its path, so an ellipse inset by 1 has its
            // outer edge exactly on the circle's diameter.
            p.drawEllipse(QRectF(1, 1, c - 2, c - 2));
            KitIcons::paint(p, QStringLiteral("person.fill"),
                            QRectF(c / 2 - symbolSide / 2, c / 2 - symbolSide / 2, symbolSide, symbolSide),
                            colors.textSecondary);
        }
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.drawImage(QPointF((w - c) / 2, 0), disc);
        return image;
    };
    const qint64 expected = ink(drawn(KitIcons::boxFor(0.4 * c)));
    EXPECT_NEAR(double(ink(shown)), double(expected), 0.002 * double(expected));
    // The counter-check: a symbol whose box side is 0.4 of the circle, instead of its font size,
    // must miss by more than the 0.2% allowed above. Otherwise that tolerance would prove nothing.
    EXPECT_GT(std::abs(double(ink(shown) - ink(drawn(0.4 * c)))), 0.002 * double(expected));
}

// The node symbols and the link badges' symbols are set in the system font, so they grow
// with the text scale inside their fixed circles.
TEST(LinkDiagramCard, NodeAndBadgeSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole process. The guard restores the scale even when an ASSERT
    // leaves the test early; otherwise later tests would run at 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    DiagramRow row;
    row.setDiagram({{QStringLiteral("person.fill"), QString()}, {QStringLiteral("person"), QString()}},
                   {LinkGrade::unknown});
    const double w = CallUI::DiagramLayout::nodeWidth(300, 2);
    const double c = CallUI::DiagramLayout::circle(w);
    const double top = CallUI::DiagramLayout::lineTop(w);
    // Inside the first circle only the symbol is that opaque; inside the badge's ring only
    // the symbol has the grade's colour.
    const QRect node(int(std::ceil((w - c) / 2)) + 3, 3, int(c) - 6, int(c) - 6);
    // A strip down the badge's middle, clear of its ring: the symbol crosses it top to bottom.
    const QPoint middle(int(std::lround(w + (300 - 2 * w) / 2)), int(std::lround(top + 12)));
    // Five columns and 17 rows around the badge's centre, which lies 12 below the top of the line
    // and, with two nodes of equal width, at x = 150 of 300.
    const QRect badge(middle.x() - 2, middle.y() - 8, 5, 17);
    const QColor grade = kitColor(CallUI::LinkColors::of(LinkGrade::unknown));
    const auto heights = [&](double scale) {
        theme.setTextScale(scale);
        // The scale is set first because sizeHint depends on it: the row is taller at 1.5.
        row.resize(300, row.sizeHint().height());
        QImage shown(row.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        row.render(&shown, {}, {}, QWidget::RenderFlags());
        const int symbol = test::inkedRows(node, [&](int x, int y) { return qAlpha(shown.pixel(x, y)) > 150; });
        return std::pair{symbol, test::inkHeight(shown, badge, grade)};
    };
    const auto [nodePlain, badgePlain] = heights(1.0);
    const auto [nodeScaled, badgeScaled] = heights(1.5);
    // With no ink found at all, the comparisons below would read 0 >= 0 and pass.
    ASSERT_GT(nodePlain, 0);
    ASSERT_GT(badgePlain, 0);
    // Growth of 1.2 is asked for at a scale of 1.5, which leaves room for counting whole rows: a
    // symbol of 10 rows has to reach 12.
    EXPECT_GE(double(nodeScaled), 1.2 * nodePlain);
    EXPECT_GE(double(badgeScaled), 1.2 * badgePlain);
}

TEST(LinkDiagramCard, TheCardOfAnySizeLooksAsItsRoundedShapeDrawnWhole)
{
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct)}));
    const CallViewColors& colors = CallViewColors::shared();
    for (const QSize wanted : {QSize(300, 200), QSize(45, 45), QSize(44, 120), QSize(520, 90), QSize(301, 477)}) {
        card.resize(wanted);
        // At least as large as its content lets it be.
        card.layout()->activate();
        // Read back after the layout has run, because a small wanted size may have been raised to
        // the content's minimum. Both images use the size the card really has.
        const QSize size = card.size();
        QImage shown(size, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        card.render(&shown, {}, {}, QWidget::RenderFlags());
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(colors.diagramCard);
            painter.setPen(QPen(colors.diagramBorder, 1));
            // The inset of 0.5 puts the middle of the 1-wide pen on pixel centres, so the border
            // fills the outermost pixels and is not spread over two.
            painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5),
                                    LinkDiagramCard::cornerRadius, LinkDiagramCard::cornerRadius);
        }
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
                // The largest difference in any of the four channels. A limit of 2 out of 255
                // allows for rounding, while a shifted corner or a visible seam would exceed it.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                worst = std::max(worst, d);
            }
        }
        EXPECT_LE(worst, 2) << size.width() << "x" << size.height();
    }
}

TEST(LinkDiagramCard, NodeLabelsFollowTheRowsWidthAfterAResize)
{
    // A long word shrinks more in a narrow row: what is drawn follows each width.
    DiagramRow row;
    row.setDiagram({{QStringLiteral("person.fill"), QStringLiteral("Вы")},
                    {QStringLiteral("person"), QStringLiteral("Достопримечательность")}},
                   {LinkGrade::good});
    const auto inkWidth = [&](int width) {
        row.resize(width, int(DiagramRow::rowHeight(1.0)));
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, {}, {}, QWidget::RenderFlags());
        // The second node's label, below its circle.
        int left = image.width(), right = -1;
        // Records the leftmost and rightmost inked columns in the right half of the row; faint
        // edge pixels of alpha 40 or less are ignored.
        for (int y = 60; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int wide = inkWidth(300);
    const int narrow = inkWidth(140);
    // Back at the first width, so a label size kept from the narrow row would show up as a smaller
    // extent.
    const int again = inkWidth(300);
    EXPECT_LT(narrow, wide) << "measured again for the narrower row";
    EXPECT_EQ(again, wide);
}

TEST(LinkDiagramCard, TheTitleAndBothSectionHeadingsAreReadAsHeadings)
{
    LinkDiagramCard card;
    card.setReport(report({leg(QStringLiteral("Анна"), VoicePath::direct)}));
    QStringList headings;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        // The blocks of the report before go on a later turn; they are hidden now.
        if (label->isHidden())
            continue;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(read);
        if (read->role() == QAccessible::Heading)
            headings << read->text(QAccessible::Name);
    }
    // Both lists are sorted because the order of the labels is not what is tested. Comparing whole
    // lists also catches an extra or repeated heading.
    headings.sort();
    QStringList expected{LinkDiagramTexts::title, LinkDiagramTexts::voiceTitle, LinkDiagramTexts::signalTitle};
    expected.sort();
    EXPECT_EQ(headings, expected);
}
