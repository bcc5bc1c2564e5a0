/*
 * Shows the first attachment of a quoted message as a small box, from the stored copy and not from
 * the message it was handed. A new message or admission source goes through admit, which starts a
 * fresh admission; each answer of that admission runs resolve, which picks the attachment, sets
 * the words and visibility and calls load. The thumbnail arrives later through a callback and is
 * dropped if the box has moved on. Until then, or without one, paintEvent draws the mark of the
 * kind.
 */
#include "ChatFeed/MacQuoteAttachment122.h"

#include "Api/AppConfig.h"
#include "Api/SecureAddress.h"
#include "ChatFeed/MacMessageAdmission121.h"
#include "Chats/ContactCard110.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

MacQuoteAttachment122::MacQuoteAttachment122(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quoteAttachment"));
    setFixedSize(side, side);
    // Stays hidden until resolve finds an attachment to show.
    hide();
    // The mark follows the text scale and the colours the theme.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

MacQuoteAttachment122::~MacQuoteAttachment122() = default;

void MacQuoteAttachment122::setServer(const QUrl& server)
{
    m_server = server;
    load();
}

void MacQuoteAttachment122::setPictures(FeedPictureSource* pictures)
{
    m_pictures = pictures;
    load();
}

void MacQuoteAttachment122::setAdmissions(MessageAdmissionSource* admissions)
{
    if (admissions == m_admissions)
        return;
    m_admissions = admissions;
    admit();
}

void MacQuoteAttachment122::setMessage(const std::optional<ChatMessage>& message)
{
    if (message == m_message)
        return;
    m_message = message;
    admit();
}

// Asked anew under the sign-in of now; until the stored copy is back nothing is shown.
void MacQuoteAttachment122::admit()
{
    // The old admission goes first, so none of its signals can reach resolve for the new message.
    m_admission.reset();
    if (m_message && !m_message->attachments.empty() && m_admissions) {
        m_admission = std::make_unique<MacMessageAdmission121>(*m_admissions, *m_message, false, true);
        connect(m_admission.get(), &MacMessageAdmission121::settled, this, &MacQuoteAttachment122::resolve);
    }
    // Run at once as well: with no answer in yet, this clears the former attachment instead of
    // leaving it up during the read.
    resolve();
}

void MacQuoteAttachment122::resolve()
{
    std::optional<Attachment> first;
    if (m_admission && m_admission->admitted() && !m_admission->admitted()->attachments.empty())
        first = m_admission->admitted()->attachments.front();
    // Compared before the move overwrites the old value. The signal waits until the end, when the
    // tooltip and visibility already match the new attachment.
    const bool same = first == m_attachment;
    m_attachment = std::move(first);
    const QString text = m_attachment ? label(*m_attachment) : QString();
    // A file's name is the sender's: a tip would render one that looks like markup.
    setToolTip(plainToolTip(text));
    setAccessibleName(text);
    setVisible(m_attachment.has_value());
    // Each move of the stored messages fetches the thumbnail again (mostly from the cache).
    load();
    if (!same)
        Q_EMIT attachmentChanged();
}

QString MacQuoteAttachment122::label(const Attachment& attachment)
{
    const QString file = attachment.name && !attachment.name->isEmpty() ? *attachment.name : QStringLiteral("Файл");
    // A contact card reads as the file it is.
    if (ContactCard110::isContact(attachment))
        return file;
    if (attachment.kind == u"image")
        return QStringLiteral("Фото");
    if (attachment.kind == u"video")
        return QStringLiteral("Видео");
    if (attachment.kind == u"audio")
        return QStringLiteral("Голосовое сообщение");
    return file;
}

QString MacQuoteAttachment122::caption(const Attachment& attachment)
{
    if (ContactCard110::isContact(attachment))
        return attachment.contactName && !attachment.contactName->isEmpty() ? *attachment.contactName
                                                                            : QStringLiteral("Контакт");
    return label(attachment);
}

QString MacQuoteAttachment122::symbolName(const Attachment& attachment)
{
    if (ContactCard110::isContact(attachment))
        return QStringLiteral("person.crop.rectangle");
    if (attachment.kind == u"image")
        return QStringLiteral("photo");
    if (attachment.kind == u"video")
        return QStringLiteral("video.fill");
    if (attachment.kind == u"audio")
        return QStringLiteral("mic.fill");
    return QStringLiteral("doc.fill");
}

std::optional<Attachment> MacQuoteAttachment122::thumbnailSource(const Attachment& attachment)
{
    return thumbnailSource(attachment, QUrl(AppConfig::apiBaseURL()));
}

std::optional<Attachment> MacQuoteAttachment122::thumbnailSource(const Attachment& attachment, const QUrl& server)
{
    const bool image = attachment.kind == u"image";
    if (!image && attachment.kind != u"video")
        return std::nullopt;
    // A local photo is its own thumbnail source and skips the address rules below; a local video
    // does not.
    if (image && attachment.isLocal())
        return attachment;
    if (!attachment.thumbUrl || *attachment.thumbUrl == attachment.url)
        return std::nullopt;
    // The address a sender wrote decides nothing else: the server's uploads only.
    const QString written = attachment.thumbUrl->trimmed();
    // A text starting with two slashes passes here too; what it resolves to must still match the
    // server's host below.
    if (!written.startsWith(u'/') && !written.startsWith(QLatin1String("https://"))
        && !written.startsWith(QLatin1String("http://")))
        return std::nullopt;
    const QString base = server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    const std::optional<QUrl> address = AppConfig::resolveMediaURL(written, base);
    if (!address || !address->userInfo().isEmpty() || address->host() != server.host()
        || !address->path().startsWith(QLatin1String("/uploads/")))
        return std::nullopt;
    if (address->scheme() != u"https" && !SecureAddress::isLoopbackHost(address->host()))
        return std::nullopt;
    // The plain comparison above misses one address written in two ways. A thumbUrl of
    // /uploads/a/../film.mp4 and a url of /uploads/film.mp4 become equal once the path segments
    // are normalized, so no preview is given.
    const std::optional<QUrl> full = AppConfig::resolveMediaURL(attachment.url, base);
    if (full && address->adjusted(QUrl::NormalizePathSegments) == full->adjusted(QUrl::NormalizePathSegments))
        return std::nullopt;
    // Only the preview: the full photo or film is never fetched for a 40-point box.
    Attachment preview = attachment;
    preview.url.clear();
    return preview;
}

void MacQuoteAttachment122::load()
{
    // Deleting the context clears the QPointer, so a late answer of the former load no longer
    // matches m_load.
    delete m_load;
    // Emptied before the early returns, so an attachment without a usable address falls back to
    // its mark.
    m_thumbnail = QImage();
    update();
    if (!m_attachment || !m_pictures)
        return;
    const std::optional<Attachment> source =
        m_server ? thumbnailSource(*m_attachment, *m_server) : thumbnailSource(*m_attachment);
    const std::optional<QUrl> address = source ? m_pictures->address(*source) : std::nullopt;
    if (!address)
        return;
    auto* context = new QObject(this);
    m_load = context;
    const Attachment expected = *m_attachment;
    m_pictures->load(*address, context, [this, context, expected](const QImage& image) {
        // Both tests are needed: the context tells this load from a later one, the copy tells
        // whether the attachment is still the one it was started for.
        if (m_load != context || m_attachment != expected || image.isNull())
            return;
        // A 4000 by 3000 picture is kept as 112 by 84; one of 100 by 80 stays as it came.
        m_thumbnail = image.width() > thumbnailSide || image.height() > thumbnailSide
                          ? image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : image;
        update();
    });
}

void MacQuoteAttachment122::paintEvent(QPaintEvent*)
{
    if (!m_attachment)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    p.fillPath(shape, withOpacity(colors.text, 0.1));
    if (!m_thumbnail.isNull()) {
        // Fills the box, keeping the picture's proportions; the middle is what shows.
        const QSizeF fitted = QSizeF(m_thumbnail.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 112 by 84 thumbnail is scaled to about 53.3 by 40 and starts at x = 20 - 26.7 = -6.7;
        // the clip cuts the overhang on both sides.
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.setClipPath(shape);
        p.drawImage(target, m_thumbnail);
        return;
    }
    // The kind's mark is set in the system font: it grows with the text scale.
    const double glyph = KitIcons::boxFor(symbolSize * ViewTheme::current().textScale());
    KitIcons::paint(p, symbolName(*m_attachment),
                    QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
                    colors.text);
}

} // namespace qelt
