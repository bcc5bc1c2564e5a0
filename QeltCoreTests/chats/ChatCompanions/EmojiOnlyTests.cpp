/*
 * Checks which texts count as emoji only. A text needs at least one emoji; white space may stand
 * before, between or after them, while a letter, a digit or a text made of nothing but joiners and
 * variation selectors fails.
 */
#include "ChatCompanions/EmojiOnly.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(EmojiOnly, Texts)
{
    struct Case { const char16_t* text; bool expected; };
    // The family is three emoji held together by two U+200D joiners, so joiners are accepted
    // beside emoji though not alone.
    const Case cases[] = {
        {u"\u2764\uFE0F", true},                                          // red heart
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", true},            // family
        {u"\U0001F1F7\U0001F1FA", true},                                  // flag
        {u"\U0001F44B\U0001F3FD", true},                                  // hand with skin tone
        {u"\U0001F600 \U0001F600", true},
        {u"\n \U0001F600\t", true},
        {u"\u00A9\u2122\u3299", true},
        {u"1\uFE0F\u20E3", false},                                        // keycap: the digit
        {u"\uFE0F\u200D\uFE0E", false},
        {u"\U0001F600a", false},
        {u"\U0001F600\u0416", false},
        {u"", false},
        {u"   ", false},
        {u"\U0001FB00", false},                                           // past the last set
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmojiOnly::test(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(EmojiOnly::fontSize, 48);
}
