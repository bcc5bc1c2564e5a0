#include "ChatInfo/ChatLinks.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(ChatLinks, FindsAddressesAsTheRulesSay)
{
    using L = QList<TextLink>;
    const struct {
        QString text;
        L links;
    } cases[] = {
        {u""_qs, {}},
        {u"привет, как дела"_qs, {}},
        {u"https://a.ru в начале"_qs, {{0, 12, u"https://a.ru"_qs}}},
        {u"в конце https://a.ru/x."_qs, {{8, 14, u"https://a.ru/x"_qs}}},
        {u"смотри https://a.ru!?…\""_qs, {{7, 12, u"https://a.ru"_qs}}},
        {u"(см. https://a.ru/x)"_qs, {{5, 14, u"https://a.ru/x"_qs}}},
        {u"https://ru.wikipedia.org/wiki/A_(b)"_qs, {{0, 35, u"https://ru.wikipedia.org/wiki/A_(b)"_qs}}},
        {u"www.example.org/путь"_qs, {{0, 20, u"https://www.example.org/путь"_qs}}},
        {u"example.org"_qs, {}},
        {u"HTTPS://Example.org"_qs, {{0, 19, u"https://Example.org"_qs}}},
        {u"xhttps://a.ru 1https://a.ru /https://a.ru @www.a.ru"_qs, {}},
        {u"http:// www. www.x"_qs, {}},
        {u"«https://a.ru»"_qs, {{1, 12, u"https://a.ru"_qs}}},
        // The host needs a point only without a scheme.
        {u"www.example и www.a.ru"_qs, {{14, 8, u"https://www.a.ru"_qs}}},
        {u"http://localhost:3000/a"_qs, {{0, 23, u"http://localhost:3000/a"_qs}}},
        {u"WWW.A.RU"_qs, {{0, 8, u"https://WWW.A.RU"_qs}}},
        {u"https://a.ru https://a.ru"_qs, {{0, 12, u"https://a.ru"_qs}, {13, 12, u"https://a.ru"_qs}}},
        // UTF-16 units: the emoji takes two.
        {u"😀 https://a.ru"_qs, {{3, 12, u"https://a.ru"_qs}}},
        // The character before is the whole cluster, however long: a letter under many marks
        // still glues, a family emoji does not.
        {u"а"_qs + QString(40, QChar(0x0301)) + u"https://a.ru"_qs, {}},
        {u"👨‍👩‍👧‍👦https://a.ru"_qs, {{11, 12, u"https://a.ru"_qs}}},
        {u" "_qs + QString(70, QChar(0x0301)) + u"https://a.ru"_qs, {{71, 12, u"https://a.ru"_qs}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatLinks::find(c.text), c.links) << c.text.toStdString();
}

} // namespace qelt
