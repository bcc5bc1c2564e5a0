/*
 * Checks the numbers behind the look of a chat: wallpaper colours, the smoothing and gating of
 * tilt motion, avatar colours, and the parallax transform of a wallpaper layer. Colours start from
 * a palette or a user id and pass through a chain of fallbacks, so the tests change one input at a
 * time to see which source wins. The motion tests feed in non-finite and out-of-range values too,
 * since the results must stay finite and bounded.
 */
#include "Appearance/ChatAccents.h"
#include "Appearance/ChatWallpapers.h"
#include "Appearance/UserAvatarColor121.h"
#include "Appearance/WallpaperParallax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {
// Stands for an unusable reading or size. NaN compares unequal even to itself, so the tests expect
// a finite result wherever it goes in.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(ChatWallpapers, FamilyRowsElseColoursMixedFromThePalette)
{
    ASSERT_EQ(ChatWallpapers::families().size(), 9);
    const ChatWallpaperStyle light = ChatWallpapers::style(Palette::lightDefault());
    EXPECT_EQ(light.top.hexString(), QStringLiteral("#F3F8EF"));
    EXPECT_EQ(light.bottom.hexString(), QStringLiteral("#E1EDDF"));
    EXPECT_EQ(light.ink.hexString(), QStringLiteral("#719479"));
    const ChatWallpaperStyle dark = ChatWallpapers::style(Palette::darkDefault());
    EXPECT_EQ(dark.top.hexString(), QStringLiteral("#102A24"));
    EXPECT_EQ(dark.ink.hexString(), QStringLiteral("#85B29C"));

    // None of these families has a row of its own: the name must match exactly, so a capital
    // letter or a leading space is enough to miss it. The style is then made from the palette,
    // with its background on top, its secondary text as ink and a mixed colour at the bottom.
    const struct {
        const Palette& base;
        std::optional<QString> family;
        const char* bottom;
    } fallbacks[] = {
        {Palette::lightDefault(), QStringLiteral("Emerald"), "#EFF9F4"},
        {Palette::lightDefault(), std::nullopt, "#EFF9F4"},
        {Palette::darkDefault(), QStringLiteral(" emerald"), "#0A1B1F"},
        {Palette::darkDefault(), std::nullopt, "#0A1B1F"},
    };
    for (const auto& c : fallbacks) {
        Palette palette = c.base;
        palette.family = c.family;
        const ChatWallpaperStyle style = ChatWallpapers::style(palette);
        EXPECT_EQ(style.top, palette.background);
        EXPECT_EQ(style.bottom.hexString(), QString::fromLatin1(c.bottom));
        EXPECT_EQ(style.ink, palette.textSecondary);
    }
    // Changing the family alone is enough to pick another row; the other colours of the dark
    // palette stay as they were.
    Palette sunset = Palette::darkDefault();
    sunset.family = QStringLiteral("sunset");
    EXPECT_EQ(ChatWallpapers::style(sunset).bottom.hexString(), QStringLiteral("#422B39"));
}

TEST(ChatWallpapers, TiltSmoothingAndWhenMotionMayRun)
{
    // The target is first limited to -1...1, then the value moves 12% of the way: from 0 toward 1
    // gives 0.12, and from 1 toward -1 gives 1 - 0.12 * 2 = 0.76.
    EXPECT_DOUBLE_EQ(ChatWallpapers::smoothTilt(0, 8), 0.12);
    EXPECT_DOUBLE_EQ(ChatWallpapers::smoothTilt(1, -8), 0.76);
    // A non-finite value on either side resets the tilt to 0; otherwise it would be carried into
    // each later smoothing step.
    EXPECT_EQ(ChatWallpapers::smoothTilt(notANumber, 1), 0);
    EXPECT_EQ(ChatWallpapers::smoothTilt(0.5, std::numeric_limits<double>::infinity()), 0);
    // Runs through all 128 combinations of the seven flags. Motion is allowed in exactly one,
    // flags == 91: the third and sixth arguments must be false and the other five true.
    for (int flags = 0; flags < 128; ++flags) {
        const auto bit = [&](int i) { return bool(flags & (1 << i)); };
        const bool expected = bit(0) && bit(1) && !bit(2) && bit(3) && bit(4) && !bit(5) && bit(6);
        EXPECT_EQ(ChatWallpapers::motionAllowed(bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6)), expected)
            << flags;
    }
}

TEST(UserAvatarColor121, HashedColoursAndLetters)
{
    const auto abc = UserAvatarColor121::colors(QStringLiteral("abc"));
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->background.hexString(), QStringLiteral("#B48B4D"));
    EXPECT_EQ(abc->foreground, RGBAColor::black());
    // An absent, empty or blank id has nothing to hash, and one particular id is excluded by name;
    // the caller has to supply a colour for these.
    for (const std::optional<QString>& none :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral(" \n\t ")),
          std::optional<QString>(QStringLiteral("vamo-system"))})
        EXPECT_EQ(UserAvatarColor121::colors(none), std::nullopt);
    // Blanks around an id do not make it blank. The check asks for some colour, not for the same
    // one as "abc".
    EXPECT_TRUE(UserAvatarColor121::colors(QStringLiteral(" abc")));
    // A byte order mark is no white space or line break: an id of it alone is hashed.
    EXPECT_TRUE(UserAvatarColor121::colors(QString(QChar(0xFEFF))));

    const auto grey = [](double c) { return RGBAColor::make(c, c, c); };
    // The text colour is black or white. Mid grey takes black, because its luminance is only about
    // 0.21: black contrasts about 5.3 with it, white about 4.
    EXPECT_EQ(UserAvatarColor121::foreground(grey(0.5)), RGBAColor::black());
    EXPECT_EQ(UserAvatarColor121::foreground(grey(64 / 255.0)), RGBAColor::white());
    EXPECT_EQ(UserAvatarColor121::foreground(grey(223 / 255.0)), RGBAColor::black());
    EXPECT_EQ(UserAvatarColor121::foreground(grey(0.5).withAlpha(0)), RGBAColor::black());

    // Every hashed channel lies in 64...223.
    for (int i = 0; i < 500; ++i) {
        const RGBAColor c = UserAvatarColor121::colors(QString::number(i))->background;
        for (double channel : {c.r, c.g, c.b}) {
            // Channels are stored as fractions of 255, so they are scaled and rounded back to a
            // byte before the range is tested.
            ASSERT_GE(std::lround(channel * 255), 64);
            ASSERT_LE(std::lround(channel * 255), 223);
        }
    }
}

TEST(UserAvatarColor121, ResolveTakesExplicitThenPaletteThenHashedColours)
{
    const Palette& palette = Palette::lightDefault();
    const ChatAccents accents = ChatAccents::of(palette);
    const auto abc = *UserAvatarColor121::colors(QStringLiteral("abc"));
    EXPECT_EQ(UserAvatarColor121::resolve(QStringLiteral("abc"), palette, false, std::nullopt, std::nullopt), abc);
    // With the third argument true the palette's accent is used, although this id does have a
    // hashed colour.
    EXPECT_EQ(UserAvatarColor121::resolve(QStringLiteral("abc"), palette, true, std::nullopt, std::nullopt).background,
              accents.avatar);
    // The flag is false here, but this id has no hashed colour, so the palette's accent steps in.
    EXPECT_EQ(UserAvatarColor121::resolve(QStringLiteral("vamo-system"), palette, false, std::nullopt, std::nullopt)
                  .background,
              accents.avatar);

    // A given background beats the hash and loses its transparency. With no foreground given, the
    // palette's avatar text colour is toned until it reaches 4.5 against the opaque background,
    // not the half-transparent one.
    const RGBAColor explicitBackground = RGBAColor::make(0.2, 0.3, 0.9, 0.5);
    const auto given = UserAvatarColor121::resolve(QStringLiteral("abc"), palette, false, explicitBackground, std::nullopt);
    EXPECT_EQ(given.background, explicitBackground.withAlpha(1));
    EXPECT_EQ(given.foreground, toneForContrast(accents.onAvatar, explicitBackground.withAlpha(1), 4.5));

    Palette themed = palette;
    // Avatar colours set on the palette come before the hash even with the flag false. The two
    // near-black colours cannot be told apart, so the foreground has to be moved to reach 4.5.
    themed.avatarBackground = RGBAColor::fromBytes(10, 10, 10);
    themed.avatarForeground = RGBAColor::fromBytes(20, 20, 20);
    const auto own = UserAvatarColor121::resolve(QStringLiteral("abc"), themed, false, std::nullopt, std::nullopt);
    EXPECT_EQ(own.background, ChatAccents::of(themed).avatar);
    EXPECT_GE(own.foreground.contrastRatio(own.background), 4.5);
    // The cached accents follow the palette asked with.
    EXPECT_EQ(UserAvatarColor121::resolve(std::nullopt, palette, false, std::nullopt, std::nullopt).background,
              accents.avatar);
}

TEST(WallpaperParallax, ScaleAndShiftOfALayer)
{
    using T = WallpaperParallax::Transform;
    const auto near = [](const T& a, const T& b) {
        return std::abs(a.scale - b.scale) < 1e-9 && std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
    };
    // A shift is tilt * strength / 100 * travel: tilt -1 at strength 60 and travel 24 gives -14.4.
    // The scale must hide the edges that the shift would bare, so it is 1 + 2 * (largest shift +
    // 2) / shorter side, but at least 1.06. For 200x150 at full strength that is 1 + 52 / 150; for
    // 800x600 at 60 it would be about 1.055, so 1.06 holds.
    const struct {
        double w, h;
        // Kept within 0...100 before use: -20 acts as 0 and gives no shift.
        int strength;
        // Tilts are limited to -1...1, so 2 and -3 shift by the full travel of 24. A NaN tilt
        // counts as 0 on its own axis and leaves the other working, and a negative travel counts
        // as 0.
        double tx, ty, travel;
        T expected;
    } cases[] = {
        {800, 600, 60, 0.5, -1, WallpaperParallax::backgroundTravel, {1.06, 3.24, -6.48}},
        {800, 600, 60, 0.5, -1, WallpaperParallax::foregroundTravel, {1.06, 7.2, -14.4}},
        {200, 150, 100, 2, -3, 24, {1 + 52.0 / 150, 24, -24}},
        {0, 600, 60, 1, 1, 24, {1, 0, 0}},
        {800, notANumber, 60, 1, 1, 24, {1, 0, 0}},
        {800, 600, 150, 1, 1, -5, {1.06, 0, 0}},
        {800, 600, -20, 1, 1, 24, {1.06, 0, 0}},
        {50, 50, 0, 1, 1, 24, {1 + 4.0 / 50, 0, 0}},
        {800, 600, 60, notANumber, 1, 10, {1.06, 0, 6}},
    };
    // A zero or NaN size gives the identity transform, as the scale divides by the shorter side.
    for (const auto& c : cases) {
        const T got = WallpaperParallax::transform(c.w, c.h, c.strength, c.tx, c.ty, c.travel);
        EXPECT_TRUE(near(got, c.expected)) << c.w << "x" << c.h << " " << got.scale << " " << got.x << " " << got.y;
    }
    EXPECT_EQ(WallpaperParallax::clamp(150), 100);
    EXPECT_EQ(WallpaperParallax::clamp(-1), 0);
}
