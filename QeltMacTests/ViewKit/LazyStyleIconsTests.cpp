#include "ViewKit/LazyStyleIcons.h"

#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// The base style, counting the icons it is asked for.
class CountingStyle final : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        ++asked[icon];
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    mutable QHash<int, int> asked;
};

QImage pictureOf(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

} // namespace

// The overflow arrow is read when it is first drawn, not when a menu bar's button takes it, and
// it is the base style's picture; the other icons come from the base at once.
TEST(LazyStyleIcons, TheOverflowArrowsAreReadWhenFirstDrawnAndLookAsTheBaseStylesDo)
{
    auto* base = new CountingStyle;
    LazyStyleIcons style(base);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(which));
        ASSERT_TRUE(LazyStyleIcons::deferred(which));
        const QIcon icon = style.standardIcon(which);
        QToolButton button;
        button.setIcon(icon);
        button.sizeHint();
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(base->asked.value(which), 0) << "read before it was drawn";

        const QImage drawn = pictureOf(icon);
        EXPECT_EQ(base->asked.value(which), 1);
        EXPECT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn, pictureOf(fusion->standardIcon(which)));
        pictureOf(icon);
        EXPECT_EQ(base->asked.value(which), 1) << "read once";
    }

    EXPECT_FALSE(LazyStyleIcons::deferred(QStyle::SP_DialogOkButton));
    const QIcon ok = style.standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(base->asked.value(QStyle::SP_DialogOkButton), 1);
    EXPECT_EQ(pictureOf(ok), pictureOf(fusion->standardIcon(QStyle::SP_DialogOkButton)));
}
