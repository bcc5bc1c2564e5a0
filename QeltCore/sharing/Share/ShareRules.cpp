/*
 * Holds the rules that shape a share: how files and texts are laid out as messages, how texts are
 * joined, what sent files are called and how refusals are worded for the user. The functions keep
 * no state and touch no files; time stamps for generated names come from the caller. Optional
 * texts are trimmed first, and one with nothing left is treated like an absent one, so later steps
 * need only test for presence.
 */
#include "Share/ShareRules.h"

#include "Chats/ChatRecordText.h"
#include "Values/Trimming.h"

#include <cstdio>

namespace qelt {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString t = trimmedWhiteSpaceAndLineBreaks(*text);
    // Blank text becomes none, so no caller has to handle an empty string as a third case.
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// White space at both ends only: line breaks and other controls stay part of the name.
QString trimmedSpaces(const QString& text)
{
    return ChatRecordText::trimmedWhiteSpace(text);
}

bool hasDot(const QString& name)
{
    return name.contains(u'.');
}

} // namespace

std::vector<ShareJob::Message> SharePlan::layout(const std::vector<ShareJob::File>& files,
                                                 const std::optional<QString>& caption,
                                                 const std::optional<QString>& sharedText)
{
    const std::optional<QString> c = trimmedOrNone(caption);
    const std::optional<QString> s = trimmedOrNone(sharedText);
    std::vector<ShareJob::Message> out;
    // Without files, caption and shared text form a single message with a blank line between them;
    // if both are blank the result is an empty list, meaning there is nothing to send.
    if (files.empty()) {
        QStringList parts;
        if (c)
            parts << *c;
        if (s)
            parts << *s;
        if (!parts.isEmpty())
            out.push_back(ShareJob::Message{{}, parts.join(QStringLiteral("\n\n"))});
        return out;
    }
    // Beside files, a single line break joins the two, with the caption first.
    std::optional<QString> text;
    if (c && s)
        text = *c + u'\n' + *s;
    else if (c)
        text = c;
    else
        text = s;

    // Only neighbouring images share a message, up to albumMax of them; a video or other file
    // stands alone and ends the run. With albumMax at two or more, image, image, video, image
    // gives three groups of 2, 1 and 1, and the order of the files is kept. No group is ever
    // empty, so front() is valid.
    std::vector<std::vector<ShareJob::File>> groups;
    for (const ShareJob::File& f : files) {
        if (f.kind == ShareKind::image && !groups.empty() && groups.back().front().kind == ShareKind::image
            && groups.back().size() < size_t(albumMax))
            groups.back().push_back(f);
        else
            groups.push_back({f});
    }
    // The text belongs to the first group that is not a plain file. For a document followed by a
    // video, the second message carries it.
    std::optional<size_t> media;
    for (size_t i = 0; i < groups.size() && !media; ++i)
        if (groups[i].front().kind != ShareKind::file)
            media = i;
    for (size_t i = 0; i < groups.size(); ++i)
        out.push_back(ShareJob::Message{groups[i], media == i ? text : std::nullopt});
    // With nothing but plain files, the text follows them as a message of its own.
    if (!media && text)
        out.push_back(ShareJob::Message{{}, text});
    return out;
}

std::optional<QString> ShareText::merge(const QStringList& texts)
{
    QStringList kept;
    for (const QString& t : texts) {
        const QString x = trimmedWhiteSpaceAndLineBreaks(t);
        // Compared after trimming, so " a ", "b", "a" and a blank text merge to "a" and "b" on two
        // lines. The first occurrence sets the place, and letter case counts.
        if (!x.isEmpty() && !kept.contains(x))
            kept << x;
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(u'\n');
}

std::optional<QString> ShareText::combine(const std::optional<QString>& subject, const std::optional<QString>& text,
                                          bool textOnly)
{
    const std::optional<QString> t = trimmedOrNone(text);
    const std::optional<QString> s = trimmedOrNone(subject);
    // The subject plays a part only in a share of text alone; otherwise it is dropped, even when
    // there is no text.
    if (!textOnly)
        return t;
    if (!s)
        return t;
    if (!t)
        return s;
    if (t->startsWith(*s) || s->contains(*t))
        return t;
    // Subject "News" and text "Rain today" become two lines, subject first.
    return *s + u'\n' + *t;
}

QString ShareNames::photo(const std::optional<QString>& original, qint64 stamp, const QString& ext)
{
    if (original) {
        QString name = trimmedSpaces(*original);
        const qsizetype slash = name.lastIndexOf(u'/');
        const qsizetype dot = name.lastIndexOf(u'.');
        // Cuts the old extension, but only at a dot after the last slash that does not begin the
        // name. With ext "jpg", "IMG.heic" becomes "IMG.jpg", ".heic" becomes ".heic.jpg", and in
        // "a.b/pic" the dot before the slash is left alone.
        if (dot > slash + 1)
            name.truncate(dot);
        // Cutting can expose a space: "pic .png" leaves "pic ", which is trimmed again before the
        // new extension is added.
        name = trimmedSpaces(name);
        if (!name.isEmpty())
            return name + u'.' + ext;
    }
    return QStringLiteral("photo_") + QString::number(stamp) + u'.' + ext;
}

QString ShareNames::video(const std::optional<QString>& original, bool compressed, const std::optional<QString>& ext,
                          qint64 stamp)
{
    // A compressed video gets this fixed name, whatever the original name and extension were.
    if (compressed)
        return QStringLiteral("video.mp4");
    const QString e = ext.value_or(QStringLiteral("mp4"));
    const QString name = original ? trimmedSpaces(*original) : QString();
    // Any dot counts as an extension already present: "clip.mov" is kept even if ext differs,
    // while "clip" without a given ext becomes "clip.mp4".
    if (!name.isEmpty())
        return hasDot(name) ? name : name + u'.' + e;
    return QStringLiteral("video_") + QString::number(stamp) + u'.' + e;
}

QString ShareNames::file(const std::optional<QString>& original, const std::optional<QString>& ext, qint64 stamp)
{
    const QString name = original ? trimmedSpaces(*original) : QString();
    // Unlike video(), there is no default extension: "notes" stays as it is when ext is absent and
    // becomes "notes.txt" when ext is "txt".
    if (!name.isEmpty())
        return (!ext || hasDot(name)) ? name : name + u'.' + *ext;
    QString out = QStringLiteral("file_") + QString::number(stamp);
    if (ext)
        out += u'.' + *ext;
    return out;
}

QString ShareTexts::mb(qint64 bytes)
{
    char buffer[64];
    // Divides by 1024 × 1024 and rounds to one decimal: 1,572,864 bytes give "1,5". Even the
    // largest qint64 needs only 13 digits before the mark, so the buffer is ample.
    std::snprintf(buffer, sizeof buffer, "%.1f", double(bytes) / 1048576.0);
    // snprintf follows LC_NUMERIC; whichever mark it wrote becomes the comma.
    QString out = QString::fromLatin1(buffer);
    for (QChar& c : out)
        if (!c.isDigit() && c != u'-')
            c = u',';
    return out;
}

QString ShareTexts::tooBig(const std::optional<QString>& name, qint64 bytes)
{
    // The limit of 23 is plain text here, in gifTooBig() and in videoTooBig(); a change of limit
    // means editing all three.
    return QStringLiteral("«") + name.value_or(QStringLiteral("Файл")) + QStringLiteral("» весит ") + mb(bytes)
        + QStringLiteral(" МБ — можно отправить файл до 23 МБ.");
}

QString ShareTexts::gifTooBig(const std::optional<QString>& name)
{
    return QStringLiteral("GIF «") + name.value_or(QStringLiteral("без имени"))
        + QStringLiteral("» тяжелее 23 МБ — отправить не получится.");
}

QString ShareTexts::photoFailed(const std::optional<QString>& name)
{
    return QStringLiteral("Фото «") + name.value_or(QStringLiteral("без имени")) + QStringLiteral("» не удалось подготовить.");
}

QString ShareTexts::videoTooBig(qint64 bytes)
{
    return QStringLiteral("Видео слишком большое: даже после сжатия около ") + mb(bytes)
        + QStringLiteral(" МБ, а можно до 23 МБ.");
}

QString ShareTexts::preparingOf(int n, int of)
{
    return QStringLiteral("Готовим ") + QString::number(n) + QStringLiteral(" из ") + QString::number(of) + u'…';
}

QString ShareTexts::unreadable(int count)
{
    // One file has its own sentence; other counts put the number after a colon, so the Russian
    // noun need not change its ending with the number.
    if (count == 1)
        return QStringLiteral("Один файл прочитать не удалось.");
    return QStringLiteral("Не удалось прочитать файлов: ") + QString::number(count) + u'.';
}

QString ShareTexts::unreadableFile(const QString& name, Unreadable why)
{
    const QString quoted = u'«' + name + u'»';
    // Unreadable::other leaves the switch for the general wording at the end, as would a value
    // that has no case here.
    switch (why) {
    case Unreadable::missing: return quoted + QStringLiteral(": такого файла нет.");
    case Unreadable::folder: return quoted + QStringLiteral(" — это папка, а отправить можно только файлы.");
    case Unreadable::empty: return quoted + QStringLiteral(" — пустой файл, отправлять нечего.");
    case Unreadable::other: break;
    }
    return quoted + QStringLiteral(": прочитать не удалось.");
}

QString ShareTexts::names(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace qelt
