#pragma once
// A contact card sent in a chat: a name and phone numbers, cleaned of invisible and
// control characters and cut to sane lengths.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt {

struct Attachment;
class JSONValue;

struct ContactCard110 {
    static constexpr qsizetype maxNameScalars = 512;    // looked at before cleaning
    static constexpr qsizetype maxNameCharacters = 160; // kept after cleaning
    static constexpr qsizetype maxPhones = 8;           // looked at
    static constexpr qsizetype maxPhoneCharacters = 64;
    // The largest vCard file or data that is read, and how much of it.
    static constexpr qint64 maxBytes = 65'536;
    static constexpr qsizetype maxVCardLines = 1'024;

    QString name;
    QStringList phones;

    // Each text is cut to its first 512 scalars, stripped of control (Cc) and format (Cf)
    // characters, trimmed of white space and line breaks and cut to 160 (phones: 64)
    // characters. Of the first eight phones those that still hold a numeric character are
    // kept, first occurrence first. None when the name is empty and no phone is kept.
    static std::optional<ContactCard110> fromName(const QString& name, const QStringList& phones);

    // A file attachment that carries a card, or names the vCard type or extension.
    static bool isContact(const Attachment& attachment);

    // The cleaned card of the first vCard in a regular file of 1 to maxBytes bytes;
    // none for anything else. A blocking read: workers only.
    static std::optional<ContactCard110> read(const QString& path);
    // The same of bytes: UTF-8, else ISO-8859-1; at most maxVCardLines lines; its
    // formatted name (else given and family name) and its first eight phones, cleaned.
    static std::optional<ContactCard110> parse(const QByteArray& bytes);

    // {"name": ..., "phones": [...]}, read back as it stands (no cleaning); none for
    // another shape.
    JSONValue json() const;
    static std::optional<ContactCard110> fromJSON(const JSONValue& json);

    friend bool operator==(const ContactCard110&, const ContactCard110&) = default;
};

} // namespace qelt
