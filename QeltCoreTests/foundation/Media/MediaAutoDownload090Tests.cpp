/*
 * Checks the rules that decide whether a received file may be fetched without asking, and up to
 * what size. A policy holds one rule per profile; a network context picks the profile, and that
 * profile's rule then gives a byte limit or none. The policy is also written to and read from
 * JSON, where a fault gives the default policy back. The address checks are separate and use no
 * policy: they compare a URL with the chat's origin.
 */
#include "Media/MediaAutoDownload090.h"

#include <gtest/gtest.h>

namespace qelt {

using Kind = MediaAutoDownloadKind090;
using Profile = MediaAutoDownloadProfile090;
using Physical = MediaAutoDownloadPhysical090;
using Roaming = MediaAutoDownloadRoaming090;
using Rule = MediaAutoDownloadRule090;
using Policy = MediaAutoDownloadPolicy090;
using Context = MediaAutoDownloadContext090;

TEST(MediaAutoDownloadRule090, LimitsAreNormalisedAndCapped)
{
    // make replaces a limit it does not offer with 5, so 0 and 7 both become 5 while 25 stays.
    EXPECT_EQ(Rule::make(true, {}, 0).limitMiB, 5);
    EXPECT_EQ(Rule::make(true, {}, 7).limitMiB, 5);
    EXPECT_EQ(Rule::make(true, {}, 25).limitMiB, 25);
    // Limits that reach the rule by another path are still clamped.
    EXPECT_EQ((Rule{true, {}, 100}.maxBytes()), 26'214'400);
    // maxBytes clamps to 1 through 25 MiB on its own, because a Rule built directly skips make:
    // 100 gives 25 x 1'048'576 = 26'214'400, and -3 gives 1 MiB.
    EXPECT_EQ((Rule{true, {}, -3}.maxBytes()), 1'048'576);
    // The stored word for Kind::voice is "audio", so the enumerator's name must not be used for
    // the JSON. An unknown word gives no kind.
    EXPECT_EQ(fromRawValue<Kind>(u"audio"), Kind::voice);
    EXPECT_EQ(fromRawValue<Kind>(u"sticker"), std::nullopt);
}

TEST(MediaAutoDownloadPolicy090, StoredFormRoundTripsAndFaultsGiveTheDefault)
{
    Policy policy;
    policy.mobile = Rule::make(false, {Kind::video, Kind::file}, 25);
    EXPECT_EQ(Policy::fromStored(policy.stored()), policy);
    // The text is compared exactly, so the order of the keys and of the kinds is part of the
    // stored form, along with the default values.
    EXPECT_EQ(Policy().stored(),
              R"({"wifi":{"isEnabled":true,"kinds":["image","audio"],"limitMiB":10},)"
              R"("mobile":{"isEnabled":true,"kinds":["image","audio"],"limitMiB":5},)"
              R"("roaming":{"isEnabled":false,"kinds":["image","audio"],"limitMiB":5}})");

    // Small deviations are tolerated: the limit 3 is normalised to 5 and the unknown key "extra"
    // is ignored, with the rest of the policy kept.
    const QByteArray good = R"({"wifi":{"isEnabled":false,"kinds":[],"limitMiB":3},)"
                            R"("mobile":{"isEnabled":true,"kinds":["video"],"limitMiB":25,"extra":1},)"
                            R"("roaming":{"isEnabled":true,"kinds":["file"],"limitMiB":1}})";
    const Policy loaded = Policy::fromStored(good);
    EXPECT_EQ(loaded.wifi, (Rule{false, {}, 5}));
    EXPECT_EQ(loaded.mobile, (Rule{true, {Kind::video}, 25}));
    EXPECT_EQ(loaded.roaming, (Rule{true, {Kind::file}, 1}));

    // One fault anywhere discards the whole policy, even when the other profiles are well formed.
    // The JSON objects here show an unknown kind, a string for a boolean, a fractional limit and a
    // missing profile.
    const QByteArray faults[] = {
        "", "not json", "[]",
        R"({"wifi":{"isEnabled":true,"kinds":["sticker"],"limitMiB":5},"mobile":{"isEnabled":true,"kinds":[],"limitMiB":5},"roaming":{"isEnabled":true,"kinds":[],"limitMiB":5}})",
        R"({"wifi":{"isEnabled":"yes","kinds":[],"limitMiB":5},"mobile":{"isEnabled":true,"kinds":[],"limitMiB":5},"roaming":{"isEnabled":true,"kinds":[],"limitMiB":5}})",
        R"({"wifi":{"isEnabled":true,"kinds":[],"limitMiB":5.5},"mobile":{"isEnabled":true,"kinds":[],"limitMiB":5},"roaming":{"isEnabled":true,"kinds":[],"limitMiB":5}})",
        R"({"wifi":{"isEnabled":true,"kinds":[],"limitMiB":5},"mobile":{"isEnabled":true,"kinds":[],"limitMiB":5}})",
    };
    for (const QByteArray& data : faults)
        EXPECT_EQ(Policy::fromStored(data), Policy()) << data.constData();
}

TEST(MediaAutoDownloadContext090, ProfileAndByteLimit)
{
    const Policy standard;
    // Mobile and roaming get different limits, 10 and 5 MiB, so the resulting number tells which
    // of the two rules was applied.
    Policy split;
    split.mobile = Rule::make(true, {Kind::photo}, 10);
    split.roaming = Rule::make(true, {Kind::photo}, 5);
    Policy mobileOff = split;
    mobileOff.mobile.isEnabled = false;

    // Context takes constrained before roaming, the reverse of this helper, which puts it last so
    // that it can default to false.
    const auto net = [](Physical physical, bool metered, Roaming roaming, bool constrained = false) {
        return Context{true, physical, metered, constrained, roaming, false};
    };
    struct Row {
        const char* name;
        Context context;
        const Policy* policy;
        Kind kind;
        std::optional<qint64> declared;
        std::optional<Profile> profile;
        std::optional<qint64> limit;
    };
    // A profile can be found and still give no limit, when its rule is off, the kind is not listed
    // or the declared size does not fit. Without a profile there is never a limit. A declared size
    // may equal the cap: 10'485'760 passes, one byte more is refused, and so is -1.
    const Row rows[] = {
        {"unavailable", Context::unavailable, &standard, Kind::photo, std::nullopt, std::nullopt, std::nullopt},
        {"wifi while roaming", net(Physical::wifi, false, Roaming::yes), &standard, Kind::photo, std::nullopt, Profile::wifi, 10'485'760},
        {"wifi, video not listed", net(Physical::wifi, false, Roaming::no), &standard, Kind::video, std::nullopt, Profile::wifi, std::nullopt},
        {"constrained wifi", net(Physical::wifi, false, Roaming::no, true), &standard, Kind::photo, std::nullopt, std::nullopt, std::nullopt},
        {"other link", net(Physical::other, false, Roaming::no), &standard, Kind::photo, std::nullopt, std::nullopt, std::nullopt},
        // Roaming is never known on a desktop: not known counts as at home.
        {"metered wifi, roaming unknown", net(Physical::wifi, true, Roaming::unknown), &standard, Kind::photo, std::nullopt, Profile::mobile, 5'242'880},
        {"cellular at home", net(Physical::cellular, false, Roaming::no), &standard, Kind::voice, std::nullopt, Profile::mobile, 5'242'880},
        {"cellular roaming, rule off", net(Physical::cellular, false, Roaming::yes), &standard, Kind::photo, std::nullopt, Profile::roaming, std::nullopt},
        {"roaming unknown: the mobile rule", net(Physical::cellular, false, Roaming::unknown), &split, Kind::photo, std::nullopt, Profile::mobile, 10'485'760},
        {"roaming unknown, mobile off", net(Physical::cellular, false, Roaming::unknown), &mobileOff, Kind::photo, std::nullopt, Profile::mobile, std::nullopt},
        {"declared at the cap", net(Physical::wifi, false, Roaming::no), &standard, Kind::photo, 10'485'760, Profile::wifi, 10'485'760},
        {"declared above the cap", net(Physical::wifi, false, Roaming::no), &standard, Kind::photo, 10'485'761, Profile::wifi, std::nullopt},
        {"declared negative", net(Physical::wifi, false, Roaming::no), &standard, Kind::photo, -1, Profile::wifi, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.context.profile(), r.profile) << r.name;
        EXPECT_EQ(r.context.byteLimit(r.kind, r.declared, *r.policy), r.limit) << r.name;
    }
}

TEST(MediaAutoDownloadURL090, OnlyTheOriginsUploadsAreTrusted)
{
    const QUrl origin(QStringLiteral("https://chat.example.ru"));
    struct Row { const char* url; bool want; };
    // Host case, an explicit 443 and a query make no difference. Scheme, host and port must match,
    // and the path must start with "/uploads/" including the last slash, which rules out
    // "/uploadsx". Among the escapes, %5C stands for a backslash, %2525 still holds an escape once
    // decoded, and %FF is not valid UTF-8.
    const Row rows[] = {
        {"https://CHAT.example.ru/uploads/a/b.jpg", true},
        {"https://chat.example.ru:443/uploads/a.jpg?x=1", true},
        {"http://chat.example.ru/uploads/a/b.jpg", false},
        {"https://chat.example.ru/uploads/a/b.jpg#top", false},
        {"https://eve@chat.example.ru/uploads/a/b.jpg", false},
        {"https://chat.example.ru:8443/uploads/a.jpg", false},
        {"https://other.example.ru/uploads/a.jpg", false},
        {"https://chat.example.ru/uploads/x/../y", false},
        {"https://chat.example.ru/uploads/./y", false},
        {"https://chat.example.ru/uploads/a%5Cb", false},
        {"https://chat.example.ru/uploads/a%2525b", false},
        {"https://chat.example.ru/uploads/a%FFb", false},
        {"https://chat.example.ru/upload/x", false},
        {"https://chat.example.ru/uploadsx", false},
        {"/uploads/a.jpg", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MediaAutoDownloadURL090::trusted(QUrl(QString::fromLatin1(r.url)), origin), r.want) << r.url;
    EXPECT_TRUE(MediaAutoDownloadURL090::trusted(QUrl(QStringLiteral("https://h:8443/uploads/a")),
                                                 QUrl(QStringLiteral("https://h:8443/"))));
    // The origin itself has to be https; an https file does not make up for an http origin.
    EXPECT_FALSE(MediaAutoDownloadURL090::trusted(QUrl(QStringLiteral("https://h/uploads/a")),
                                                  QUrl(QStringLiteral("http://h"))));

    const QUrl port(QStringLiteral("https://chat.example.ru:8443"));
    // A path with a leading slash is joined to the origin and keeps its port. A path without that
    // slash, or a full address on another host, gives nothing.
    EXPECT_EQ(MediaAutoDownloadURL090::resolve(QStringLiteral("/uploads/p.jpg"), port),
              QUrl(QStringLiteral("https://chat.example.ru:8443/uploads/p.jpg")));
    EXPECT_EQ(MediaAutoDownloadURL090::resolve(QStringLiteral("uploads/p.jpg"), port), std::nullopt);
    EXPECT_EQ(MediaAutoDownloadURL090::resolve(QStringLiteral("https://other.ru/uploads/p.jpg"), port), std::nullopt);
}

} // namespace qelt
