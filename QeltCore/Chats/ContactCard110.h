#pragma once
// A contact card sent in a chat: a name and phone numbers, cleaned of invisible and
// control characters and cut to sane lengths.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt {

struct Attachment;

struct ContactCard110 {
    static constexpr qsizetype maxNameScalars = 512;    // looked at before cleaning
    static constexpr qsizetype maxNameCharacters = 160; // kept after cleaning
    static constexpr qsizetype maxPhones = 8;           // looked at
    static constexpr qsizetype maxPhoneCharacters = 64;

    QString name;
    QStringList phones;

    // Each text is cut to its first 512 scalars, stripped of control (Cc) and format (Cf)
    // characters, trimmed of white space and line breaks and cut to 160 (phones: 64)
    // characters. Of the first eight phones those that still hold a numeric character are
    // kept, first occurrence first. None when the name is empty and no phone is kept.
    static std::optional<ContactCard110> fromName(const QString& name, const QStringList& phones);

    // A file attachment that carries a card, or names the vCard type or extension.
    static bool isContact(const Attachment& attachment);

    // The first card of a vCard file: its formatted name (else the given and family
    // name) and its phones, as they stand in the file. None when the path is no regular
    // file, is larger than maxVCardBytes or holds no card. A blocking read: workers only.
    static constexpr qint64 maxVCardBytes = 256 * 1024;
    static std::optional<ContactCard110> read(const QString& path);

    friend bool operator==(const ContactCard110&, const ContactCard110&) = default;
};

} // namespace qelt
