/*
 * Turns a message's attachments into a block of tiles that can be measured, painted and
 * hit-tested. The layout's constructor places the tiles once, in coordinates that start at the
 * block's top left, and hands the whole message to layOutPending when an attachment is still
 * local; the later calls only read those tiles. Painting and hit tests rebuild a row's inner parts
 * with the same functions, so a click lands on what is drawn. Spinners and upload rings have
 * passes of their own, meant to go over what paint has drawn. The free functions at the top choose
 * words, icons, sizes and commands.
 */
#include "ChatFeed/MessageAttachments.h"

#include "ChatFeed/MacChatAnimation116.h"
#include "ChatFeed/TileSizing.h"
#include "ChatFeed/UploadRing.h"
#include "ChatFeed/WaveformBars.h"
#include "Chats/VoicePlayback.h"

#include "ChatFeed/FeedText.h"
#include "ChatFeed/FeedContactCards.h"
#include "Chats/ContactCard110.h"
#include "Chats/TickColors.h"
#include "Chats/VoiceChain.h"
#include "Media/PlaceholderWaveform.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace AttachmentRules {

bool isVisual(const Attachment& a)
{
    return a.kind == QLatin1String("image") || a.kind == QLatin1String("video");
}

// An unknown length stays unknown here, where the shared formatter would give text for it;
// videoCaption needs the difference to fall back to the file's name.
std::optional<QString> durationText(std::optional<qint64> ms)
{
    if (!ms)
        return std::nullopt;
    // The qualifier matters: inside this namespace the bare name finds this very function, which
    // would then call itself without end.
    return qelt::durationText(ms);
}

// Empty for a missing, zero or negative size, and the file row then leaves out its size line. 1536
// bytes are under 1024 КБ and under ten КБ, so they read "1.5 КБ"; 20480 bytes read "20 КБ".
QString byteCountText(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return {};
    struct Unit {
        qint64 divisor;
        const char* name;
    };
    static constexpr Unit units[] = {{1, "Б"}, {1'024, "КБ"}, {1'048'576, "МБ"}, {1'073'741'824, "ГБ"}};
    const qint64 n = *bytes;
    Unit unit = units[3];
    for (const Unit& u : units) {
        // A unit serves up to 1024 of itself. The last one takes whatever is left, so the loop
        // always ends with a match.
        if (n < u.divisor * 1'024 || u.divisor == units[3].divisor) {
            unit = u;
            break;
        }
    }
    // Under ten of a unit above bytes, one decimal.
    const int digits = unit.divisor > 1 && n < 10 * unit.divisor ? 1 : 0;
    return roundedDecimalText(n, unit.divisor, digits) + QLatin1Char(' ') + QString::fromUtf8(unit.name);
}

// Divides a by b in whole numbers, rounding halves up. It expects a not negative, b above zero,
// and 2 * a * 10^digits within 64 bits. For 1536 / 1024 with one digit: (30720 + 1024) / 2048
// gives 15, written "1.5".
QString roundedDecimalText(qint64 a, qint64 b, int digits)
{
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const qint64 q = (2 * a * scale + b) / (2 * b);
    if (digits == 0)
        return QString::number(q);
    // The remainder is padded to its full number of digits: 21 / 20 with two digits gives 105,
    // which must read "1.05" and not "1.5".
    return QString::number(q / scale) + QLatin1Char('.') + QStringLiteral("%1").arg(q % scale, digits, 10, QLatin1Char('0'));
}

// A width of zero or less sets no limit. A tile of 240 by 180 in a width of 200 becomes 200 by
// 150, the height rounded to a whole point.
QSizeF singleVisualSize(const Attachment& a, double width, MediaRatios* ratios)
{
    const double defaultHeight = a.kind == QLatin1String("video") ? TileSizing::videoHeight : TileSizing::pictureHeight;
    const QSizeF tile = TileSizing::tileSize(TileSizing::tileRatio(a, ratios), defaultHeight);
    // A narrower bubble shrinks the tile as a whole, keeping its shape.
    if (width > 0 && width < tile.width())
        return {width, std::round(tile.height() * width / tile.width())};
    return tile;
}

QString videoCaption(const Attachment& a)
{
    if (const auto duration = AttachmentRules::durationText(a.durationMs))
        return *duration;
    return a.name && !a.name->isEmpty() ? *a.name : videoTitle;
}

QString tileToolTip(const AttachmentTile& t, int albumCount)
{
    switch (t.kind) {
    case AttachmentTile::Kind::photo:
        // albumPosition counts from zero and is negative outside an album: position 2 of 5 reads
        // "Фото 3 из 5". The count includes the photos the grid does not show.
        if (t.albumPosition >= 0 && !t.local)
            return QStringLiteral("Фото %1 из %2").arg(t.albumPosition + 1).arg(albumCount);
        return t.local ? QString() : QStringLiteral("Открыть фото");
    case AttachmentTile::Kind::video: return t.local ? QString() : QStringLiteral("Смотреть видео");
    case AttachmentTile::Kind::file: return QStringLiteral("Скачать и открыть");
    case AttachmentTile::Kind::voice:
    case AttachmentTile::Kind::contact:
    case AttachmentTile::Kind::pending: return {};
    }
    return {};
}

QString fileIconName(const std::optional<QString>& name)
{
    static const QString generic = QStringLiteral("application-octet-stream");
    // What follows the last dot counts: archive.tar.gz is looked up as gz.
    const QString extension = QFileInfo(name.value_or(QString())).suffix();
    if (extension.isEmpty())
        return generic;
    // Looked up under the made-up name "x.", so only the extension decides and no rule for a whole
    // file name can match.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    if (types.isEmpty() || types.front().isDefault())
        return generic;
    return types.front().iconName();
}

QIcon fileIcon(const std::optional<QString>& name)
{
    // Rows repaint often; the type lookup runs once per extension.
    static QHash<QString, QIcon> known;
    // Lower case, so PDF and pdf share one entry; names without an extension share the empty key.
    // The table has no lock, so calls must stay on one thread.
    const QString key = QFileInfo(name.value_or(QString())).suffix().toLower();
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    QIcon icon = QIcon::fromTheme(fileIconName(name));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-octet-stream"));
    known.insert(key, icon);
    return icon;
}

// The text for the drawn icon: "report.docx" gives DOCX. A suffix longer than four characters or
// with a sign in it gives nothing, and the icon then shows dots, as a longer word would not fit
// the small square.
QString extensionLabel(const std::optional<QString>& name)
{
    if (!name)
        return {};
    const QString suffix = QFileInfo(*name).suffix();
    if (suffix.isEmpty() || suffix.size() > 4)
        return {};
    for (const QChar c : suffix)
        if (!c.isLetterOrNumber())
            return {};
    return suffix.toUpper();
}

QString fileName(const Attachment& a)
{
    // A name of blanks is the name the file was sent under.
    return a.name && !a.name->isEmpty() ? *a.name : fileTitle;
}

AttachmentOpening openingOf(const Attachment& a)
{
    if (isVisual(a))
        return AttachmentOpening::viewer;
    if (a.kind == QLatin1String("audio")) {
        // A recording still on this device plays from its file, so its address is not looked at.
        if (a.isLocal())
            return AttachmentOpening::voice;
        const QUrl url(a.url);
        // The blank test is needed because QUrl calls an empty address relative, which would let
        // it through the next condition. Other schemes than http and https are not played.
        const bool playable = !a.url.trimmed().isEmpty()
            && (url.isRelative() || url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        return playable ? AttachmentOpening::voice : AttachmentOpening::none;
    }
    return a.url.isEmpty() ? AttachmentOpening::none : AttachmentOpening::file;
}

QString commandTitle(AttachmentCommand command)
{
    switch (command) {
    case AttachmentCommand::open: return QStringLiteral("Открыть");
    case AttachmentCommand::copy: return QStringLiteral("Скопировать");
    case AttachmentCommand::saveAs: return QStringLiteral("Сохранить как…");
    case AttachmentCommand::reveal: return QStringLiteral("Показать в папке");
    }
    return {};
}

// The order of the pushes is the order of the entries. A voice message has no open entry, only a
// picture can be copied, and what is still local has no place in a folder to reveal.
std::vector<AttachmentCommand> commandsOf(const Attachment& a)
{
    std::vector<AttachmentCommand> commands;
    if (a.kind != QLatin1String("audio"))
        commands.push_back(AttachmentCommand::open);
    if (a.kind == QLatin1String("image"))
        commands.push_back(AttachmentCommand::copy);
    commands.push_back(AttachmentCommand::saveAs);
    if (!a.isLocal())
        commands.push_back(AttachmentCommand::reveal);
    return commands;
}

// Attachments without an address are left out, so a message that has only such ones gives no
// groups at all.
std::vector<AttachmentMenuGroup> menuGroups(const std::vector<Attachment>& attachments)
{
    std::vector<int> candidates;
    for (std::size_t i = 0; i < attachments.size(); ++i)
        if (!attachments[i].url.isEmpty())
            candidates.push_back(int(i));
    std::vector<AttachmentMenuGroup> groups;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const Attachment& a = attachments[std::size_t(candidates[k])];
        // A single candidate needs no heading. The heading's number counts candidates, while the
        // stored index is the place in the message: with an address missing from the first of
        // three photos, the other two read "Фото 1" and "Фото 2" and carry the indices 1 and 2.
        groups.push_back({candidates.size() == 1 ? QString() : attachmentMenuTitle(a, int(k)), candidates[k],
                          commandsOf(a)});
    }
    return groups;
}

namespace {

QString fileTitleOf(const Attachment& a)
{
    return a.name && !a.name->isEmpty() ? *a.name : fileTitle;
}

} // namespace

QString attachmentMenuTitle(const Attachment& a, int index)
{
    if (a.kind == QLatin1String("image"))
        return QStringLiteral("Фото ") + QString::number(index + 1);
    if (a.kind == QLatin1String("video"))
        return QStringLiteral("Видео");
    if (a.kind == QLatin1String("audio"))
        return QStringLiteral("Голосовое");
    return fileTitleOf(a);
}

QString pendingRowTitle(const Attachment& a)
{
    if (a.kind == QLatin1String("image"))
        return QStringLiteral("Фото");
    if (a.kind == QLatin1String("video"))
        return QStringLiteral("Видео");
    if (a.kind == QLatin1String("audio"))
        return QStringLiteral("Голосовое ") + qelt::durationText(a.durationMs);
    return fileTitleOf(a);
}

// None unless the attachment exists, somebody is signed in and the message is sent under an id
// that does not start with "local_". Callers must be ready for none, as voiceKey is.
std::optional<VoiceIdentity> voiceIdentity(const ChatMessage& message, std::size_t attachment,
                                           const std::optional<QString>& myId)
{
    if (attachment >= message.attachments.size() || !myId || myId->isEmpty()
        || message.status != ChatMessage::Status::sent || message.id.startsWith(QStringLiteral("local_")))
        return std::nullopt;
    return VoiceIdentity{*myId, message.chatId, message.id, message.attachments[attachment].url};
}

QString voiceKey(const ChatMessage& message, std::size_t attachment, const std::optional<QString>& myId)
{
    // Without a full identity the address alone is the key, and an index out of range gives an
    // empty one.
    if (const auto identity = voiceIdentity(message, attachment, myId))
        return playbackKey(*identity);
    return attachment < message.attachments.size() ? message.attachments[attachment].url : QString();
}

bool voiceListened(const ChatMessage& message, std::size_t attachment, const std::optional<QString>& myId,
                   bool startedHere)
{
    if (attachment >= message.attachments.size())
        return false;
    const std::optional<QStringList>& by = message.attachments[attachment].listenedBy;
    // On one's own message the mark means that somebody else has listened, so the sender's own id
    // in the list does not count: a list holding only the sender gives false, one more id gives
    // true. An incoming message follows the shared rules, which also weigh a start on this device.
    const bool mine = myId && message.senderId == *myId;
    if (mine)
        return by && std::any_of(by->begin(), by->end(), [&](const QString& id) { return id != message.senderId; });
    return VoiceListeningRules::incomingListened(false, myId, by, startedHere);
}

} // namespace AttachmentRules

using namespace AttachmentRules;

// Splits a voice row into its button, bars, microphone, time, failure mark and speed. Painting,
// hit tests and tooltips should all take their rectangles from here, with the same state, time
// text and style, or the pointer and the picture drift apart.
VoiceTileParts VoiceTileParts::of(const QRectF& r, const VoiceTileState& state, const QString& timeText,
                                  const FeedStyle& style)
{
    VoiceTileParts parts;
    parts.play = QRectF(r.left(), r.center().y() - playSide / 2, playSide, playSide);
    const double left = parts.play.right() + 8;
    // The speed's room stays kept while the message is not the player's, so the bars do
    // not move when it starts.
    const double speedWidth = feedTextWidth(QStringLiteral("1,5×"), voiceSpeedFont(style)) + 5;
    // The speed lies over the row's end, which stops short of the block's.
    const double rowRight = std::max(left + 20 + speedWidth + 4, r.right() - voiceTrailing);
    if (state.playback.current) {
        // A wider label than the reserved one grows to the left from the row's end. The bars below
        // are measured by the reserved width, so changing the speed does not move them.
        const double w = std::max(speedWidth, feedTextWidth(title(state.playback.speed), voiceSpeedFont(style)) + 5);
        parts.speed = QRectF(rowRight - w, r.top(), w, r.height());
    }
    const double lineHeight = feedLineHeight(style.caption);
    // Bars, gap and time line are centred in the row as one block.
    const double top = r.center().y() - (WaveformBars::nominalHeight + lineSpacing + lineHeight) / 2;
    // rowRight already leaves at least 20 for the bars, and the floor here holds the same limit;
    // in a very narrow bubble the row runs past its edge before the bars vanish.
    parts.bars = QRectF(left, top, std::max(20.0, rowRight - speedWidth - 4 - left), WaveformBars::nominalHeight);
    const double lineTop = parts.bars.bottom() + lineSpacing;
    const double lineMiddle = lineTop + lineHeight / 2;
    // The marks are symbols of the system font: they grow with the text scale.
    const double mark = markSide * style.textScale;
    parts.mic = QRectF(left, lineMiddle - mark / 2, mark, mark);
    const double timeWidth = feedTextWidth(timeText, style.captionDigits) + 2;
    parts.time = QRectF(parts.mic.right() + markSpacing, lineTop, timeWidth, lineHeight);
    if (state.playback.failed)
        parts.failed = QRectF(parts.time.right() + markSpacing, lineMiddle - mark / 2 - 0.5, mark + 1, mark + 1);
    return parts;
}

QString VoiceTileParts::playSymbol(const VoicePlaybackState& playback)
{
    return playback.isPlaying ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString VoiceTileParts::toolTipAt(const QPointF& point, const VoiceTileState& state) const
{
    if (play.contains(point))
        return state.playback.isPlaying ? voicePauseTip : voicePlayTip;
    // The mark is small, so the pointer gets two points more on each side.
    if (failed && failed->adjusted(-2, -2, 2, 2).contains(point))
        return voiceFailedTip;
    return {};
}

QFont voiceSpeedFont(const FeedStyle& style)
{
    QFont f = style.caption;
    f.setWeight(QFont::Bold);
    return f;
}

QFont fileNameFont(const FeedStyle& style)
{
    QFont f = style.callout;
    f.setWeight(QFont::DemiBold);
    return f;
}

double FileRowParts::markSide(const FeedStyle& style) { return fileMarkSide * style.textScale; }

// The width a file's name is wrapped to. It takes off the same paddings, icon, gaps and mark as
// FileRowParts::of does for the name's rectangle; change one and the other must follow, or wrapped
// lines no longer fit. The floor of 1 keeps the wrapping from getting a zero or negative width.
double FileRowParts::textWidth(double rowWidth, const FeedStyle& style)
{
    return std::max(1.0, rowWidth - 2 * fileRowPadding - fileIconSide - fileIconSpacing - fileMarkGap - markSide(style));
}

// The tallest of icon, mark and text decides. A name that gave no lines still takes the height of
// one, here as in FileRowParts::of.
double FileRowParts::height(int nameLines, bool sized, const FeedStyle& style)
{
    const double text = std::max(1, nameLines) * feedLineHeight(fileNameFont(style))
        + (sized ? fileLineSpacing + feedLineHeight(style.caption) : 0);
    return 2 * fileRowPadding + std::max({fileIconSide, markSide(style), text});
}

// Needs a tile whose rect, lines and detail are already set: the number of lines and the presence
// of a size decide where the text starts.
FileRowParts FileRowParts::of(const AttachmentTile& t, const FeedStyle& style)
{
    const QRectF r = t.rect;
    FileRowParts parts;
    parts.icon = QRectF(r.left() + fileRowPadding, r.center().y() - fileIconSide / 2, fileIconSide, fileIconSide);
    const double mark = markSide(style);
    parts.mark = QRectF(r.right() - fileRowPadding - mark, r.center().y() - mark / 2, mark, mark);
    const double nameLine = feedLineHeight(fileNameFont(style));
    const double nameHeight = std::max<qsizetype>(1, t.lines.size()) * nameLine;
    const double sizeHeight = t.detail.isEmpty() ? 0 : fileLineSpacing + feedLineHeight(style.caption);
    const double left = parts.icon.right() + fileIconSpacing;
    const double top = r.center().y() - (nameHeight + sizeHeight) / 2;
    parts.name = QRectF(left, top, std::max(1.0, parts.mark.left() - fileMarkGap - left), nameHeight);
    if (!t.detail.isEmpty())
        parts.size = QRectF(left, parts.name.bottom() + fileLineSpacing, parts.name.width(), sizeHeight - fileLineSpacing);
    return parts;
}

namespace {

// A voice message, a contact card or a file, as a row of the block at `y`.
AttachmentTile rowTile(const Attachment& a, std::size_t i, double y, const FeedStyle& style, double width,
                       const std::vector<VoiceTileState>& voices, FeedContactCards* cards)
{
    AttachmentTile t;
    t.index = i;
    if (a.kind == QLatin1String("audio")) {
        t.kind = AttachmentTile::Kind::voice;
        t.title = voiceTitle;
        // The list of states may be shorter than the message; an attachment beyond its end keeps
        // the default state.
        if (i < voices.size())
            t.voice = voices[i];
        // The player's item shows how far it has got, every other its length.
        const VoicePlaybackState& playing = t.voice.playback;
        // A finished message that is still the player's shows its whole length again.
        t.detail = playing.current && !playing.completed
                       ? qelt::durationText(playing.positionMs)
                       : qelt::durationText(playing.current ? std::optional<qint64>(playing.durationMs) : a.durationMs);
        t.bars = placeholderWaveform(a.waveform, a.url);
        t.rect = QRectF(0, y, std::min(width, voiceWidth), voiceHeight);
    } else if (FeedContactCards::shows(a, cards)) {
        // Before the card is read, and when it cannot be, the tile says what it is.
        const auto card = FeedContactCards::of(a, cards);
        t.kind = AttachmentTile::Kind::contact;
        t.title = card && !card->name.isEmpty() ? card->name : contactTitle;
        t.detail = card && !card->phones.isEmpty() ? card->phones.front()
            : FeedContactCards::failedToRead(a, cards) ? contactUnreadText
                                                       : contactCardText;
        // The name in the headline style on up to two lines, the phone or the state under it.
        const double tileWidth = std::min(width, contactTileWidth);
        // The person square is a symbol of the system font: it grows with the text scale.
        const double symbol = contactSymbol * style.textScale;
        // Must match the width that paint leaves for the text beside the symbol, since the lines
        // are broken here and drawn there as they are.
        const double textWidth = std::max(1.0, tileWidth - 2 * contactPadding - symbol - contactSpacing);
        t.lines = WrappedLines::of(t.title, style.headline, textWidth, contactTitleLines, Qt::ElideRight).lines;
        const double text = std::max<qsizetype>(1, t.lines.size()) * feedLineHeight(style.headline) + contactLineSpacing
                            + feedLineHeight(style.caption);
        // The height follows the taller of symbol and text and is rounded up, so that a fraction
        // never cuts the last line.
        t.rect = QRectF(0, y, tileWidth, std::ceil(std::max(symbol, text) + 2 * contactPadding));
    } else {
        t.kind = AttachmentTile::Kind::file;
        t.title = fileName(a);
        t.detail = byteCountText(a.size);
        t.badge = extensionLabel(a.name);
        // One width for every file row, so a column of files reads as one list; the
        // height follows the name's lines.
        const double rowWidth = std::min(width, fileRowWidth);
        // Cut in the middle, so a long name keeps its end and with it the extension.
        t.lines = WrappedLines::of(t.title, fileNameFont(style), FileRowParts::textWidth(rowWidth, style), fileNameLines,
                                   Qt::ElideMiddle)
                      .lines;
        t.rect = QRectF(0, y, rowWidth, FileRowParts::height(int(t.lines.size()), !t.detail.isEmpty(), style));
    }
    return t;
}

// Sets only what a photo and a video have in common with every caller; whether the tile is local,
// loading, animated or part of an album is for the caller to add.
AttachmentTile visualTile(const Attachment& a, std::size_t i, const QRectF& rect, const QImage& picture)
{
    AttachmentTile t;
    t.kind = a.kind == QLatin1String("video") ? AttachmentTile::Kind::video : AttachmentTile::Kind::photo;
    t.index = i;
    t.rect = rect;
    if (t.kind == AttachmentTile::Kind::video)
        t.detail = videoCaption(a);
    t.picture = picture;
    return t;
}

QRectF centredSquare(const QRectF& r, double side)
{
    return QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

} // namespace

// One local attachment is enough to make the whole message pending, even when the others already
// have an address.
bool MessageAttachmentsLayout::isPending(const std::vector<Attachment>& attachments)
{
    return std::any_of(attachments.begin(), attachments.end(), [](const Attachment& a) { return a.isLocal(); });
}

MessageAttachmentsLayout::MessageAttachmentsLayout(const std::vector<Attachment>& attachments,
                                                   const std::vector<QImage>& pictures, const FeedStyle& style,
                                                   double width, const std::vector<VoiceTileState>& voices,
                                                   bool uploading, const std::vector<PictureLoad>& loads,
                                                   FeedContactCards* cards, MediaRatios* ratios)
{
    if (isPending(attachments)) {
        layOutPending(attachments, pictures, style, width, voices, uploading, cards, ratios);
        return;
    }
    // The pictures may also be fewer than the attachments; a missing one is a null image, which
    // paints as an empty tile.
    const auto pictureOf = [&](std::size_t i) { return i < pictures.size() ? pictures[i] : QImage(); };
    // A video's preview shows nothing while it loads or after it failed: only photos say.
    const auto loadOf = [&](const AttachmentTile& t) {
        return t.kind == AttachmentTile::Kind::photo && t.picture.isNull() && t.index < loads.size() ? loads[t.index]
                                                                                                     : PictureLoad::none;
    };
    // Three groups, each in the message's order: the animations, the photos (two or more
    // make an album), then the rest, a video being a tile of its own.
    const auto animated = [](const Attachment& a) { return a.isGIF116() || a.isLocalSticker116(); };
    std::vector<std::size_t> photos;
    for (std::size_t i = 0; i < attachments.size(); ++i)
        if (!animated(attachments[i]) && attachments[i].kind == QLatin1String("image"))
            photos.push_back(i);
    double y = 0, w = 0;
    // Moves the running bottom and the widest width along with each tile. The gap is not added
    // here but before the tile is made, because its rectangle needs the final y.
    const auto place = [&](AttachmentTile t) {
        y = t.rect.bottom();
        w = std::max(w, t.rect.width());
        m_tiles.push_back(std::move(t));
    };
    const auto single = [&](std::size_t i) {
        const Attachment& a = attachments[i];
        // The gap goes between tiles only: asking whether a tile is already there keeps it from
        // the top of the block, whichever group comes first.
        if (!m_tiles.empty())
            y += blockSpacing;
        const bool moving = animated(a);
        QSizeF s = moving ? MacChatAnimation116::displaySize(a) : singleVisualSize(a, width, ratios);
        // A narrower bubble shrinks an animation as a whole, keeping its shape.
        if (moving && width > 0 && width < s.width())
            s = QSizeF(width, std::round(s.height() * width / s.width()));
        AttachmentTile t = visualTile(a, i, QRectF(QPointF(0, y), s), pictureOf(i));
        // The animation shows its own placeholder while it loads.
        t.load = moving ? PictureLoad::none : loadOf(t);
        t.animated = moving;
        place(std::move(t));
    };
    // The tiles end up in painting order, not in the message's. Each keeps its index, which is
    // what callers get back.
    for (std::size_t i = 0; i < attachments.size(); ++i)
        if (animated(attachments[i]))
            single(i);
    if (photos.size() == 1) {
        single(photos[0]);
    } else if (photos.size() > 1) {
        if (!m_tiles.empty())
            y += blockSpacing;
        // The first four in two columns; the last shown says how many more there are.
        const int shown = std::min<int>(int(photos.size()), maxGridTiles);
        const int columns = gridColumns;
        const double gridWidth = std::min(width, gridMaxWidth);
        // Rounded down to whole points, so the cells stay equal and never pass the width: 240 wide
        // with a gap of 3 would give floor(237 / 2) = 118.
        const double cell = std::floor((gridWidth - (columns - 1) * gridGap) / columns);
        const double top = y;
        for (int k = 0; k < shown; ++k) {
            // The remainder by the columns picks the column and the quotient the row: in two
            // columns k = 3 stands in the second column of the second row.
            const QRectF r((k % columns) * (cell + gridGap), top + (k / columns) * (cell + gridGap), cell, cell);
            const std::size_t i = photos[std::size_t(k)];
            AttachmentTile t = visualTile(attachments[i], i, r, pictureOf(i));
            // The place among the photos, which is not the place in the message once a file or
            // video stands between them.
            t.albumPosition = k;
            t.load = loadOf(t);
            // The last cell still shows its own photo, so only those beyond it count: seven photos
            // with four shown give "+3".
            if (k == shown - 1 && int(photos.size()) > shown)
                t.badge = QStringLiteral("+%1").arg(int(photos.size()) - shown);
            m_tiles.push_back(std::move(t));
        }
        m_albumCount = int(photos.size());
        // Rounded up: three photos in two columns take (3 + 1) / 2 = 2 rows, with the last place
        // left empty.
        const int rows = (shown + columns - 1) / columns;
        y = top + rows * cell + (rows - 1) * gridGap;
        w = std::max(w, columns * cell + (columns - 1) * gridGap);
        // Spans the whole grid, an empty place included; mediaClip rounds the corners of this
        // rectangle.
        m_albumRect = QRectF(0, top, columns * cell + (columns - 1) * gridGap, y - top);
    }
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const Attachment& a = attachments[i];
        // Both were placed by the passes above; without the test they would appear twice.
        if (animated(a) || a.kind == QLatin1String("image"))
            continue;
        if (a.kind == QLatin1String("video")) {
            single(i);
            continue;
        }
        if (!m_tiles.empty())
            y += blockSpacing;
        place(rowTile(a, i, y, style, width, voices, cards));
    }
    m_size = QSizeF(std::min(w, width), y);
}

void MessageAttachmentsLayout::layOutPending(const std::vector<Attachment>& attachments,
                                             const std::vector<QImage>& pictures, const FeedStyle& style, double width,
                                             const std::vector<VoiceTileState>& voices, bool uploading,
                                             FeedContactCards* cards, MediaRatios* ratios)
{
    // Here the message's order is kept as it is: no groups and no album, each attachment on its
    // own below the last.
    m_pending = true;
    double y = 0, w = 0;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const Attachment& a = attachments[i];
        if (!m_tiles.empty())
            y += blockSpacing;
        AttachmentTile t;
        // The order of the branches matters: a contact card or an animation would also fit a
        // later, more general branch and lose its own look there.
        if (FeedContactCards::shows(a, cards)) {
            t = rowTile(a, i, y, style, width, voices, cards);
        } else if (a.isGIF116() || a.isLocalSticker116()) {
            // Plays from its file here as it will once sent, at the same size and without a ring.
            QSizeF s = MacChatAnimation116::displaySize(a);
            if (width > 0 && width < s.width())
                s = QSizeF(width, std::round(s.height() * width / s.width()));
            t = visualTile(a, i, QRectF(QPointF(0, y), s), i < pictures.size() ? pictures[i] : QImage());
            // An animation may come as a video. As a photo tile it gets neither a play mark nor a
            // caption in paint.
            t.kind = AttachmentTile::Kind::photo;
            t.local = a.isLocal();
            t.animated = true;
        } else if (isVisual(a) && a.localPath()) {
            t = visualTile(a, i, QRectF(QPointF(0, y), singleVisualSize(a, width, ratios)),
                           i < pictures.size() ? pictures[i] : QImage());
            t.local = true;
            // Drops the length or name that visualTile gave a video: while it is being sent the
            // tile has no caption.
            t.detail.clear();
            // The ring leaves at least four points to each edge of the tile, so it shrinks in a
            // very flat or narrow one.
            if (uploading)
                t.ring = centredSquare(t.rect, std::min({mediaRingSide, t.rect.width() - 8, t.rect.height() - 8}));
        } else if (a.kind == QLatin1String("audio")) {
            // Not on the server yet: nobody can have listened to it.
            t = rowTile(a, i, y, style, width, voices, cards);
            t.voice.listened = false;
        } else {
            // What is left over: files, and photos or videos with no file on this device to show a
            // picture from.
            t.kind = AttachmentTile::Kind::pending;
            t.index = i;
            t.title = pendingRowTitle(a);
            const double line = feedLineHeight(style.callout);
            const double text = feedTextWidth(t.title, style.callout);
            const double side = pendingMarkSide(uploading, style);
            const double h = std::max(side, line) + 2 * pendingRowPadding;
            // The row is as wide as its text and two points more, so that rounding does not cut
            // the title; in a narrower bubble paint shortens it.
            t.rect = QRectF(0, y, std::min(width, side + pendingRowSpacing + text + 2), h);
            const QRectF mark(0, y + (h - side) / 2, side, side);
            if (uploading)
                t.ring = mark;
            else
                t.symbol = a.kind == QLatin1String("video") ? QStringLiteral("video.fill")
                    : a.kind == QLatin1String("image")      ? QStringLiteral("photo")
                                                            : QStringLiteral("doc");
        }
        y += t.rect.height();
        w = std::max(w, t.rect.width());
        m_tiles.push_back(std::move(t));
    }
    m_size = QSizeF(std::min(w, width), y);
}

// The ring has a fixed size, while the symbol grows with the text scale but takes no less room
// than the ring, so a small scale does not shift the title when an upload starts. Layout and paint
// must both ask here: the first passes whether it uploads, the second whether the tile has a ring,
// which is the same thing.
double MessageAttachmentsLayout::pendingMarkSide(bool ring, const FeedStyle& style)
{
    return ring ? rowRingSide : std::max(rowRingSide, pendingSymbolSide * style.textScale);
}

std::vector<QRectF> MessageAttachmentsLayout::ringRects() const
{
    std::vector<QRectF> rects;
    for (const AttachmentTile& t : m_tiles)
        if (t.ring)
            rects.push_back(*t.ring);
    return rects;
}

QFont MessageAttachmentsLayout::albumBadgeFont(const FeedStyle& style)
{
    // 22 design points, as every kit font is sized; a Qt point is a third larger.
    return KitFonts::font(badgePointSize * style.textScale, QFont::Bold);
}

// The rectangles are in the block's own coordinates, like those of the tiles; the caller adds the
// place where the block was painted.
std::vector<QRectF> MessageAttachmentsLayout::spinnerRects() const
{
    std::vector<QRectF> rects;
    for (const AttachmentTile& t : m_tiles)
        if (t.load == PictureLoad::loading)
            rects.push_back(spinnerRect(t));
    return rects;
}

QRectF MessageAttachmentsLayout::spinnerRect(const AttachmentTile& t)
{
    // Shared by spinnerRects and paintSpinners, so the area reported is the area drawn. A tile
    // smaller than the spinner shrinks it.
    return centredSquare(t.rect, std::min({spinnerSide, t.rect.width(), t.rect.height()}));
}

QPainterPath MessageAttachmentsLayout::mediaClip(const AttachmentTile& t) const
{
    QPainterPath box;
    if (t.albumPosition >= 0) {
        // Square cells inside a grid whose outer corners alone are rounded.
        QPainterPath grid;
        grid.addRoundedRect(m_albumRect, 10, 10);
        QPainterPath cell;
        cell.addRect(t.rect);
        // Cutting the cell out of the rounded grid leaves a curve only where a cell touches an
        // outer corner. With three photos the third is round at its lower left alone, and the
        // empty fourth place takes the lower right corner with it.
        box = grid.intersected(cell);
    } else {
        box.addRoundedRect(t.rect, 10, 10);
    }
    return box;
}

// Changes the painter's font and pen and relies on the clip for the rounded corner, so each caller
// sets mediaClip first and wraps the call in save and restore.
void MessageAttachmentsLayout::paintAlbumCount(QPainter& p, const AttachmentTile& t, const FeedStyle& style)
{
    p.fillRect(t.rect, QColor(0, 0, 0, int(std::lround(255 * badgeOpacity))));
    p.setFont(albumBadgeFont(style));
    p.setPen(Qt::white);
    p.drawText(t.rect, Qt::AlignCenter, t.badge);
}

// Takes a point relative to the block's top left and returns the attachment's place in the
// message. With a video before a single photo, the photo is the first tile, yet a click on it
// returns 1. The gaps between tiles return none.
std::optional<std::size_t> MessageAttachmentsLayout::attachmentAt(const QPointF& point) const
{
    // A pending row only shows what is being sent: it takes no click.
    for (const AttachmentTile& t : m_tiles)
        if (t.kind != AttachmentTile::Kind::pending && t.rect.contains(point))
            return t.index;
    return std::nullopt;
}

std::optional<VoiceHit> MessageAttachmentsLayout::voiceHitAt(const QPointF& point, const FeedStyle& style) const
{
    for (const AttachmentTile& t : m_tiles) {
        if (t.kind != AttachmentTile::Kind::voice || !t.rect.contains(point))
            continue;
        const VoiceTileParts parts = VoiceTileParts::of(t.rect, t.voice, t.detail, style);
        // Tested before the bars: a label wider than its reserved room may reach over their end,
        // and there the speed wins.
        if (parts.speed && parts.speed->contains(point))
            return VoiceHit{t.index, VoiceHit::Part::speed, 0};
        // The strip is stretched four points up and one down, as thin bars are hard to hit; the
        // lower side stays small because the time line follows.
        if (parts.bars.adjusted(0, -4, 0, 1).contains(point)) {
            const auto fraction = WaveformBars::seekFraction(point.x() - parts.bars.left(), parts.bars.width());
            return VoiceHit{t.index, VoiceHit::Part::bars, fraction.value_or(0), parts.bars.width()};
        }
        // Everything else in the row starts or pauses the message, the time and the empty space
        // included.
        return VoiceHit{t.index, VoiceHit::Part::play, 0};
    }
    return std::nullopt;
}

namespace {

// A ring round the button while the message loads: as far as its download has got,
// else a short arc.
void bufferingArc(QPainter& p, const QRectF& circle, const QColor& colour, std::optional<double> fraction)
{
    p.save();
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise from the
    // start at the top. A quarter loaded gives -1440, which is 90 degrees. The floor of 0.02 keeps
    // a sliver of about 7 degrees visible at the very start; an unknown share draws 100 degrees.
    const int span = fraction ? -int(std::lround(std::clamp(*fraction, 0.02, 1.0) * 360 * 16)) : -100 * 16;
    p.drawArc(circle.adjusted(3, 3, -3, -3), 90 * 16, span);
    p.restore();
}

// The microphone beside a voice message's time: a filled capsule on a stand.
void voiceMic(QPainter& p, const QRectF& box, const QColor& ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = box.width();
    const QRectF capsule(box.center().x() - w * 0.2, box.top(), w * 0.4, box.height() * 0.62);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.setPen(QPen(ink, std::max(1.0, w * 0.1), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF cup(box.center().x() - w * 0.32, box.top() + box.height() * 0.2, w * 0.64, box.height() * 0.6);
    // From 200 over 140 degrees, counted against the clock from the right, runs along the bottom
    // of the ellipse: the open cup under the capsule.
    p.drawArc(cup, 200 * 16, 140 * 16);
    p.drawLine(QPointF(box.center().x(), cup.bottom()), QPointF(box.center().x(), box.bottom() - 0.5));
    p.restore();
}

// The kind marks of a pending row that has no ring: a photo's frame with a hill, a page
// with a folded corner; videos use the feed's camera. Drawn on a 15-point square, scaled
// to `side`.
void kindSymbol(QPainter& p, const QRectF& box, const QString& symbol, const QColor& ink, double side = 15)
{
    // The camera has its own painter. Of the other names only "photo" is known here; anything else
    // is drawn as a page.
    if (symbol == QLatin1String("video.fill")) {
        FeedGlyphs::videoCamera(p, centredSquare(box, side), ink);
        return;
    }
    const QRectF b(0, 0, 15, 15);
    p.save();
    // Read from the last step to the first: the square's centre moves to the origin, is scaled
    // there and then set on the centre of the box. The pen is scaled too, so at side 30 the line
    // is 2.6 wide.
    p.translate(box.center());
    p.scale(side / 15, side / 15);
    p.translate(-b.center());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (symbol == QLatin1String("photo")) {
        const QRectF frame = b.adjusted(0.5, 2, -0.5, -2);
        p.drawRoundedRect(frame, 2, 2);
        QPainterPath hill;
        hill.moveTo(frame.left() + 2, frame.bottom() - 2);
        hill.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.45);
        hill.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.7);
        hill.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
        hill.lineTo(frame.right() - 2, frame.bottom() - 2);
        p.drawPath(hill);
        p.drawEllipse(QPointF(frame.right() - 3.5, frame.top() + 3.2), 1.2, 1.2);
    } else {
        const QRectF page = b.adjusted(2.5, 0.5, -2.5, -0.5);
        QPainterPath outline;
        outline.moveTo(page.topLeft());
        outline.lineTo(page.right() - 4, page.top());
        outline.lineTo(page.right(), page.top() + 4);
        outline.lineTo(page.bottomRight());
        outline.lineTo(page.bottomLeft());
        outline.closeSubpath();
        p.drawPath(outline);
        p.drawLine(QPointF(page.right() - 4, page.top()), QPointF(page.right() - 4, page.top() + 4));
        p.drawLine(QPointF(page.right() - 4, page.top() + 4), QPointF(page.right(), page.top() + 4));
    }
    p.restore();
}

// A video's play mark: a white disc with the triangle cut out of it, the tile showing
// through; a sent video's casts a soft shadow (black at 35 %, 4 across).
void playCircle(QPainter& p, const QRectF& circle, double opacity, bool shadow)
{
    const QPointF c = circle.center();
    const double s = circle.width() * 0.2;
    QPainterPath mark;
    // With the odd-even rule the triangle, lying inside the circle, counts as outside the shape;
    // that is what leaves the hole.
    mark.setFillRule(Qt::OddEvenFill);
    mark.addEllipse(circle);
    mark.moveTo(c.x() - s * 0.7, c.y() - s);
    mark.lineTo(c.x() + s * 1.1, c.y());
    mark.lineTo(c.x() - s * 0.7, c.y() + s);
    mark.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    if (shadow) {
        // Four discs, the widest first, each black at 22 of 255. They overlap towards the middle,
        // so the shadow is strongest at the rim of the mark and fades outwards over four points.
        for (int k = 4; k >= 1; --k) {
            p.setBrush(QColor(0, 0, 0, int(std::lround(255 * 0.35 / 4))));
            p.drawEllipse(circle.adjusted(-k, -k, k, k));
        }
    }
    p.fillPath(mark, QColor(255, 255, 255, int(std::lround(255 * opacity))));
    p.restore();
}

// The caption along a video's foot, 8 in from its edges: the camera (a symbol of the system
// font, at the text scale), 4 apart, then the text cut in the middle; white at 90 % over a
// soft dark shadow.
void videoCaptionRow(QPainter& p, const QRectF& tile, const QString& text, const FeedStyle& style)
{
    using namespace AttachmentRules;
    const QFont& font = style.caption;
    const double line = feedLineHeight(font);
    const double camera = videoCaptionSymbol * style.textScale;
    // As high as the taller of text and camera, and set up from the tile's foot, so a larger text
    // scale grows the row upwards and not out of the tile.
    const QRectF row(tile.left() + videoCaptionPadding, tile.bottom() - videoCaptionPadding - std::max(line, camera),
                     tile.width() - 2 * videoCaptionPadding, std::max(line, camera));
    const QRectF symbol(row.left(), row.center().y() - camera / 2, camera, camera);
    const QRectF label(symbol.right() + videoCaptionSpacing, row.top(),
                       std::max(0.0, row.right() - symbol.right() - videoCaptionSpacing), row.height());
    // Shortened once and used for both shadow and text, so the two always show the same letters.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, label.width());
    p.save();
    p.setFont(font);
    // A weak black, 51 of 255, because the five shifted copies below overlap and add up to a soft
    // edge.
    p.setPen(QColor(0, 0, 0, int(std::lround(255 * 0.6 / 3))));
    for (const QPointF d : {QPointF(0, 1), QPointF(1, 0), QPointF(-1, 0), QPointF(0, -1), QPointF(0, 2)})
        p.drawText(label.translated(d), Qt::AlignLeft | Qt::AlignVCenter, shown);
    FeedGlyphs::videoCamera(p, symbol.translated(0, 1), QColor(0, 0, 0, int(std::lround(255 * 0.6 / 2))));
    const QColor white(255, 255, 255, int(std::lround(255 * 0.9)));
    FeedGlyphs::videoCamera(p, symbol, white);
    p.setPen(white);
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, shown);
    p.restore();
}

// A file's row: a soft card in the bubble's ink, the type's icon, the name on up to two
// lines, the size, and the download mark; the card and the mark stronger under the pointer.
void paintFileRow(QPainter& p, const AttachmentTile& t, const QColor& ink, const QColor& fill, const QColor& accent,
                  const FeedStyle& style, bool hovered)
{
    const QRectF r = t.rect;
    // Recomputed from the tile instead of stored, by the same rules that gave the row its height
    // in rowTile.
    const FileRowParts parts = FileRowParts::of(t, style);
    QPainterPath card;
    card.addRoundedRect(r, 8, 8);
    p.fillPath(card, feedOver(withOpacity(ink, hovered ? fileHoverShade : fileShade), fill));
    KitIcons::paint(p, FileRowParts::markSymbol, centredSquare(parts.mark, KitIcons::boxFor(parts.mark.width())),
                    withOpacity(ink, hovered ? fileHoverMark : fileMark));
    const QRectF tile = parts.icon;
    // The desktop's icon for the type is used when the theme has one; the drawn square with the
    // extension is the fallback.
    if (const QIcon icon = fileIcon(t.title); !icon.isNull()) {
        icon.paint(&p, tile.toAlignedRect());
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(feedOver(withOpacity(accent, 0.16), fill));
        p.drawRoundedRect(tile, 8, 8);
        // A folded corner, then the extension.
        QPainterPath corner;
        corner.moveTo(tile.right() - 12, tile.top());
        corner.lineTo(tile.right(), tile.top() + 12);
        corner.lineTo(tile.right() - 12, tile.top() + 12);
        corner.closeSubpath();
        p.fillPath(corner, withOpacity(accent, 0.35));
        QFont f = style.caption2;
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(accent);
        p.drawText(tile.adjusted(2, 8, -2, 0), Qt::AlignCenter, t.badge.isEmpty() ? QStringLiteral("•••") : t.badge);
    }
    const QFont nameFont = fileNameFont(style);
    const double line = feedLineHeight(nameFont);
    p.setPen(ink);
    p.setFont(nameFont);
    // The lines were broken in rowTile with this same font; drawing them with another would let
    // them run into the mark.
    for (qsizetype i = 0; i < t.lines.size(); ++i)
        p.drawText(QRectF(parts.name.left(), parts.name.top() + double(i) * line, parts.name.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter, t.lines[i]);
    if (parts.size) {
        p.setPen(withOpacity(ink, fileSizeOpacity));
        p.setFont(style.caption);
        p.drawText(*parts.size, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(style.caption).elidedText(t.detail, Qt::ElideRight, parts.size->width()));
    }
}

} // namespace

// The kept picture of a row is painted without hover, so the stronger look is laid over it here.
// Nothing happens when the index belongs to no file tile, so a caller may pass the attachment
// under the pointer whatever its kind.
void MessageAttachmentsLayout::paintHoveredFile(QPainter& p, const QPointF& topLeft, std::size_t attachment,
                                                const QColor& ink, const QColor& fill, const QColor& accent,
                                                const FeedStyle& style) const
{
    for (const AttachmentTile& t : m_tiles) {
        if (t.kind != AttachmentTile::Kind::file || t.index != attachment)
            continue;
        p.save();
        p.translate(topLeft);
        p.setRenderHint(QPainter::Antialiasing);
        // Over the row's kept picture: the bubble under the card first, then the card.
        p.fillRect(t.rect, fill);
        paintFileRow(p, t, ink, fill, accent, style, true);
        p.restore();
    }
}

// Draws the resting state of each tile. Spinners and rings are left to paintSpinners and
// paintRings, which can then run again and again without the rest being drawn anew.
void MessageAttachmentsLayout::paint(QPainter& p, const QPointF& topLeft, const QColor& ink, const QColor& fill,
                                     const QColor& accent, const FeedStyle& style) const
{
    p.save();
    p.translate(topLeft);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const AttachmentTile& t : m_tiles) {
        const QRectF r = t.rect;
        switch (t.kind) {
        case AttachmentTile::Kind::photo:
        case AttachmentTile::Kind::video: {
            p.save();
            // Set between save and restore for each tile, as a clip left behind would hide the
            // tiles after it.
            p.setClipPath(mediaClip(t));
            if (t.kind == AttachmentTile::Kind::video) {
                // A sent video's tile is dark under its preview; a local one is tinted until its frame comes.
                p.fillRect(r, QColor(0, 0, 0, int(std::lround(255 * (t.local ? localVideoShade : videoShade)))));
                if (!t.picture.isNull()) {
                    // Scaled until the tile is covered, with the middle showing, as for a photo
                    // below.
                    const QSizeF src = QSizeF(t.picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                    p.drawImage(QRectF(r.center() - QPointF(src.width() / 2, src.height() / 2), src), t.picture);
                }
            } else if (t.picture.isNull()) {
                p.fillRect(r, feedOver(QColor(0, 0, 0, int(std::lround(255 * photoShade))), fill));
                // A picture that could not be had: the photo mark, set in the system font at
                // the text scale, and the tile still opens.
                if (t.load == PictureLoad::failed)
                    kindSymbol(p, r, QStringLiteral("photo"), withOpacity(ink, 0.5),
                               std::min({failedMarkSide * style.textScale, r.width() - 4, r.height() - 4}));
            } else {
                // Fill the tile, cropping the longer side around the centre.
                const QSizeF src = QSizeF(t.picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                // A 4000 by 3000 photo in a tile of 200 by 200 is scaled to about 266.7 by 200,
                // and some 33 points on each side fall outside the clip.
                const QRectF target(r.center() - QPointF(src.width() / 2, src.height() / 2), src);
                p.drawImage(target, t.picture);
            }
            // A cell still loading takes its shade and count over its spinner, in paintSpinners.
            if (!t.badge.isEmpty() && t.load != PictureLoad::loading)
                paintAlbumCount(p, t, style);
            // Ends the clip, too: the play mark and caption below are kept inside the tile by
            // their own sizes.
            p.restore();
            // A local video under its upload ring shows only the ring.
            if (t.kind == AttachmentTile::Kind::video && !t.ring) {
                // The play symbol is set in the system font, at the text scale.
                const double side = std::min({(t.local ? localVideoPlaySide : videoPlaySide) * style.textScale,
                                              r.width() - 8, r.height() - 8});
                // A sent video has the solid mark with a shadow; a local one is a little fainter
                // and has none.
                playCircle(p, centredSquare(r, side), t.local ? 0.9 : 1.0, !t.local);
                if (!t.detail.isEmpty())
                    videoCaptionRow(p, r, t.detail, style);
            }
            break;
        }
        case AttachmentTile::Kind::voice: {
            const VoicePlaybackState& playing = t.voice.playback;
            const VoiceTileParts parts = VoiceTileParts::of(r, t.voice, t.detail, style);
            // The button is drawn in the bubble's ink, like the rest of the row; its symbol is
            // set in the system font at the text scale, centred on the 38-point frame.
            const double circleSide = playCircleSide * style.textScale;
            const QRectF circle = centredSquare(parts.play, circleSide);
            KitIcons::paint(p, VoiceTileParts::playSymbol(playing),
                            centredSquare(parts.play, KitIcons::boxFor(circleSide)), ink);
            // Drawn in the bubble's fill, because the arc lies inside the button, which is filled
            // with the ink; in the ink it would not be seen.
            if (playing.isBuffering)
                bufferingArc(p, circle, fill, playing.loadFraction);
            // Listened messages draw their bars and mark in the read ticks' blue.
            const QColor barColor = t.voice.listened
                ? kitColor(TickColors::read(style.colors.palette,
                                            RGBAColor{fill.redF(), fill.greenF(), fill.blueF(), 1}))
                : ink;
            // The waveform gets the share already played, so the bars move on with the same state
            // that gave the time text.
            const WaveformBars bars{t.bars, playing.progress(), barColor, {}};
            bars.paint(p, parts.bars);
            // An unheard message has a paler microphone than its bars; a heard one uses the tick
            // colour at full strength for both.
            voiceMic(p, parts.mic, t.voice.listened ? barColor : withOpacity(ink, 0.7));
            p.setPen(withOpacity(ink, 0.8));
            p.setFont(style.captionDigits);
            p.drawText(parts.time, Qt::AlignLeft | Qt::AlignVCenter, t.detail);
            if (parts.failed) {
                // "Не удалось воспроизвести": a small ring with a stroke, after the time.
                const QRectF mark = *parts.failed;
                p.save();
                p.setPen(QPen(withOpacity(ink, 0.8), 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
                p.drawLine(QPointF(mark.center().x(), mark.top() + 2.8), QPointF(mark.center().x(), mark.center().y() + 1));
                p.drawPoint(QPointF(mark.center().x(), mark.bottom() - 2.6));
                p.restore();
            }
            if (parts.speed) {
                // In the row's colour, as the rest of the row.
                p.setPen(ink);
                p.setFont(voiceSpeedFont(style));
                p.drawText(*parts.speed, Qt::AlignRight | Qt::AlignVCenter, title(playing.speed));
            }
            break;
        }
        case AttachmentTile::Kind::pending: {
            // The ring itself is drawn in paintRings; its room is left free here, so the title
            // starts at the same place with or without it.
            const double side = pendingMarkSide(t.ring.has_value(), style);
            const QRectF mark(r.left(), r.center().y() - side / 2, side, side);
            if (!t.ring)
                kindSymbol(p, mark, t.symbol, ink, pendingSymbolSide * style.textScale);
            const QRectF text(mark.right() + pendingRowSpacing, r.top(), r.right() - mark.right() - pendingRowSpacing,
                              r.height());
            p.setPen(ink);
            p.setFont(style.callout);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(style.callout).elidedText(t.title, Qt::ElideMiddle, text.width()));
            break;
        }
        case AttachmentTile::Kind::file: paintFileRow(p, t, ink, fill, accent, style, false); break;
        case AttachmentTile::Kind::contact: {
            // On its own plate: the teal person square, then the name and the phone.
            const QRectF r = t.rect;
            QPainterPath plate;
            plate.addRoundedRect(r, contactRadius, contactRadius);
            p.fillPath(plate, withOpacity(style.colors.surface, 0.92));
            const QRectF inner = r.adjusted(contactPadding, contactPadding, -contactPadding, -contactPadding);
            const double symbol = contactSymbol * style.textScale;
            const QRectF square(inner.left(), inner.center().y() - symbol / 2, symbol, symbol);
            KitIcons::paint(p, QStringLiteral("person.crop.square.fill"), centredSquare(square, KitIcons::boxFor(symbol)),
                            systemColor(SystemColor::teal, style.colors.palette.isDark()));
            const double left = square.right() + contactSpacing;
            // With the tile's paddings, symbol and spacing taken off, this is the width rowTile
            // broke the name to.
            const double width = std::max(1.0, inner.right() - left);
            const double titleLine = feedLineHeight(style.headline);
            const double captionLine = feedLineHeight(style.caption);
            // The same sum as in rowTile, so the text block fits the height that was given to the
            // tile and sits in its middle.
            const double block = std::max<qsizetype>(1, t.lines.size()) * titleLine + contactLineSpacing + captionLine;
            double y = inner.center().y() - block / 2;
            // On its own plate, not the bubble: the plate's text colour, whatever the bubble's ink.
            p.setPen(style.colors.text);
            p.setFont(style.headline);
            for (const QString& line : t.lines) {
                p.drawText(QRectF(left, y, width, titleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += titleLine;
            }
            y += contactLineSpacing;
            p.setFont(style.caption);
            // The second line is not wrapped in the layout, so a long phone or state text is cut
            // here.
            p.drawText(QRectF(left, y, width, captionLine), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(style.caption).elidedText(t.detail, Qt::ElideRight, width));
            break;
        }
        }
    }
    p.restore();
}

// The moving part of a tile that still loads, to be painted over what paint drew. A new phase
// needs only this pass, and the tiles without a running load are skipped.
void MessageAttachmentsLayout::paintSpinners(QPainter& p, const QPointF& topLeft, const QColor& ink, int phase,
                                             const FeedStyle& style) const
{
    for (const AttachmentTile& t : m_tiles) {
        if (t.load != PictureLoad::loading)
            continue;
        // Here the rectangle is moved and not the painter, since the count below needs a painter
        // moved on its own.
        FeedGlyphs::spinner(p, spinnerRect(t).translated(topLeft), withOpacity(ink, 0.6), phase);
        if (t.badge.isEmpty())
            continue;
        // The album's "+N" cell: the spinner turns under its shade, the count over both.
        p.save();
        p.translate(topLeft);
        // Narrows the clip the painter already has instead of replacing it, so a caller that
        // repaints only part of the block does not get the shade laid a second time over the rest.
        p.setClipPath(mediaClip(t), Qt::IntersectClip);
        paintAlbumCount(p, t, style);
        p.restore();
    }
}

// Draws the upload progress over the block paint has drawn. One fraction serves the whole message:
// with several attachments on their way, every ring stands at the same point.
void MessageAttachmentsLayout::paintRings(QPainter& p, const QPointF& topLeft, const QColor& ink,
                                          std::optional<double> fraction, qint64 msShown) const
{
    for (const AttachmentTile& t : m_tiles) {
        if (!t.ring)
            continue;
        // Over a picture the ring is white, since the colours under it are unknown; in a plain row
        // it takes the bubble's ink and the row's own line width.
        const bool overMedia = t.kind != AttachmentTile::Kind::pending;
        const UploadRing ring{QString(), overMedia ? QColor(Qt::white) : ink, overMedia,
                              overMedia ? mediaRingLine : rowRingLine};
        ring.paint(p, t.ring->translated(topLeft), fraction, msShown);
    }
}

} // namespace qelt
