#include "ChatInfo/InfoRows.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace qelt {

TEST(InfoDivider, StartsAtItsInsetAndRunsToTheTrailingEdge)
{
    for (const double inset : {0.0, 56.0}) {
        InfoDivider divider(inset);
        divider.resize(200, 1);
        QImage image(divider.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Only what the divider paints, without a window background.
        divider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto painted = [&](int x) { return qAlpha(image.pixel(x, 0)) > 0; };
        EXPECT_EQ(painted(0), inset == 0) << inset;
        EXPECT_FALSE(inset > 0 && painted(int(inset) - 2)) << inset;
        EXPECT_TRUE(painted(int(inset) + 2)) << inset;
        EXPECT_TRUE(painted(199)) << inset;
    }
}

TEST(HoverRow, LightsUpUnderThePointerAndTakesClicksOnItsEmptyParts)
{
    int clicks = 0;
    HoverRow row(new QLabel(QStringLiteral("Короткий текст")), [&] { ++clicks; });
    row.resize(320, 44);
    row.show();
    const QColor hover = ViewTheme::current().colors().hover;
    // What the row paints at a point right of its text, alone on a clear image.
    const auto tint = [&] {
        QImage image(row.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(316, 22);
    };
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(tint().alpha(), 0);

    const QPointF inside(300, 22);
    QEnterEvent enter(inside, inside, row.mapToGlobal(inside));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    const QColor lit = tint();
    // The hover colour is translucent: its channels come back rounded.
    EXPECT_NEAR(lit.red(), hover.red(), 8);
    EXPECT_NEAR(lit.green(), hover.green(), 8);
    EXPECT_NEAR(lit.blue(), hover.blue(), 8);
    EXPECT_NEAR(lit.alpha(), hover.alpha(), 1);

    // Right of the text, and on the text itself.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(316, 22));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(10, 22));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(row.hovered());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(tint().alpha(), 0);
}

} // namespace qelt
