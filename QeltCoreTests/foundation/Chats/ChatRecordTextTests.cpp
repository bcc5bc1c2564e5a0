#include "Chats/ChatRecordText.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// A text handed over whole and the same text seen through a view trim alike.
TEST(ChatRecordText, ATextAndItsViewTrimAlikeAtBothEnds)
{
    const struct {
        QString text;
        QString trimmed;
    } cases[] = {
        {QStringLiteral("Аня"), QStringLiteral("Аня")},
        {QStringLiteral("  Аня"), QStringLiteral("Аня")},
        {QStringLiteral("Аня \n"), QStringLiteral("Аня")},
        {QStringLiteral("\t\u2028Аня Борисова\u0085"), QStringLiteral("Аня Борисова")},
        {QStringLiteral("\u00a0Аня\u3000"), QStringLiteral("Аня")},
        // U+FEFF is no white space here, and stays at either end.
        {QStringLiteral("\ufeffАня\ufeff"), QStringLiteral("\ufeffАня\ufeff")},
        {QStringLiteral("😀 Аня 😀"), QStringLiteral("😀 Аня 😀")},
        {QStringLiteral(" \r\n "), QStringLiteral("")},
        {QStringLiteral(" a"), QStringLiteral("a")},
        {QStringLiteral("a "), QStringLiteral("a")},
        {QStringLiteral("a"), QStringLiteral("a")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(c.text), c.trimmed) << c.text.toStdString();
        EXPECT_EQ(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(QStringView(c.text)), c.trimmed)
            << c.text.toStdString();
    }
}

TEST(ChatRecordText, AnEmptyTextStaysEmptyAndANullOneNull)
{
    EXPECT_TRUE(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(QString()).isNull());
    const QString empty = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(QStringLiteral(""));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    // Trimmed to nothing is an empty text, not a missing one.
    EXPECT_FALSE(ChatRecordText::trimmedWhiteSpaceAndLineBreaks(QStringLiteral("  ")).isNull());
}

} // namespace
