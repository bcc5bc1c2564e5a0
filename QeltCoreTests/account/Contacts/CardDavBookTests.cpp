// A CardDAV address book: which addresses it may be read from, and what of the server's
// multi-status answer becomes the phone book.

#include "Contacts/CardDavBook.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(CardDavBook, OnlyHttpsOrThisMachinesHttpAndNoCredentialsInTheAddress)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://dav.example.org/u/book/", true},
        {"http://127.0.0.1:5232/u/book/", true},
        {"http://localhost/u/book/", true},
        {"http://[::1]:8080/dav/", true},
        {"http://dav.example.org/u/book/", false},
        {"https://anna:secret@dav.example.org/book/", false},
        {"ftp://dav.example.org/book/", false},
        {"https:///book/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardDavBook::allowedURL(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

TEST(CardDavBook, TheCardsAnsweredWithTheirDataBecomeEntriesAndTheTokenIsKept)
{
    const QByteArray body = R"(<?xml version="1.0" encoding="utf-8"?>
<d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">
  <d:response><d:href>/dav/anna/contacts/mama.vcf</d:href>
    <d:propstat><d:prop><d:getetag>"1"</d:getetag><card:address-data>BEGIN:VCARD
VERSION:3.0
FN:Мама
TEL;TYPE=CELL:8 (999) 100-00-03
END:VCARD
</card:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  </d:response>
  <d:response><d:href>/dav/anna/contacts/gone.vcf</d:href>
    <d:propstat><d:prop><card:address-data>BEGIN:VCARD
FN:Нет
TEL:+7 000
END:VCARD</card:address-data></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
  </d:response>
  <d:response><d:href>/dav/anna/contacts/serezha.vcf</d:href>
    <d:propstat><d:prop><card:address-data>BEGIN:VCARD&#13;
VERSION:4.0&#13;
FN:Серёжа&#13;
TEL:+7 999 100-00-02&#13;
TEL:+7 495 000-11-22&#13;
END:VCARD&#13;
</card:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  </d:response>
  <d:sync-token>http://example.org/sync/7</d:sync-token>
</d:multistatus>)";
    const std::optional<CardDavBook::Answer> answer = CardDavBook::parse(body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->cards.size(), 2u);
    EXPECT_EQ(answer->syncToken, std::optional<QString>(QStringLiteral("http://example.org/sync/7")));
    const std::vector<PhoneBookEntry> entries = CardDavBook::entries(*answer);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, QStringLiteral("Мама"));
    EXPECT_EQ(entries[0].number, QStringLiteral("8 (999) 100-00-03"));
    EXPECT_EQ(entries[1].name, QStringLiteral("Серёжа"));
    EXPECT_EQ(entries[2].number, QStringLiteral("+7 495 000-11-22"));
}

TEST(CardDavBook, ATokenAnswerAndWhatIsNoMultiStatus)
{
    const QByteArray token = R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/dav/</D:href>
        <D:propstat><D:prop><D:sync-token>t-42</D:sync-token></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
        </D:response></D:multistatus>)";
    const std::optional<CardDavBook::Answer> answer = CardDavBook::parse(token);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->cards.empty());
    EXPECT_EQ(answer->syncToken, std::optional<QString>(QStringLiteral("t-42")));
    EXPECT_FALSE(CardDavBook::parse("<html><body>Login</body></html>"));
    EXPECT_FALSE(CardDavBook::parse("<D:multistatus xmlns:D=\"DAV:\"><D:response>"));
    EXPECT_FALSE(CardDavBook::parse(QByteArray()));
}
