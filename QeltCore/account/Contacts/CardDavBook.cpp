/*
 * Exchanges XML with a CardDAV server and turns the answer into phone-book entries. A caller
 * passes one of the two query bodies to send, gives the reply's body to parse, and hands the
 * resulting cards to entries, which leaves the vCard reading to VCardBook. No state is kept
 * between calls, and the size bounds come from VCardBook at both the download and the parsing.
 */
#include "Contacts/CardDavBook.h"

#include "Api/PrivateNetworkManager.h"
#include "Contacts/VCardBook.h"

#include <QCoro/QCoroNetworkReply>
#include <QtCore/QBuffer>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace qelt {

namespace {

const QString davNS = QStringLiteral("DAV:");
const QString cardNS = QStringLiteral("urn:ietf:params:xml:ns:carddav");

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name that is no address literal gives a null QHostAddress, so names other than
    // localhost count as remote without being looked up.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// "HTTP/1.1 200 OK" → 200; 0 when it says nothing readable.
int statusCode(const QString& line)
{
    // simplified() drops the line breaks and indents an XML element may hold around its text, so
    // the code is the second part.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

} // namespace

bool CardDavBook::allowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopback(url.host()));
}

QByteArray CardDavBook::cardsQuery()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<C:addressbook-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">\n"
        "  <D:prop><D:getetag/><C:address-data/></D:prop>\n"
        "</C:addressbook-query>\n");
}

QByteArray CardDavBook::syncTokenQuery()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:sync-token/></D:prop></D:propfind>\n");
}

std::optional<CardDavBook::Answer> CardDavBook::parse(const QByteArray& body)
{
    if (body.size() > VCardBook::maxBytes)
        return std::nullopt;
    QXmlStreamReader xml(body);
    Answer answer;
    bool multistatus = false;
    qint64 bytes = 0;
    // Within one propstat: its vCard data and sync token wait for its status.
    std::optional<QByteArray> card;
    std::optional<QString> token;
    int status = 0;
    bool inPropstat = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView ns = xml.namespaceUri();
            const QStringView name = xml.name();
            if (ns == davNS && name == u"multistatus") {
                multistatus = true;
            } else if (ns == davNS && name == u"propstat") {
                inPropstat = true;
                card.reset();
                token.reset();
                status = 0;
            } else if (ns == davNS && name == u"status" && inPropstat) {
                status = statusCode(xml.readElementText());
            } else if (ns == cardNS && name == u"address-data" && inPropstat) {
                card = xml.readElementText(QXmlStreamReader::IncludeChildElements).toUtf8();
            } else if (ns == davNS && name == u"sync-token") {
                const QString text = xml.readElementText().trimmed();
                if (inPropstat)
                    token = text;
                else if (!text.isEmpty())
                    answer.syncToken = text; // a sync-collection report's own token
            }
        } else if (xml.isEndElement() && xml.namespaceUri() == davNS && xml.name() == u"propstat") {
            inPropstat = false;
            if (status == 200) {
                if (card && !card->trimmed().isEmpty() && int(answer.cards.size()) < VCardBook::maxCards) {
                    bytes += card->size();
                    // The total also grows by a card that is left out, so once it passes the bound
                    // no later card is taken, however small.
                    if (bytes <= VCardBook::maxBytes)
                        answer.cards.push_back(std::move(*card));
                }
                if (token && !token->isEmpty())
                    answer.syncToken = std::move(*token);
            }
        }
    }
    // A body cut off midway is an XML error too, so the cards read up to there are discarded
    // rather than passed on as the whole book.
    if (xml.hasError() || !multistatus)
        return std::nullopt;
    return answer;
}

std::vector<PhoneBookEntry> CardDavBook::entries(const Answer& answer)
{
    QByteArray joined;
    for (const QByteArray& card : answer.cards) {
        // Trimming and then adding one line break puts each card's END:VCARD and the next card's
        // BEGIN:VCARD on lines of their own.
        joined += card.trimmed();
        joined += "\r\n";
    }
    return VCardBook::parse(joined);
}

QCoro::Task<CardDavBook::Reply> CardDavBook::send(QUrl url, QByteArray method, int depth, QByteArray body,
                                                  QString login, QString password)
{
    // Tested before the request is built, so the password is not sent to an address the rule
    // refuses.
    if (!allowedURL(url))
        co_return Reply{};
    PrivateNetworkManager manager = privateNetworkManager({});
    QNetworkRequest request = privateNetworkRequest(url);
    // The timeout measures time without progress, not the whole exchange: a slow download goes on
    // as long as bytes arrive within each 30 seconds.
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Depth", QByteArray::number(depth));
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    request.setRawHeader("Authorization", "Basic " + (login + QLatin1Char(':') + password).toUtf8().toBase64());
    auto* payload = new QBuffer;
    payload->setData(body);
    payload->open(QIODevice::ReadOnly);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager->sendCustomRequest(request, method, payload));
    // The network manager reads the buffer while it sends, so the buffer must live as long as the
    // reply. As its child it is deleted with it.
    payload->setParent(reply.get());
    QNetworkReply* raw = reply.get();
    QByteArray data;
    bool tooLarge = false;
    const auto take = [&] {
        const QByteArray chunk = raw->readAll();
        if (tooLarge)
            return;
        if (data.size() + chunk.size() > VCardBook::maxBytes) {
            // Set before abort(), which makes the reply emit finished: the coroutine that resumes
            // on it must already see the flag. A body of exactly maxBytes still passes.
            tooLarge = true;
            raw->abort();
            return;
        }
        data += chunk;
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    // Collects what arrived with the end of the reply and was not yet read on readyRead.
    take();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP answer came. An HTTP refusal such as 401 is returned with its
    // own status and body.
    if (tooLarge || status == 0)
        co_return Reply{};
    co_return Reply{status, std::move(data)};
}

} // namespace qelt
