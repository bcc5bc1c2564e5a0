/*
 * Checks the rules and Russian texts for statuses as plain functions, with fixed times and no
 * network or timers. The limits are tested on both sides of their edges: photo and video length,
 * file size, remaining life, and the point where more items are loaded. Other tests cover who may
 * delete, what is shared to a chat and how a server error is worded. Several texts are built from
 * the result of a rule, so a changed limit shows up in both places.
 */
#include "Api/APIError.h"
#include "Dates/HumanDate.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

namespace {

const QTimeZone utc = QTimeZone::utc();
// Dates here count microseconds, so these units can be added straight to a timestamp.
constexpr qint64 second = 1000000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;

// The hint names the time really used and not the raw setting: 0 gives 5 seconds and 1 gives 2.
// The noun follows the Russian number forms, so 21 takes the singular ending, 2 the one for few
// and 5 the one for many.
TEST(StatusRules, PhotoTimesAndTheirHints)
{
    const std::vector<std::pair<qint64, int>> seconds = {{-3, 5}, {0, 5}, {1, 2}, {2, 2}, {3, 3}, {30, 30}, {45, 30}};
    for (const auto& [setting, expected] : seconds)
        EXPECT_EQ(StatusRules::photoSeconds(setting), expected) << setting;
    EXPECT_EQ(StatusTexts::photoHint(0), "Покажется 5 секунд");
    EXPECT_EQ(StatusTexts::photoHint(1), "Покажется 2 секунды");
    EXPECT_EQ(StatusTexts::photoHint(21), "Покажется 21 секунду");
}

// Both limits are inclusive: 32000 ms passes and 32001 does not, and 29360128 bytes, which is 28 ×
// 1048576, needs no compression while one byte more does. An unknown length is not treated as too
// long.
TEST(StatusRules, VideoLimitsAndMegabytes)
{
    EXPECT_FALSE(StatusRules::isTooLong(32000));
    EXPECT_TRUE(StatusRules::isTooLong(32001));
    EXPECT_FALSE(StatusRules::isTooLong(std::nullopt));
    EXPECT_FALSE(StatusRules::needsCompression(29360128));
    EXPECT_TRUE(StatusRules::needsCompression(29360129));
    // Bytes are divided by 1048576 and rounded to one decimal. 52428 bytes is just under 0.05 and
    // gives 0.0, 52429 is just over and gives 0.1. A negative size reads as zero.
    const std::vector<std::pair<qint64, const char*>> sizes = {
        {-5, "0.0"},       {0, "0.0"},         {52428, "0.0"},     {52429, "0.1"},
        {1572864, "1.5"},  {10485760, "10.0"}, {29360128, "28.0"},
        {std::numeric_limits<qint64>::max(), "274877906944.0"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(StatusRules::megabytes(bytes), text) << bytes;
    EXPECT_EQ(StatusTexts::videoTooBig(32 * 1048576), "Ролик слишком большой (32.0 МБ из 28 МБ). Снимите покороче.");
    EXPECT_EQ(StatusTexts::photoTooBig(11 * 1048576), "Фото тяжелее 10 МБ (11.0 МБ)");
}

// Whole hours or minutes are rounded down, so 90 minutes reads as 1 hour and 59:59 as 59 minutes.
// Below a minute the text stays at 1 minute, and from zero on it says the status is about to
// vanish.
TEST(StatusRules, LifeLabelsCountWhatIsLeft)
{
    const Date now = Date::fromMicroseconds(1767225600LL * second); // 2026-01-01 00:00 UTC
    // Built with the same stamp function as the label, so the comparisons below do not depend on
    // how a date is written.
    const QString stamp = QStringLiteral("Выложено: ") + HumanDate::chatListStamp(now, now, utc);
    // createdAt = now + left - 24 h, so that `left` remains of a 24-hour life.
    struct Case {
        const char* name;
        qint64 left;
        const char* tail;
    };
    const std::vector<Case> cases = {
        {"90 minutes", 90 * minute, " · исчезнет через 1 час"},
        {"59:59", 59 * minute + 59 * second, " · исчезнет через 59 минут"},
        {"30 seconds", 30 * second, " · исчезнет через 1 минуту"},
        {"2 hours", 2 * hour, " · исчезнет через 2 часа"},
        {"5 hours", 5 * hour, " · исчезнет через 5 часов"},
        {"at the instant", 0, " · вот-вот исчезнет"},
        {"past it", -hour, " · вот-вот исчезнет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 90 minutes left, the creation time is 22.5 hours before now.
        const Date created = Date::fromMicroseconds(now.microsecondsSinceEpoch + c.left - 24 * hour);
        const QString label = *StatusRules::lifeLabel(created, 24, now, utc);
        // Only the two ends are compared, because the date in the middle changes with the creation
        // time.
        EXPECT_TRUE(label.startsWith("Выложено: ")) << label.toStdString();
        EXPECT_TRUE(label.endsWith(QString::fromUtf8(c.tail))) << label.toStdString();
    }
    // Without a creation time there is no label at all. A lifetime of zero or less still gives the
    // stamp, but without the part about vanishing.
    EXPECT_FALSE(StatusRules::lifeLabel(std::nullopt, 24, now, utc));
    EXPECT_EQ(StatusRules::lifeLabel(now, 0, now, utc), stamp);
    EXPECT_EQ(StatusRules::lifeLabel(now, -5, now, utc), stamp);
}

// 2^40 hours is about 4 × 10^21 microseconds, far beyond the 9.2 × 10^18 that 64 bits hold. Such
// an end is reported as absent, and the label then leaves out the time left.
TEST(StatusRules, AHugeServerLifetimeNeverOverflows)
{
    const Date late = Date::fromMicroseconds(std::numeric_limits<qint64>::max() - hour);
    const Date now = Date::fromMicroseconds(0);
    for (const qint64 ttl : {qint64(1) << 40, std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(ttl);
        EXPECT_FALSE(StatusRules::lifetimeEnd(now, ttl));
        const QString label = *StatusRules::lifeLabel(now, ttl, now, utc);
        EXPECT_FALSE(label.contains("исчезнет"));
    }
    // Here the product fits but the sum does not: the start is one hour below the largest value
    // and the lifetime is two hours.
    EXPECT_FALSE(StatusRules::lifetimeEnd(late, 2));
    EXPECT_EQ(StatusRules::lifetimeEnd(now, 2), Date::fromMicroseconds(2 * hour));
}

// Either ground is enough for deleting a status: it is one's own, or the second argument grants
// it. A comment may be deleted by its author or an admin, and by nobody while the current user is
// unknown.
TEST(StatusRules, DeleteRightsShareTargetsAndMessages)
{
    StatusItem mine;
    mine.mine = true;
    EXPECT_TRUE(StatusRules::canDelete(mine, false));
    EXPECT_TRUE(StatusRules::canDelete(StatusItem{}, true));
    EXPECT_FALSE(StatusRules::canDelete(StatusItem{}, false));

    StatusComment comment;
    comment.author.id = "u1";
    User me;
    me.id = "u2";
    EXPECT_FALSE(StatusRules::canDeleteComment(comment, std::nullopt));
    EXPECT_FALSE(StatusRules::canDeleteComment(comment, me));
    me.isAdmin = true;
    EXPECT_TRUE(StatusRules::canDeleteComment(comment, me));
    me.isAdmin = false;
    me.id = "u1";
    EXPECT_TRUE(StatusRules::canDeleteComment(comment, me));

    EXPECT_TRUE(StatusRules::shareTargets(std::nullopt).empty());
    // A chat with a system key is left out of the targets, and the others keep their order.
    ChatSummary a, system, b;
    a.id = "a";
    system.id = "s";
    system.systemKey = "notices";
    b.id = "b";
    const std::vector<ChatSummary> targets = StatusRules::shareTargets(std::vector<ChatSummary>{a, system, b});
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].id, "a");
    EXPECT_EQ(targets[1].id, "b");

    // A caption of blanks counts as none, so the message has no text. The duration is set on
    // purpose: a photo must drop it, while the video copied from it below keeps its 4000 ms.
    StatusItem photo;
    photo.kind = "photo";
    photo.videoUrl = "/uploads/p.jpg";
    photo.caption = "   ";
    photo.durationMs = 4000;
    const auto photoMessage = StatusRules::shareMessage(photo);
    EXPECT_FALSE(photoMessage.text);
    EXPECT_EQ(photoMessage.attachment.kind, "image");
    EXPECT_EQ(photoMessage.attachment.url, "/uploads/p.jpg");
    EXPECT_FALSE(photoMessage.attachment.durationMs);
    StatusItem video = photo;
    video.kind = "video";
    // The spaces around a caption are trimmed before it becomes the message text.
    video.caption = " Дача ";
    const auto videoMessage = StatusRules::shareMessage(video);
    EXPECT_EQ(videoMessage.text, "Дача");
    EXPECT_EQ(videoMessage.attachment.kind, "video");
    EXPECT_EQ(videoMessage.attachment.durationMs, 4000);

    // This chat has no title yet, so a general word stands in for it, capitalized alone and in
    // lower case inside the sentence.
    EXPECT_EQ(StatusTexts::chatTitle(a), "Чат");
    EXPECT_EQ(StatusTexts::shared(a), "Отправлено: чат");
    a.title = "Семья";
    EXPECT_EQ(StatusTexts::shared(a), "Отправлено: Семья");
}

// The arguments are the number of items and the current index. Fewer than two items need no bars,
// and more than 20 share 20 bars: the last item of 40 and of 30 both land on the last bar, 19.
TEST(StatusRules, ProgressSegmentsAndPaging)
{
    using Bars = StatusRules::ProgressBars;
    EXPECT_FALSE(StatusRules::progressBars(0, 0));
    EXPECT_FALSE(StatusRules::progressBars(1, 0));
    EXPECT_EQ(StatusRules::progressBars(20, 7), (Bars{20, 7}));
    EXPECT_EQ(StatusRules::progressBars(2, 1), (Bars{2, 1}));
    EXPECT_EQ(StatusRules::progressBars(40, 39), (Bars{20, 19}));
    EXPECT_EQ(StatusRules::progressBars(30, 29), (Bars{20, 19}));
    // Loading starts at the last but one item, index 8 of 10. An index past the end still asks for
    // more.
    EXPECT_FALSE(StatusRules::shouldLoadMore(7, 10));
    EXPECT_TRUE(StatusRules::shouldLoadMore(8, 10));
    EXPECT_TRUE(StatusRules::shouldLoadMore(12, 10));
}

// 404, 403 and a lost connection have texts of their own. Other errors, a cancelled request among
// them, show the fallback that the caller passed.
TEST(StatusRules, CommentErrorsNameWhatTheServerSaid)
{
    const QString fallback = StatusTexts::commentSendFailed;
    EXPECT_EQ(StatusTexts::commentError(APIError::http(404, JSONValue()), fallback), "Кажется, этого уже нет");
    EXPECT_EQ(StatusTexts::commentError(APIError::http(403, JSONValue()), fallback), "Удалить может только автор комментария");
    EXPECT_EQ(StatusTexts::commentError(APIError::http(500, JSONValue()), fallback), fallback);
    EXPECT_EQ(StatusTexts::commentError(APIError::transport(-1009, "offline"), fallback),
              "Нет интернета. Проверьте связь и попробуйте ещё раз");
    EXPECT_EQ(StatusTexts::commentError(APIError::keychainLocked(), fallback), fallback);
    EXPECT_EQ(StatusTexts::commentError(CancellationError(), fallback), fallback);
}

// Ellipses and dashes are written as escapes, so that a look-alike character in the texts cannot
// go unnoticed.
TEST(StatusTexts, TextsStandAsWritten)
{
    EXPECT_EQ(StatusTexts::compressing, QString::fromUtf8("Сжимаем ролик\u2026"));
    EXPECT_EQ(StatusTexts::videoTooLong, QString::fromUtf8("Ролик длиннее 30 секунд \u2014 обрежьте и попробуйте снова"));
    EXPECT_EQ(StatusTexts::commentHint, QString::fromUtf8("Комментарий\u2026"));
    EXPECT_EQ(StatusTexts::viewToggleTooltip(true), "Лентой");
    EXPECT_EQ(StatusTexts::viewToggleTooltip(false), "Плиткой");
    EXPECT_EQ(StatusTexts::deleteMenuTitle(false), "Удалить чужой статус");
    EXPECT_EQ(StatusTexts::deleteConfirmText(false), "Статус пропадёт у всех родных.");
    EXPECT_EQ(StatusTexts::captionTitle(true), "Подпись к фотографии");
    EXPECT_EQ(StatusTexts::publishFailed("сеть"), "Не удалось выложить: сеть");
}

} // namespace
