/*
 * Finds video links in message text and loads the card for one. extract splits the text into words
 * and hands those that look like links to videoIDFromToken, which accepts a few exact address
 * forms and returns the id. YouTubeMetadata113::fetch asks the endpoint about the canonical
 * address, has cardFromJSON check the answer and then loads the picture; both requests go through
 * boundedGet, which limits type, size and time. Failure or cancellation gives no card, while a
 * missing picture alone still gives one.
 */
#include "VideoLinks/YouTubeLink113.h"

#include "Api/ByteClasses.h"
#include "Api/PrivateNetworkManager.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QCoro/QCoroNetworkReply>

#include <QtCore/QHash>

namespace qelt {

namespace {

const QString bareHost = QStringLiteral("youtube.com");
const QString webHost = QStringLiteral("www.youtube.com");
const QString mobileHost = QStringLiteral("m.youtube.com");
const QString musicHost = QStringLiteral("music.youtube.com");
const QString shortHost = QStringLiteral("youtu.be");

bool isRecognisedHost(const QString& host)
{
    return host == bareHost || host == webHost || host == mobileHost || host == musicHost || host == shortHost;
}

// Takes digits with the letters h, m and s in any order, but at least one digit: "90" and "1m30s"
// pass, "ms" and an empty value do not.
bool isTimeValue(const QString& value)
{
    if (value.toUtf8().size() > 16)
        return false;
    bool digit = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u != 'h' && u != 'm' && u != 's')
            return false;
    }
    return digit;
}

bool isTrimmedPunctuation(QChar c)
{
    switch (c.unicode()) {
    case '(':
    case ')':
    case '[':
    case ']':
    case ',':
    case '.':
    case '!': return true;
    default: return false;
    }
}

} // namespace

QUrl YouTubeLink113::canonicalURL() const
{
    return QUrl(QStringLiteral("https://") + webHost + QStringLiteral("/watch?v=") + videoID);
}

std::optional<QString> YouTubeLink113::videoIDFromToken(QStringView token)
{
    if (token.toUtf8().size() > 2048)
        return std::nullopt;
    // Without escapes the path and query read the same encoded or decoded, so the comparisons
    // below see the text as written.
    if (token.contains(u'%') || token.contains(u'\\'))
        return std::nullopt;
    const QString raw = token.toString();
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https")
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1 || url.hasFragment()
        || raw.contains(u'#'))
        return std::nullopt;
    const QString host = url.host();
    if (!isRecognisedHost(host))
        return std::nullopt;
    if (!raw.startsWith(QLatin1String("https://")))
        return std::nullopt;
    {
        const QStringView rest = QStringView(raw).mid(8);
        qsizetype end = rest.size();
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') {
                end = i;
                break;
            }
        }
        if (rest.left(end) != host)
            return std::nullopt;
    }
    QHash<QString, QString> table;
    // A bare "?" is an empty query, which has no items.
    if (url.hasQuery() && !url.query(QUrl::FullyEncoded).isEmpty()) {
        const QString query = url.query(QUrl::FullyEncoded);
        for (const QString& item : query.split(u'&')) {
            const qsizetype eq = item.indexOf(u'=');
            const QString name = eq < 0 ? item : item.left(eq);
            const QString value = eq < 0 ? QString() : item.mid(eq + 1);
            // A repeated name or an empty value refuses the link, and so does an unknown name, for
            // which ok stays false: "v=abcdefghijk&t=90" passes, "v=abcdefghijk&x=1" does not.
            if (table.contains(name) || value.isEmpty())
                return std::nullopt;
            bool ok = false;
            if (name == u"v")
                ok = value.toUtf8().size() == 11 && !containsNonTokenByte(value);
            else if (name == u"feature")
                ok = value == u"share";
            else if (name == u"si")
                ok = value.toUtf8().size() <= 128 && !containsNonTokenByte(value);
            else if (name == u"t")
                ok = isTimeValue(value);
            if (!ok)
                return std::nullopt;
            table.insert(name, value);
        }
    }
    const QString path = url.path();
    QString candidate;
    if (host == shortHost) {
        if (table.contains(QStringLiteral("v")))
            return std::nullopt;
        // "/abcdefghijk" splits into an empty piece and the id; a trailing slash adds a third
        // piece and is refused.
        const QStringList pieces = path.split(u'/');
        if (pieces.size() != 2 || !pieces[0].isEmpty())
            return std::nullopt;
        candidate = pieces[1];
    } else if (path == u"/watch") {
        if (!table.contains(QStringLiteral("v")))
            return std::nullopt;
        // Returned without the check at the end, because the loop above has already applied it to
        // "v".
        return table.value(QStringLiteral("v"));
    } else {
        if (table.contains(QStringLiteral("v")))
            return std::nullopt;
        const QStringList pieces = path.split(u'/');
        if (pieces.size() != 3 || !pieces[0].isEmpty()
            || (pieces[1] != u"shorts" && pieces[1] != u"embed"))
            return std::nullopt;
        candidate = pieces[2];
    }
    if (candidate.toUtf8().size() != 11 || containsNonTokenByte(candidate))
        return std::nullopt;
    return candidate;
}

std::vector<YouTubeLink113> YouTubeLink113::extract(const QString& text)
{
    std::vector<YouTubeLink113> links;
    // A text that is too long, or has an angle bracket anywhere, yields no links at all, not just
    // fewer.
    if (text.toUtf8().size() > maxTextBytes)
        return links;
    if (text.contains(u'<') || text.contains(u'>'))
        return links;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && qsizetype(links.size()) < maxLinks) {
        while (i < n && text[i].isSpace())
            ++i;
        qsizetype end = i;
        while (end < n && !text[end].isSpace())
            ++end;
        if (end == i)
            break;
        QStringView token = QStringView(text).mid(i, end - i);
        i = end;
        // Both ends are stripped, so "(link)," becomes "link"; other marks such as "?" stay and
        // can make the link fail.
        while (!token.isEmpty() && isTrimmedPunctuation(token.front()))
            token = token.mid(1);
        while (!token.isEmpty() && isTrimmedPunctuation(token.back()))
            token.chop(1);
        // Only a word that can be a link is parsed: most words of a message are not.
        if (!token.startsWith(u"https://"))
            continue;
        const std::optional<QString> id = videoIDFromToken(token);
        if (!id)
            continue;
        // A repeated video is skipped and does not use up one of the maxLinks places.
        if (std::any_of(links.begin(), links.end(), [&](const YouTubeLink113& l) { return l.videoID == *id; }))
            continue;
        links.push_back(YouTubeLink113{*id});
    }
    return links;
}

// MARK: Metadata

QCoro::Task<std::optional<QByteArray>> YouTubeMetadata113::boundedGet(QUrl url, qsizetype limit, QByteArray accept,
                                                                        CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return std::nullopt;
    PrivateNetworkManager manager = privateNetworkManager({});
    QNetworkRequest request = privateNetworkRequest(url);
    request.setRawHeader("Accept", accept);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager->get(request));
    QNetworkReply* raw = reply.get();
    bool refused = false;
    bool accepted = false;
    QByteArray data;
    // The flag is set before abort, which can emit signals at once; the handlers then see it and
    // stop.
    const auto refuse = [&] {
        refused = true;
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        if (refused || accepted)
            return;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            return refuse();
        const QString type =
            QString::fromLatin1(raw->rawHeader("Content-Type")).section(QLatin1Char(';'), 0, 0).trimmed();
        if (type != QString::fromLatin1(accept))
            return refuse();
        // A declared length over the limit saves the download; a missing or false one is caught in
        // take as the bytes arrive.
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            return refuse();
        accepted = true;
    });
    const auto take = [&] {
        const QByteArray chunk = raw->readAll();
        if (refused || chunk.isEmpty())
            return;
        // Bytes are taken only after the headers have passed. The room left is found by
        // subtraction: with a limit of 262,144 and 262,000 held, a chunk of 144 fits and one of
        // 145 refuses the answer.
        if (!accepted || limit - data.size() < chunk.size())
            return refuse();
        data += chunk;
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    // The transfer timeout starts over whenever bytes move, so a slow trickle could go on without
    // end; this timer bounds the whole request.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&] { refuse(); });
    deadline.start(timeoutMs);
    QPointer<QNetworkReply> guarded(raw);
    // The abort is queued, not run inside the call that cancels, and the QPointer is tested again
    // when it runs because the reply may be gone by then.
    CancelToken::Registration onCancel = cancel.onCancel([guarded] {
        QMetaObject::invokeMethod(
            guarded.data(), [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
    });
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    // Picks up whatever is still unread once the reply has finished.
    take();
    onCancel.reset();
    if (cancel.isCancelled() || refused || !accepted || raw->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return data;
}

std::optional<YouTubeCard113> YouTubeMetadata113::cardFromJSON(const QByteArray& body, const QString& videoID,
                                                               Date now, const YouTubeSite113& site)
{
    if (body.size() > maxAnswerBytes)
        return std::nullopt;
    JSONValue json;
    try {
        json = JSONValue::fromData(body);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!json.object())
        return std::nullopt;
    const JSONValue& title = json["title"];
    if (title.kind() != JSONValue::Kind::String)
        return std::nullopt;
    const JSONValue& thumbnail = json["thumbnail_url"];
    // A thumbnail of the wrong type refuses the answer, while a text that is not an accepted
    // address only leaves the card without one.
    if (!thumbnail.isNull() && thumbnail.kind() != JSONValue::Kind::String)
        return std::nullopt;
    YouTubeCard113 card;
    card.videoID = videoID;
    card.title = *title.stringValue();
    card.fetchedAt = now;
    if (thumbnail.kind() == JSONValue::Kind::String) {
        const QString text = *thumbnail.stringValue();
        if (YouTubeCards113::isValidThumbnailAddress(text, videoID, site))
            card.thumbnailURL = QUrl(text, QUrl::StrictMode);
    }
    if (!YouTubeCards113::isValidCard(card, now, site))
        return std::nullopt;
    return card;
}

QCoro::Task<std::optional<YouTubeCard113>> YouTubeMetadata113::fetch(YouTubeLink113 link, CancelToken cancel,
                                                                     std::function<Date()> now,
                                                                     const YouTubeSite113* site)
{
    // The site is held by reference across the waits, so the caller's object must live until the
    // task ends.
    const YouTubeSite113& where = site ? *site : YouTubeSite113::current();
    try {
        QUrl address = where.oembedEndpoint;
        QUrlQuery query;
        // Encoded first, so that the ":", "?" and "=" of the inner address become %3A, %3F and %3D
        // and do not mix with the delimiters of the outer query.
        query.addQueryItem(QStringLiteral("url"),
                           QString::fromLatin1(QUrl::toPercentEncoding(link.canonicalURL().toString())));
        query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
        address.setQuery(query);
        const std::optional<QByteArray> body =
            co_await boundedGet(address, maxAnswerBytes, QByteArrayLiteral("application/json"), cancel);
        if (!body)
            co_return std::nullopt;
        // Read after the answer has come, so the card's lifetime does not include the wait.
        const Date fetchedAt = now ? now() : Date::now();
        std::optional<YouTubeCard113> card = cardFromJSON(*body, link.videoID, fetchedAt, where);
        if (!card || cancel.isCancelled())
            co_return std::nullopt;
        if (!card->thumbnailURL)
            co_return card;
        const std::optional<QByteArray> picture = co_await boundedGet(
            *card->thumbnailURL, YouTubeCard113::maxThumbnailBytes, QByteArrayLiteral("image/jpeg"), cancel);
        // A failed or malformed picture leaves the card usable with its address alone; isValidCard
        // allows that.
        if (picture && YouTubeCards113::isValidThumbnailJPEG(*picture))
            card->thumbnailData = *picture;
        if (cancel.isCancelled())
            co_return std::nullopt;
        co_return card;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace qelt
