#include "ChannelDiscovery/ChannelDiscoveryRules.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

VamoChannel channel(const char* id, const QString& name, const QString& slug = QStringLiteral("slug"),
                    std::optional<QString> lastPost = std::nullopt)
{
    VamoChannel c;
    c.id = QString::fromLatin1(id);
    c.name = name;
    c.slug = slug;
    if (lastPost)
        c.lastPost = ChannelLastPost{QStringLiteral("p"), *lastPost, std::nullopt};
    return c;
}

} // namespace

TEST(ChannelDiscoveryRules, TheNeedleReadsYoAsYeBothWays)
{
    struct Case {
        const char* what;
        QString query;
        QString name;
        bool taken;
    };
    const QString decomposed = QStringLiteral("Семе\u0308н"); // е + combining diaeresis
    const Case cases[] = {
        {"ё in the query finds е", QStringLiteral("Семён"), QStringLiteral("Семен и сыновья"), true},
        {"е in the query finds ё", QStringLiteral("Семен"), QStringLiteral("Клуб Семёна"), true},
        {"capital Ё finds е", QStringLiteral("СЕМЁН"), QStringLiteral("семен"), true},
        {"a combining diaeresis reads as ё", QStringLiteral("семен"), decomposed, true},
        {"ё finds a combining diaeresis", QStringLiteral("Семён"), decomposed, true},
        {"upper case finds lower", QStringLiteral("ДАЧА"), QStringLiteral("наша дача и сад"), true},
        {"spaces around the query go", QStringLiteral("  дача \n"), QStringLiteral("Дача"), true},
        {"other letters stay apart", QStringLiteral("Семин"), QStringLiteral("Семён"), false},
        {"и is not й", QStringLiteral("Маи"), QStringLiteral("Май"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<VamoChannel> found =
            ChannelDiscoveryRules::listed({channel("c1", c.name)}, c.query);
        EXPECT_EQ(found.size(), c.taken ? 1u : 0u);
    }
}

TEST(ChannelDiscoveryRules, SlugPreviewAndTheEmptyQuery)
{
    const std::vector<VamoChannel> mine = {
        channel("c1", QStringLiteral("Новости"), QStringLiteral("family_news"), QStringLiteral("Пирог у Алёны")),
        channel("c2", QStringLiteral("Дача"), QStringLiteral("dacha")),
        channel("c1", QStringLiteral("Копия"), QStringLiteral("copy")),
    };
    const auto ids = [](const std::vector<VamoChannel>& list) {
        QStringList out;
        for (const VamoChannel& c : list)
            out << c.id;
        return out;
    };
    EXPECT_EQ(ids(ChannelDiscoveryRules::listed(mine, QStringLiteral("FAMILY"))), QStringList{"c1"});
    EXPECT_EQ(ids(ChannelDiscoveryRules::listed(mine, QStringLiteral("алены"))), QStringList{"c1"});
    // No last post: the preview "Канал · @dacha" is searched too.
    EXPECT_EQ(ids(ChannelDiscoveryRules::listed(mine, QStringLiteral("канал"))), QStringList{"c2"});
    // Nothing typed: every channel, each id once, the first kept.
    EXPECT_EQ(ids(ChannelDiscoveryRules::listed(mine, QString())), (QStringList{"c1", "c2"}));
    EXPECT_EQ(ChannelDiscoveryRules::listed(mine, QString()).front().name, QStringLiteral("Новости"));

    const std::vector<VamoChannel> catalog = {channel("c2", QStringLiteral("Дача")), channel("c9", QStringLiteral("Рыбалка")),
                                              channel("c9", QStringLiteral("Рыбалка 2"))};
    EXPECT_EQ(ids(ChannelDiscoveryRules::remoteChannels(catalog, {QStringLiteral("c2")})), QStringList{"c9"});
}
