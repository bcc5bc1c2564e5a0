#include "ChatStore/FreshToken.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <utility>

using namespace qelt;

// Revisions and tickets are version 4 UUIDs in QUuid's own text, each a new one.
TEST(FreshToken, IsARandomUUIDAsQUuidWritesItAndNeverRepeats)
{
    // Both forms: the text, and the UTF-8 that statements bind.
    const std::pair<const char*, QString (*)()> forms[] = {
        {"text", &FreshToken::text},
        {"UTF-8", [] { return QString::fromUtf8(FreshToken::utf8()); }},
    };
    QSet<QString> seen;
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 2000; ++i) {
            const QString token = make();
            const QUuid uuid = QUuid::fromString(token);
            ASSERT_FALSE(uuid.isNull()) << token.toStdString();
            EXPECT_EQ(uuid.version(), QUuid::Random) << token.toStdString();
            EXPECT_EQ(uuid.variant(), QUuid::DCE) << token.toStdString();
            EXPECT_EQ(uuid.toString(QUuid::WithoutBraces), token);
            EXPECT_FALSE(seen.contains(token)) << "repeated " << token.toStdString();
            seen.insert(token);
        }
    }
}
