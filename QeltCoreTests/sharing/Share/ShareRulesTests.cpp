/*
 * Checks the rules that turn shared files and texts into messages, names and wording, by comparing
 * whole results as strings. The layout test builds its input with f and photos, passes it through
 * SharePlan::layout and flattens the answer with shape, so one string shows grouping, order and
 * where the caption went. The other tests call the text, name, kind, size and ranking helpers
 * directly. No test here needs a server or a file on disk; the one piece of process state touched
 * is the numeric locale, which its test puts back.
 */
#include "ChatSearch/ShareRanking.h"
#include "Share/ShareRules.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace qelt;

namespace {

// Sets just the staged name and the kind and leaves the other fields at their defaults, so the
// layout cases depend on nothing else.
ShareJob::File f(ShareKind kind, const QString& name)
{
    ShareJob::File file;
    file.file = name;
    file.kind = kind;
    return file;
}

// A layout written as "i,i|v|f" (files of each message) plus each message's text.
QString shape(const std::vector<ShareJob::Message>& messages)
{
    // A message without files starts with "=", and one without text ends in "-", which keeps an
    // absent text apart from an empty one. Files i and j with text c would read "i,j=c". No
    // messages at all gives an empty string.
    QStringList out;
    for (const ShareJob::Message& m : messages) {
        QStringList files;
        for (const ShareJob::File& file : m.files)
            files << file.file;
        out << files.join(u',') + u'=' + m.text.value_or(QStringLiteral("-"));
    }
    return out.join(u'|');
}

// Names run from p0 to p(n-1), so an expected string also proves that the order was kept.
std::vector<ShareJob::File> photos(int n)
{
    std::vector<ShareJob::File> out;
    for (int i = 0; i < n; ++i)
        out.push_back(f(ShareKind::image, QStringLiteral("p%1").arg(i)));
    return out;
}

} // namespace

// A caption goes to the first photo or video message, as "pdf=-|i=c" shows, and becomes a text
// message at the end when there are only several documents. Photos share a message up to ten; a
// video or a document stands alone. Caption and shared text are parted by a blank line without
// files, but by a single line break when they sit under a photo.
TEST(SharePlan, LaysFilesCaptionAndSharedTextOutAsMessages)
{
    const auto pdf = f(ShareKind::file, QStringLiteral("pdf"));
    const auto pdf2 = f(ShareKind::file, QStringLiteral("pdf2"));
    const auto vid = f(ShareKind::video, QStringLiteral("v"));
    const auto img = f(ShareKind::image, QStringLiteral("i"));
    const auto img2 = f(ShareKind::image, QStringLiteral("j"));
    struct Case {
        const char* what;
        std::vector<ShareJob::File> files;
        std::optional<QString> caption;
        std::optional<QString> shared;
        QString expected;
    } cases[] = {
        {"nothing but blank text", {}, std::nullopt, QStringLiteral(" \n "), QString()},
        {"caption and shared text", {}, QStringLiteral(" Привет "), QStringLiteral("ссылка"), QStringLiteral("=Привет\n\nссылка")},
        {"ten photos one album", photos(10), QStringLiteral("c"), std::nullopt, QStringLiteral("p0,p1,p2,p3,p4,p5,p6,p7,p8,p9=c")},
        {"eleven photos two albums", photos(11), QStringLiteral("c"), std::nullopt,
         QStringLiteral("p0,p1,p2,p3,p4,p5,p6,p7,p8,p9=c|p10=-")},
        {"photo video photo", {img, vid, img2}, QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("i=c\ns|v=-|j=-")},
        {"video then photo", {vid, img}, QStringLiteral("c"), std::nullopt, QStringLiteral("v=c|i=-")},
        {"pdf then photo", {pdf, img}, QStringLiteral("c"), std::nullopt, QStringLiteral("pdf=-|i=c")},
        {"two pdfs and a caption", {pdf, pdf2}, QStringLiteral("c"), std::nullopt, QStringLiteral("pdf=-|pdf2=-|=c")},
        {"a lone pdf without text", {pdf}, QStringLiteral("  "), std::nullopt, QStringLiteral("pdf=-")},
        // White space and line breaks go; a byte order mark is text.
        {"a caption of a byte order mark", {}, QStringLiteral(" \uFEFF\n"), std::nullopt, QStringLiteral("=\uFEFF")},
    };
    // EXPECT_EQ does not leave the loop, so one bad row does not hide the others, and c.what names
    // it in the output.
    for (const Case& c : cases)
        EXPECT_EQ(shape(SharePlan::layout(c.files, c.caption, c.shared)), c.expected) << c.what;
}

TEST(ShareText, MergesAndCombinesSharedTexts)
{
    // Entries are trimmed before they are compared, so " a " and "a" count as one, and the empty
    // entry adds no blank line.
    EXPECT_EQ(ShareText::merge({QStringLiteral(" a "), QStringLiteral("a"), QString(), QStringLiteral("b")}),
              QStringLiteral("a\nb"));
    // Nothing to merge is nullopt, not an empty string, so callers can test for presence.
    EXPECT_EQ(ShareText::merge({}), std::nullopt);
    EXPECT_EQ(ShareText::merge({QStringLiteral("\uFEFF "), QStringLiteral(" \n")}), QStringLiteral("\uFEFF"));
    // The subject is dropped when either string contains the other: "котов" lies inside "Статья
    // про котов", so the text alone remains. Unrelated strings are joined by a line break. A
    // subject without a text counts only when textOnly is true.
    struct Case {
        std::optional<QString> subject;
        std::optional<QString> text;
        bool textOnly;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("Статья"), QStringLiteral("Статья: ссылка"), true, QStringLiteral("Статья: ссылка")},
        {QStringLiteral("Статья про котов"), QStringLiteral("котов"), true, QStringLiteral("котов")},
        {QStringLiteral("Тема"), QStringLiteral("https://x.ru"), true, QStringLiteral("Тема\nhttps://x.ru")},
        {QStringLiteral("Тема"), std::nullopt, false, std::nullopt},
        {QStringLiteral("Тема"), std::nullopt, true, QStringLiteral("Тема")},
        {std::nullopt, QStringLiteral(" t "), true, QStringLiteral("t")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareText::combine(c.subject, c.text, c.textOnly), c.expected) << c.subject.value_or("none").toStdString();
}

TEST(ShareNames, NamesStagedFiles)
{
    // With the flag true, both the given name and its "mov" extension give way to a fixed mp4
    // name.
    EXPECT_EQ(ShareNames::video(QStringLiteral("clip.mov"), true, QStringLiteral("mov"), 1), QStringLiteral("video.mp4"));
    EXPECT_EQ(ShareNames::video(QStringLiteral("clip"), false, std::nullopt, 1), QStringLiteral("clip.mp4"));
    // A blank name falls back to the number, while the known extension is kept.
    EXPECT_EQ(ShareNames::video(QStringLiteral("  "), false, QStringLiteral("webm"), 3), QStringLiteral("video_3.webm"));
    EXPECT_EQ(ShareNames::file(QStringLiteral("   "), std::nullopt, 7), QStringLiteral("file_7"));
    // The extension is added only to a name that has none: "report" gains ".pdf", but "a.txt"
    // stays as it is.
    EXPECT_EQ(ShareNames::file(QStringLiteral("report"), QStringLiteral("pdf"), 7), QStringLiteral("report.pdf"));
    EXPECT_EQ(ShareNames::file(QStringLiteral("a.txt"), QStringLiteral("pdf"), 7), QStringLiteral("a.txt"));
    // For a photo the old extension is replaced instead, and 42 is used only when there is no
    // name.
    EXPECT_EQ(ShareNames::photo(QStringLiteral("IMG_1.HEIC"), 42, QStringLiteral("jpg")), QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(ShareNames::photo(std::nullopt, 42, QStringLiteral("jpg")), QStringLiteral("photo_42.jpg"));
    // Only white space is trimmed from a name: a line break, a vertical tab or a next-line
    // control at its ends stays part of it.
    EXPECT_EQ(ShareNames::file(u"\u00A0\tnotes\n"_qs, std::nullopt, 7), u"notes\n"_qs);
    // QString::trimmed() would strip both of these characters, so it cannot stand in for the
    // trimming expected here.
    EXPECT_EQ(ShareNames::file(u"\u000Bnotes\u0085"_qs, std::nullopt, 7), u"\u000Bnotes\u0085"_qs);
    // A form feed does not count as blank, so the name is kept and the number 3 goes unused.
    EXPECT_EQ(ShareNames::video(u"\u000C"_qs, false, std::nullopt, 3), u"\u000C.mp4"_qs);
}

TEST(ShareKind, FollowsTheMimeTypeAndRawValues)
{
    EXPECT_EQ(shareKindOf(QStringLiteral("IMAGE/HEIC")), ShareKind::image);
    EXPECT_EQ(shareKindOf(QStringLiteral("video/mp4")), ShareKind::video);
    EXPECT_EQ(shareKindOf(QStringLiteral("application/pdf")), ShareKind::file);
    EXPECT_EQ(shareKindOf(std::nullopt), ShareKind::file);
    // An unknown raw value yields nullopt, unlike an absent MIME type, which falls back to file.
    EXPECT_EQ(shareKindFromRawValue(u"audio"), std::nullopt);
    for (ShareKind k : {ShareKind::image, ShareKind::video, ShareKind::file})
        EXPECT_EQ(shareKindFromRawValue(rawValue(k)), k);
}

TEST(ShareTexts, WordsSizesWithACommaWhateverTheLocale)
{
    // A locale whose decimal mark is a comma already must not change the figure.
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string saved = was ? was : "C";
    // If this locale is not installed, the call returns null and changes nothing, so the two
    // checks below then run under the current locale.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    // 24,117,248 is 23 × 1,048,576 and 1,572,864 is 1.5 × 1,048,576, so neither figure depends on
    // rounding.
    EXPECT_EQ(ShareTexts::mb(24'117'248), QStringLiteral("23,0"));
    EXPECT_EQ(ShareTexts::mb(1'572'864), QStringLiteral("1,5"));
    // The locale belongs to the whole process, so it is restored before the remaining checks and
    // for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(ShareTexts::mb(0), QStringLiteral("0,0"));
    EXPECT_EQ(ShareTexts::tooBig(std::nullopt, 26'214'400),
              QStringLiteral("«Файл» весит 25,0 МБ — можно отправить файл до 23 МБ."));
    // Zero takes the general wording with a number, while one has a sentence of its own.
    EXPECT_EQ(ShareTexts::unreadable(0), QStringLiteral("Не удалось прочитать файлов: 0."));
    EXPECT_EQ(ShareTexts::unreadable(1), QStringLiteral("Один файл прочитать не удалось."));
    EXPECT_EQ(ShareTexts::preparingOf(2, 3), QStringLiteral("Готовим 2 из 3…"));
    EXPECT_EQ(ShareTexts::photoFailed(std::nullopt), QStringLiteral("Фото «без имени» не удалось подготовить."));
    EXPECT_EQ(ShareTexts::videoTooBig(31'457'280),
              QStringLiteral("Видео слишком большое: даже после сжатия около 30,0 МБ, а можно до 23 МБ."));
}

TEST(ShareRanking, SuggestionsAreTheFirstOfTheUnfilteredSections)
{
    // Times fall from 1000 to 997 microseconds, so by recency alone the order would be 0, 1, 2, 3.
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 4; ++i) {
        ChatSummary c;
        c.id = QString::number(i);
        c.title = QStringLiteral("t%1").arg(i);
        c.lastAt = Date::fromMicroseconds(1000 - i);
        chats.push_back(c);
    }
    // Copies the newest chat, time included, so its absence from the results comes from systemKey
    // and not from its age.
    ChatSummary system = chats[0];
    system.id = QStringLiteral("sys");
    system.systemKey = QStringLiteral("news");
    chats.push_back(system);
    // Activity on chat 2 alone lifts it over two newer chats.
    QHash<QString, MyChatActivity> activity{{QStringLiteral("2"), MyChatActivity{QStringLiteral("2"), 3, std::nullopt}}};
    auto ids = [](const std::vector<ChatSummary>& list) {
        QStringList out;
        for (const ChatSummary& c : list)
            out << c.id;
        return out.join(u',');
    };
    EXPECT_EQ(ids(ShareRanking::suggestionTargets(chats, activity, 0)), QString());
    EXPECT_EQ(ids(ShareRanking::suggestionTargets(chats, activity, 2)), QStringLiteral("2,0"));
    // A limit beyond the list returns what there is: chat 2 is not repeated among the recent ones,
    // and "sys" is left out.
    EXPECT_EQ(ids(ShareRanking::suggestionTargets(chats, activity, 99)), QStringLiteral("2,0,1,3"));
}
