/*
 * Pins the exact Russian texts of the tree screens, character for character. Most of the work is
 * in kolenLabel, which turns a number of generations into a label; visibilityLabel gives the same
 * labels for a set depth and has a text of its own for an unset one. The remaining checks cover
 * the texts built around a name, a message or a year.
 */
#include "Trees/TreeText.h"

#include <gtest/gtest.h>

#include <limits>

namespace qelt {

TEST(TreeText, KolenLabelFollowsItsOwnRule)
{
    struct Case {
        qint64 generations;
        QString expected;
    };
    // The rows follow the limits of the rule: 0 is "Никому", 1 has its own form, other numbers
    // below 5 take "колена", 5 to 98 take "колен", and from 99 on it is the whole tree. Negative
    // numbers fall under "below 5", so -7 gives "-7 колена", down to the smallest qint64.
    const Case cases[] = {
        {0, QStringLiteral("Никому")},
        {1, QStringLiteral("1 колено")},
        {2, QStringLiteral("2 колена")},
        {3, QStringLiteral("3 колена")},
        {4, QStringLiteral("4 колена")},
        {5, QStringLiteral("5 колен")},
        // Not the general plural rule: 21, 22 and 31 take "колен" too.
        {21, QStringLiteral("21 колен")},
        {22, QStringLiteral("22 колен")},
        {31, QStringLiteral("31 колен")},
        {98, QStringLiteral("98 колен")},
        {99, QStringLiteral("Всё дерево")},
        {500, QStringLiteral("Всё дерево")},
        {std::numeric_limits<qint64>::max(), QStringLiteral("Всё дерево")},
        {-1, QStringLiteral("-1 колена")},
        {-7, QStringLiteral("-7 колена")},
        {std::numeric_limits<qint64>::min(), QStringLiteral("-9223372036854775808 колена")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeText::kolenLabel(c.generations), c.expected) << c.generations;
}

TEST(TreeText, VisibilityLabelDefaultsWhenNoDepthIsSet)
{
    // An unset depth and a depth of 0 are different answers: the first defers to a default, the
    // second shows the tree to nobody.
    EXPECT_EQ(TreeText::visibilityLabel(std::nullopt), QStringLiteral("По умолчанию (как у фамилии)"));
    EXPECT_EQ(TreeText::visibilityLabel(0), QStringLiteral("Никому"));
    EXPECT_EQ(TreeText::visibilityLabel(3), QStringLiteral("3 колена"));
    EXPECT_EQ(TreeText::visibilityLabel(99), QStringLiteral("Всё дерево"));
}

} // namespace qelt

namespace qelt {

TEST(TreeText, FormattingMembersKeepTheirExactText)
{
    // The no-break space in the literal is replaced by a plain one before comparing, so the title
    // must use ordinary spaces. An empty name leaves the separator and its trailing space in
    // place.
    EXPECT_EQ(TreeText::title(QString()), QStringLiteral("Древо\u00a0· ").replace(QChar(0xa0), u' '));
    EXPECT_EQ(TreeText::settingsTitle(QStringLiteral("Петровы")), QStringLiteral("Настройки \u00b7 Петровы"));
    EXPECT_EQ(TreeText::loadFailed(QString()), QStringLiteral("Не удалось загрузить древо:\n"));
    EXPECT_EQ(TreeText::birthYearLine(1950), QStringLiteral("Год рождения: 1950"));
    // Compared by code point, since the em dash is easily mistaken for a shorter dash in source
    // text.
    EXPECT_EQ(TreeText::dash, QString(QChar(0x2014)));
    EXPECT_EQ(TreeText::visibilityLabel(0), QStringLiteral("Никому"));
    EXPECT_EQ(TreeText::visibilityLabel(std::nullopt), TreeText::visibilityDefault);
}

} // namespace qelt
