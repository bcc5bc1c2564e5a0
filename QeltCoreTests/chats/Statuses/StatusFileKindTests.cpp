// The caption's limit in the units the server counts, cut on whole characters.

#include "Statuses/StatusFileKind.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

TEST(StatusCaptionLimitTest, AtMostThreeHundredUnitsNeverSplittingACharacter)
{
    const QString letters(400, u'а');
    EXPECT_EQ(limitedStatusCaption(letters), QString(300, u'а'));
    EXPECT_EQ(limitedStatusCaption(QString(300, u'б')).size(), 300);

    // 200 emoji are 400 units: 150 whole ones fit.
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QString::fromUtf8("😀");
    const QString cut = limitedStatusCaption(emoji);
    EXPECT_EQ(cut.size(), 300);
    EXPECT_FALSE(cut.back().isHighSurrogate());

    // An odd start leaves no half of the emoji that would cross the limit.
    const QString odd = QStringLiteral("x") + emoji;
    const QString oddCut = limitedStatusCaption(odd);
    EXPECT_EQ(oddCut.size(), 299);
    EXPECT_FALSE(oddCut.back().isHighSurrogate());

    // A family emoji (one character of several units joined) stays whole or goes whole.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString before(295, u'а');
    const QString familyCut = limitedStatusCaption(before + family);
    EXPECT_EQ(familyCut, before);
}

} // namespace
} // namespace qelt
