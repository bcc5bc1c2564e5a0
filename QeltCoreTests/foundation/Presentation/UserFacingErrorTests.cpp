/*
 * Checks that an error meant for the user keeps its message when thrown and caught as the base
 * Error, and that two such errors are equal when their messages are.
 */
#include "Presentation/UserFacingError.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(UserFacingError, CarriesItsMessageThroughAThrow)
{
    const QString text = QStringLiteral("Нет доступа к этому чату.");
    try {
        throw UserFacingError(text);
    } catch (const Error& error) {
        const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        ASSERT_NE(userFacing, nullptr);
        EXPECT_EQ(userFacing->message(), text);
        // what() is read as UTF-8, since a Cyrillic message would not survive a Latin-1
        // conversion.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(text));
    }
}

TEST(UserFacingError, EqualByMessage)
{
    EXPECT_EQ(UserFacingError(QStringLiteral("Ошибка: x")), UserFacingError(QStringLiteral("Ошибка: x")));
    EXPECT_NE(UserFacingError(QStringLiteral("Ошибка: x")), UserFacingError(QStringLiteral("Ошибка: y")));
    EXPECT_EQ(UserFacingError(QString()).message(), QString());
}

} // namespace qelt
