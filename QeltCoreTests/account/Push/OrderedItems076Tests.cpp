/*
 * Checks strict readers that either hand back their input or throw a validation error: media
 * addresses limited to upload paths on known hosts, and JSON numbers judged from their text. The
 * tests turn the exception into a false or an empty value so that accepted and refused inputs can
 * share one table. The list of hosts is settled once per process, so the test that reads it from a
 * store runs in a child process.
 */
#include "Push/OrderedItems076.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

const QStringList hosts{QStringLiteral("qelt.soluvan.ru"), QStringLiteral("media.example.org")};

// True only if the address comes back unchanged. The upper-case row with port 443 passes, so
// validation compares hosts without regard to case but does not rewrite the text.
bool accepts(const QString& address)
{
    try {
        return OrderedMediaURI076::validate(address, hosts) == address;
    } catch (const OrderedMediaURI076::ValidationError&) {
        return false;
    }
}

TEST(OrderedMediaURI, OnlyUploadPathsOfTheServiceAreAccepted)
{
    // The one query allowed is a single v with a plain decimal number: 0 is fine, but 012 has a
    // leading zero. Twenty ones are refused even though that number would fit in 64 unsigned bits.
    // "%41" is an ordinary encoded letter, while "%2e%2e" is refused as the dot segment it decodes
    // to.
    const struct {
        QString address;
        bool accepted;
    } cases[] = {
        {"/uploads/ab/c.jpg", true},
        {"/uploads/ab/c.jpg?v=12", true},
        {"/uploads/ab/c.jpg?v=0", true},
        {"/uploads/a%41b", true},
        {"HTTPS://QELT.SOLUVAN.RU:443/uploads/a.png", true},
        {"https://media.example.org/uploads/a.png", true},
        {"/uploads/", false},
        {"/uploads/a/", false},
        {"/uploads//a", false},
        {"/uploads/a b", false},
        {"/uploads/%2e%2e/x", false},
        {"/uploads/./x", false},
        {"/uploads/a%2Fb", false},
        {"/uploads/a%4", false},
        {"/upload/a", false},
        {"/uploads/a?v=012", false},
        {"/uploads/a?v=", false},
        {"/uploads/a?v=12&x=1", false},
        {"/uploads/a?w=1", false},
        {"/uploads/a?v=1?v=2", false},
        {"/uploads/a?v=" + QString(20, u'1'), false},
        {"https://qelt.soluvan.ru:8443/uploads/a.png", false},
        {"https://user@qelt.soluvan.ru/uploads/a.png", false},
        {"https://evil.example/uploads/a.png", false},
        {"http://qelt.soluvan.ru/uploads/a.png", false},
        {"/uploads/" + QString(2040, u'a'), false},
        {"/uploads/ё", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepts(c.address), c.accepted) << c.address.left(80).toStdString();
    // The prefix has 9 bytes, so 9 + 2,039 = 2,048 is the longest address accepted; the table's
    // 2,040 makes 2,049.
    EXPECT_TRUE(accepts("/uploads/" + QString(2039, u'a'))) << "2,048 bytes";
}

TEST(OrderedMediaURI, HostsAreADeploymentSetting)
{
    using U = OrderedMediaURI076;
    // With neither list set, the host of the base address is used, in lower case.
    EXPECT_EQ(U::resolveHosts(std::nullopt, std::nullopt, QStringLiteral("https://Qelt.Soluvan.ru")),
              QStringList{QStringLiteral("qelt.soluvan.ru")});
    // The first list replaces the second instead of being merged with it, and its entries are
    // trimmed and lower-cased.
    EXPECT_EQ(U::resolveHosts(QStringLiteral(" A.example , b.example"), QStringLiteral("c.example"), {}),
              (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
    // A list of nothing but separators counts as not set, so the next source is used.
    EXPECT_EQ(U::resolveHosts(QStringLiteral(" , "), QStringLiteral("c.example"), {}), QStringList{QStringLiteral("c.example")});
}

TEST(OrderedNumericLexeme, SafeIntegersAreReadFromTheLexeme)
{
    using N = OrderedNumericLexeme076;
    // An integer may be written with a fraction or an exponent as long as its value is whole:
    // 4.2e1 is 42, but 42.5 is refused. The largest is 2^53 - 1. The exponent 99999999999 does not
    // fit in 32 bits, so it must be refused without overflowing while it is read.
    const struct {
        QString lexeme;
        std::optional<quint64> value;
    } cases[] = {
        {"42", 42},      {"4.2e1", 42},   {"42.000", 42}, {"0", 0},         {"-0", 0},
        {"0.0e5", 0},    {"9007199254740991", 9007199254740991ULL},         {"9007199254740992", std::nullopt},
        {"1e16", std::nullopt}, {"42.5", std::nullopt}, {"-1", std::nullopt}, {"01", std::nullopt},
        {"1.", std::nullopt},   {".5", std::nullopt},   {"+1", std::nullopt}, {"1e", std::nullopt},
        {"-", std::nullopt},    {"", std::nullopt},     {"1 ", std::nullopt}, {"1e99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        // Stays empty when the reader throws, which is how nullopt in the table stands for a
        // refusal.
        std::optional<quint64> got;
        try {
            got = N::nonnegativeSafeInteger(c.lexeme);
        } catch (const N::ValidationError&) {
        }
        EXPECT_EQ(got, c.value) << c.lexeme.toStdString();
    }
}

TEST(OrderedNumericLexeme, WaveformSamplesLieFromZeroToOne)
{
    using N = OrderedNumericLexeme076;
    // The range is judged by value, not by spelling: 10e-1 and 0.1e1 both equal 1 and pass. 1e400
    // is too large for a double and must still come out as refused.
    const struct {
        QString lexeme;
        bool accepted;
    } cases[] = {
        {"0", true},     {"-0", true},  {"0.5", true},  {"1", true},   {"1.000", true}, {"10e-1", true},
        {"0.1e1", true}, {"1.01", false}, {"2", false}, {"-0.5", false}, {"1e400", false}, {"0.5x", false},
    };
    for (const auto& c : cases) {
        bool accepted = false;
        try {
            accepted = N::waveform(c.lexeme) == c.lexeme;
        } catch (const N::ValidationError&) {
        }
        EXPECT_EQ(accepted, c.accepted) << c.lexeme.toStdString();
    }
}

} // namespace

// The hosts come from the store the first caller hands (the application's own, already
// read) instead of a second store opened for them; in a fresh process, as they are read once.
TEST(OrderedMediaURIDeathTest, TheHostsAreReadFromTheStoreTheFirstCallerHands)
{
    // The threadsafe style starts the test binary afresh for the child. A plain fork would inherit
    // a host list that an earlier test in this process might already have read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is cleared so that the environment cannot decide the hosts instead of the
    // store. The second call passes no store and must return the same list, which shows that the
    // first reading is kept. The result travels as the exit code because expectations inside the
    // child would not reach the parent.
    EXPECT_EXIT(
        {
            qunsetenv(OrderedMediaURI076::hostsEnvironmentVariable.toLatin1().constData());
            UserDefaults defaults(UserDefaults::inMemory);
            defaults.set(OrderedMediaURI076::hostsKey, QStringLiteral("Media.Example"));
            const bool read = OrderedMediaURI076::allowedHosts(&defaults) == QStringList{QStringLiteral("media.example")}
                              && OrderedMediaURI076::allowedHosts() == QStringList{QStringLiteral("media.example")};
            std::exit(read ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
