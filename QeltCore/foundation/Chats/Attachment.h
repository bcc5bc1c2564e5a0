#pragma once
// One file carried by a chat message: a photo, a video, a voice message, a document or a
// contact card. Before upload its url is "file://" followed by the local path.

#include "Chats/ContactCard110.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace qelt {

struct Attachment {
    static inline const QString localFilePrefix = QStringLiteral("file://");
    // The built-in sticker images are written under names that begin so.
    static inline const QString localStickerPrefix116 = QStringLiteral("vamo-sticker116-");
    static constexpr qint64 maxDimension = 100000; // largest accepted width or height

    QString kind = QStringLiteral("file"); // "image", "video", "audio" (voice) or "file"
    QString url;
    std::optional<QString> name;
    std::optional<qint64> size; // bytes
    std::optional<QString> mime;
    std::optional<qint64> durationMs;
    std::optional<std::vector<double>> waveform; // level samples of a voice message
    std::optional<QStringList> listenedBy;       // users who listened to a voice message
    std::optional<qint64> width;                 // 1 to maxDimension
    std::optional<qint64> height;                // 1 to maxDimension
    std::optional<QString> thumbUrl;             // never blank
    std::optional<QString> contactName;          // set together with contactPhones
    std::optional<QStringList> contactPhones;

    // The server's attachment object. Never fails: unusable members take the defaults
    // above, sizes outside 1...maxDimension and a blank thumbUrl are dropped, and the
    // contact card is cleaned (both contact fields absent when nothing is left).
    static Attachment fromJSON(const JSONValue& json);
    // The memberwise form, cleaned as fromJSON cleans; listenedBy is always absent.
    static Attachment make(Attachment fields);

    // The form in a send request: kind and url always, the other set members, the contact
    // card only for a "file" that carries one, never listenedBy.
    JSONValue json() const;

    // The database form: every set field under its own name. Reading applies no cleaning;
    // it throws DecodingError when "kind" or "url" is missing or a value has the wrong kind.
    JSONValue stored() const;
    static Attachment fromStored(const JSONValue& stored);
    static Attachment fromStored(const JSONValue& stored, const QStringList& path);

    bool isLocal() const { return url.startsWith(localFilePrefix); }
    // The file's path, with the escapes of localFileURL undone.
    std::optional<QString> localPath() const;
    // "file://" and the path as it is (spaces and letters unescaped), with only "%", "#"
    // and "?" escaped, so that a URL reader finds the same file. Addresses stored before
    // that escaping read back unchanged unless they hold one of those three escapes.
    static QString localFileURL(const QString& path);
    static QString localPathOf(const QString& fileURL);
    // width / height within 0.5...2.5, when both are above 0.
    std::optional<double> bubbleRatio() const;
    // An "image" or "file" whose mime, address or name says GIF.
    bool isGIF116() const;
    // An "image" whose file name begins with localStickerPrefix116.
    bool isLocalSticker116() const;
    bool isListenedByOtherThan(const QString& userId) const;
    std::optional<ContactCard110> contactCard110() const;
    // What a message of these attachments and no text reads as in a one-line preview:
    // "Фото" ("Фото (3)" for several), "Видео", "Голосовое сообщение", else the first
    // file's name or "Файл"; empty without attachments.
    static QString previewText(const std::vector<Attachment>& attachments);

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

} // namespace qelt
