#include "ChatInfo/InfoRows.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// A row of a given height whose label is empty.
HoverRow* emptyRow(int height, int* clicks = nullptr)
{
    auto* label = new QWidget;
    label->setFixedHeight(height);
    return new HoverRow(label, [clicks] {
        if (clicks)
            ++*clicks;
    });
}

void hover(HoverRow& row, bool on)
{
    if (on) {
        const QPointF inside(row.width() / 2.0, row.height() / 2.0);
        QEnterEvent enter(inside, inside, row.mapToGlobal(inside));
        QApplication::sendEvent(&row, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&row, &leave);
    }
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(InfoCard, ReservesPlaceOnlyForAHeaderOrFooterThatIsGivenAndWrapsTheFooter)
{
    const auto height = [](std::optional<QString> header, std::optional<QString> footer, int width) {
        InfoCard card(header, footer);
        card.addRow(emptyRow(40));
        card.setFixedWidth(width);
        card.adjustSize();
        card.layout()->activate();
        return std::pair(card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height(),
                         card.footer() ? card.footer()->heightForWidth(width) : 0);
    };
    // Nothing above or below a bare card: the row alone.
    EXPECT_EQ(height(std::nullopt, std::nullopt, 300).first, 40);
    // An empty header and an empty footer still take their places.
    EXPECT_GT(height(QString(), std::nullopt, 300).first, 40 + 5);
    EXPECT_GT(height(std::nullopt, QString(), 300).first, 40 + 5);
    // A long footer takes more lines at a narrow width, and the card grows by them.
    const QString note = QStringLiteral("Избранные чаты показываются первыми в списке чатов и в разделе «Избранное», "
                                        "который открывается из бокового меню.");
    const auto wide = height(std::nullopt, note, 600);
    const auto narrow = height(std::nullopt, note, 200);
    EXPECT_GT(narrow.second, wide.second);
    EXPECT_GE(narrow.first, 40 + 5 + narrow.second);
}

// A reader hears the header as a heading in its own words, and its new words once it changes.
TEST(InfoCard, AReaderHearsTheHeaderAsAHeadingUnderItsCurrentText)
{
    InfoCard card(QStringLiteral("Участники"), std::nullopt);
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(card.header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Участники"));
    EXPECT_EQ(header->text(QAccessible::Description), QString());
    card.setHeader(QStringLiteral("3 участника"));
    EXPECT_EQ(card.header()->text(), QStringLiteral("3 участника"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card.header())->text(QAccessible::Name),
              QStringLiteral("3 участника"));
}

TEST(InfoCard, CutsAHoveredRowsBackgroundByItsRoundedCornersAndFollowsTheTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    InfoCard card(QStringLiteral("Участники"), std::nullopt);
    // The rows lie in a column of their own inside the card, as sections build them.
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    HoverRow* first = emptyRow(44);
    HoverRow* second = emptyRow(44);
    rows->addWidget(first);
    rows->addWidget(new InfoDivider(0));
    rows->addWidget(second);
    card.addRow(column);
    card.resize(300, card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    // What the card paints, alone on a clear image.
    const auto plate = [&] {
        QImage image(card.card()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        card.card()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };

    hover(*first, true);
    QImage shot = plate();
    const QColor hoverOverCard = [&] {
        QImage one(1, 1, QImage::Format_ARGB32);
        one.fill(theme.colors().card);
        QPainter p(&one);
        p.fillRect(0, 0, 1, 1, theme.colors().hover);
        return one.pixelColor(0, 0);
    }();
    // Lit right to the card's side edges in the middle of the row, and on its empty middle...
    EXPECT_TRUE(near(shot.pixelColor(2, 22), hoverOverCard));
    EXPECT_TRUE(near(shot.pixelColor(150, 22), hoverOverCard));
    // ...but not in the rounded corner, which stays clear of the card.
    EXPECT_LT(shot.pixelColor(0, 0).alpha(), 40);
    EXPECT_FALSE(near(shot.pixelColor(1, 1), hoverOverCard));
    // The other row stays on the card's fill.
    EXPECT_TRUE(near(shot.pixelColor(150, 70), theme.colors().card));
    hover(*first, false);
    EXPECT_TRUE(near(plate().pixelColor(150, 22), theme.colors().card));

    // A theme switch recolours the card and its caption at once.
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    EXPECT_TRUE(near(plate().pixelColor(150, 22), theme.colors().card));
    EXPECT_EQ(card.header()->palette().color(QPalette::WindowText), theme.colors().textSecondary);
    theme.setColors(saved);
}

TEST(InfoCard, ARowReachedByTabIsOutlinedInTheAccentUntilTheFocusMovesOnAndSpaceOpensIt)
{
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    stack->addWidget(field);
    auto* card = new InfoCard(std::nullopt, std::nullopt, &window);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    int clicks = 0;
    HoverRow* first = emptyRow(44, &clicks);
    HoverRow* second = emptyRow(44);
    rows->addWidget(first);
    rows->addWidget(second);
    card->addRow(column);
    stack->addWidget(card);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto plate = [&] {
        QImage image(card->card()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        card->card()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QColor accent = ViewTheme::current().colors().primary;
    const QColor fill = ViewTheme::current().colors().card;
    const int firstTop = first->mapTo(card->card(), QPoint(0, 0)).y();
    const int secondTop = second->mapTo(card->card(), QPoint(0, 0)).y();

    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    QImage shot = plate();
    EXPECT_TRUE(near(shot.pixelColor(150, firstTop + 1), accent));
    EXPECT_TRUE(near(shot.pixelColor(150, firstTop + 22), fill)) << "no hover fill for the focus";
    EXPECT_FALSE(near(shot.pixelColor(150, secondTop + 1), accent));
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);
    shot = plate();
    EXPECT_FALSE(near(shot.pixelColor(150, firstTop + 1), accent));
    EXPECT_TRUE(near(shot.pixelColor(150, secondTop + 1), accent));
}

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
