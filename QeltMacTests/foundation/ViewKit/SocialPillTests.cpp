/*
 * Checks the pill by its style values, its painted pixels, its answer to a click, its accessible
 * state and its elided title. The colour checks render the pill over white and compare a sampled
 * pixel with the theme colour blended over white by hand. Expected colours come from the theme in
 * force, so no fixed palette is assumed.
 */
#include "ViewKit/SocialPill.h"

#include "Harness/AccessibleTree.h"
#include <QtGui/QAccessible>
#include <QtWidgets/QHBoxLayout>
#include "ViewKit/ViewTheme.h"

#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace qelt {
namespace {

// The pill's own fill over white, sampled inside the capsule and clear of the title.
QColor fillOf(SocialPill& pill)
{
    QImage image(pill.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Without DrawWindowBackground the widget's own backdrop is left out, so a translucent fill
    // blends with the white laid down before.
    pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(pill.width() - 8, pill.height() / 2);
}

// `top` laid over white.
QColor overWhite(const QColor& top)
{
    // Source-over blending per channel: black at alpha 0.2 gives 255 · 0.8 = 204.
    const double a = top.alphaF();
    const auto mix = [a](double c) { return int(std::lround(c * 255 * a + 255 * (1 - a))); };
    return QColor(mix(top.redF()), mix(top.greenF()), mix(top.blueF()));
}

// Two levels of slack per channel absorb the rounding of the two blends; alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

TEST(SocialPill, SelectedAndUnselectedDifferInEveryMark)
{
    const KitColors& colors = ViewTheme::current().colors();
    const SocialPill::Look on = SocialPill::look(true, colors);
    const SocialPill::Look off = SocialPill::look(false, colors);
    EXPECT_EQ(on, (SocialPill::Look{colors.text, colors.selection, colors.primary, 1.0, QFont::DemiBold}));
    EXPECT_EQ(off, (SocialPill::Look{colors.textSecondary, colors.surface, colors.inputBorder, 0.5, QFont::Normal}));

    // And the painted capsule carries the fill of its state.
    SocialPill pill(QStringLiteral("Публично"));
    // No layout sizes this pill, so the test does it, and again after the selection changes, since
    // the title's weight changes with it.
    pill.resize(pill.sizeHint());
    EXPECT_TRUE(near(fillOf(pill), overWhite(colors.surface))) << fillOf(pill).name().toStdString();
    pill.setSelected(true);
    pill.resize(pill.sizeHint());
    EXPECT_TRUE(near(fillOf(pill), overWhite(colors.selection))) << fillOf(pill).name().toStdString();
    EXPECT_EQ(pill.height(), SocialPill::kHeight);
}

TEST(SocialPill, AClickRunsTheActionAndLeavesTheChoiceToTheOwner)
{
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        SocialPill pill(QStringLiteral("Смирновы"));
        pill.setSelected(selected);
        pill.resize(pill.sizeHint());
        QSignalSpy clicked(&pill, &SocialPill::clicked);
        // Three pixels from the left edge at mid height: the rounded end of the capsule must take
        // clicks too.
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(3, pill.height() / 2));
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(pill.isSelected(), selected);
        EXPECT_EQ(pill.isChecked(), selected);
    }
}

// The pills of a row are one choice: a screen reader hears buttons, the chosen one selected.
TEST(SocialPill, AScreenReaderHearsButtonsTheChosenOneSelected)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* everyone = new SocialPill(QStringLiteral("Публично"), &row);
    auto* family = new SocialPill(QStringLiteral("Петровы"), &row);
    layout->addWidget(everyone);
    layout->addWidget(family);
    everyone->setSelected(true);
    row.show();
    for (SocialPill* pill : {everyone, family}) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pill);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->text(QAccessible::Name), pill->text());
        // The pill answers isChecked(), yet must not be announced as a checkable button; its
        // choice is told through the selected state alone.
        EXPECT_FALSE(element->state().checkable);
        EXPECT_EQ(element->state().selected, pill->isSelected());
    }
    // The choice is moved with one call per pill, then both interfaces are asked again, so a state
    // remembered from the first query would fail.
    family->setSelected(true);
    everyone->setSelected(false);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(family)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(everyone)->state().selected);
    test::expectReadable(&row);
}

TEST(SocialPill, ALongTitleStaysOnOneLineElided)
{
    const QString title = QStringLiteral("Очень длинное название семьи, которое не помещается");
    SocialPill pill(title);
    EXPECT_EQ(pill.sizeHint().height(), SocialPill::kHeight);
    pill.setFixedWidth(90);
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
    EXPECT_FALSE(pill.shownText().contains(QLatin1Char('\n')));
    EXPECT_EQ(pill.height(), SocialPill::kHeight);
    // Room enough: the whole title.
    pill.setFixedWidth(pill.sizeHint().width());
    // The width came from sizeHint() while the title was still elided at 90, so the hint has to
    // measure the whole title, not the shortened one.
    EXPECT_EQ(pill.shownText(), title);
}

} // namespace
} // namespace qelt
