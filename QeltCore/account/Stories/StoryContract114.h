#pragma once
// The fixed vocabulary of the versioned stories contract: its prefix and upload
// limit, the media kinds and audiences, the server's records of a staged upload,
// of the author's contact source and of its capabilities, and the bodies the
// client sends. Every reader and builder here yields a checked value or nothing.

#include "Values/Date.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <array>
#include <optional>

namespace qelt {

struct StoryContract114 {
    static inline const QString prefix = QStringLiteral("/api/statuses/stories");
    // The largest story photo or video file (30 MiB); also the largest staged asset.
    static constexpr qint64 maxUploadBytes = 31457280;

    enum class Kind { photo, video };
    // `public_` is "public" on the wire.
    enum class Audience { contacts, public_ };

    // The server's receipt for one uploaded media file.
    struct StagedAsset {
        QString id; // a lower-case version-4 UUID
        qint64 size = 0;
        Kind kind = Kind::photo;

        static std::optional<StagedAsset> read(const JSONValue& json);
        friend bool operator==(const StagedAsset&, const StagedAsset&) = default;
    };

    // Which of the author's devices supplies the contacts of contacts-only stories.
    struct ContactSource {
        QString revision; // a decimal integer as text
        bool selected = false;
        bool isCurrentSource = false;
        bool canWrite = false;
        bool available = false;
        bool complete = false;
        std::optional<Date> validUntil;

        // Keys beyond the read ones are ignored here.
        static std::optional<ContactSource> read(const JSONValue& json);
        friend bool operator==(const ContactSource&, const ContactSource&) = default;
    };

    struct Capabilities {
        bool contactsMatching114 = false;

        static std::optional<Capabilities> read(const JSONValue& json);
        friend bool operator==(const Capabilities&, const Capabilities&) = default;
    };

    // The body of a story creation; only ever made valid.
    struct CreateRequest {
        JSONValue body;

        // Nothing for a caption over 300 UTF-16 units, a duration outside 0...32000
        // or a video thumbnail.
        static std::optional<CreateRequest> make(const StagedAsset& media, const std::optional<StagedAsset>& thumbnail,
                                                 const QString& caption, std::optional<qint64> durationMs,
                                                 Audience audience);
    };

    // The body of a contacts snapshot upload: a full snapshot or a withdrawal.
    struct ContactsSnapshotRequest {
        JSONValue body;

        static std::optional<ContactsSnapshotRequest> make(const QString& baseRevision, bool available, bool complete,
                                                           const QStringList& userIDs);
    };

    static std::optional<JSONValue> sourceSelectionBody(const QString& baseRevision);
    // The received media path when it is exactly this story's original or thumbnail path.
    static std::optional<QString> protectedMediaPath(const JSONValue& value, const QString& storyID, bool thumb);
};

template<>
inline constexpr std::array<StoryContract114::Kind, 2> allCases<StoryContract114::Kind>{
    StoryContract114::Kind::photo, StoryContract114::Kind::video};
QString rawValue(StoryContract114::Kind kind);
template<>
std::optional<StoryContract114::Kind> fromRawValue<StoryContract114::Kind>(QStringView raw);

template<>
inline constexpr std::array<StoryContract114::Audience, 2> allCases<StoryContract114::Audience>{
    StoryContract114::Audience::contacts, StoryContract114::Audience::public_};
QString rawValue(StoryContract114::Audience audience);
template<>
std::optional<StoryContract114::Audience> fromRawValue<StoryContract114::Audience>(QStringView raw);

} // namespace qelt
