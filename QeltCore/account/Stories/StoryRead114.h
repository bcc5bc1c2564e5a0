#pragma once
// The read side of the versioned stories contract: pages of stories with the
// server's capabilities and a continuation cursor, each story with its author,
// read so strictly that one bad key or value refuses the whole answer.

#include "Stories/StoryContract114.h"
#include "Support/Error.h"
#include "Values/Date.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

// The refusals of an answer (invalidContract) or of the reader's own request values
// (invalidQuery), and of the paging reads' budget and cycles. No user text.
class StoryReadError114 final : public Error {
public:
    enum class Case { invalidContract, invalidQuery, paginationLimit, paginationCycle };
    explicit StoryReadError114(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    QString description() const override;
    friend bool operator==(const StoryReadError114& a, const StoryReadError114& b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

struct StoryRead114 {
    // `public_` is "public" on the wire; `legacy_public` lives under the public uploads.
    enum class Audience { contacts, public_, legacy_public };
    // The feed a reader asks for.
    enum class Scope { contacts, public_ };

    struct Capabilities {
        bool contactsMatching114 = false;

        // Throws StoryReadError114 invalidContract.
        static Capabilities read(const JSONValue& json);
        friend bool operator==(const Capabilities&, const Capabilities&) = default;
    };

    // The opaque continuation token, sent back exactly as received.
    struct Cursor {
        QString rawValue;

        // Base64url of the JSON [milliseconds, story id], canonical and unpadded;
        // throws StoryReadError114 invalidQuery otherwise.
        static Cursor read(const QString& text);
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    struct Author {
        QString id;
        QString firstName;
        std::optional<QString> middleName;
        QString lastName;
        std::optional<QString> avatarURL;

        friend bool operator==(const Author&, const Author&) = default;
    };

    struct Item {
        QString id;
        Audience audience = Audience::public_;
        StoryContract114::Kind kind = StoryContract114::Kind::photo;
        bool protectedMedia = false;
        QString originalPath; // "videoUrl", for photos too
        std::optional<QString> thumbnailPath;
        std::optional<QString> caption;
        std::optional<qint64> durationMs;
        std::optional<qint64> width;
        std::optional<qint64> height;
        qint64 views = 0;
        qint64 likes = 0;
        qint64 comments = 0;
        bool likedByMe = false;
        bool mine = false;
        Author author;
        Date createdAt;
        std::optional<Date> expiresAt;

        // Throws StoryReadError114 invalidContract.
        static Item read(const JSONValue& json);
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Page {
        Capabilities capabilities;
        std::vector<Item> items;
        std::optional<Cursor> nextCursor; // none on the last page

        // Throws StoryReadError114: invalidQuery for a limit outside 1...30, else
        // invalidContract for anything the answer breaks.
        static Page read(const JSONValue& json, qint64 limit);
        friend bool operator==(const Page&, const Page&) = default;
    };
};

template<>
inline constexpr std::array<StoryRead114::Audience, 3> allCases<StoryRead114::Audience>{
    StoryRead114::Audience::contacts, StoryRead114::Audience::public_, StoryRead114::Audience::legacy_public};
QString rawValue(StoryRead114::Audience audience);
template<>
std::optional<StoryRead114::Audience> fromRawValue<StoryRead114::Audience>(QStringView raw);

template<>
inline constexpr std::array<StoryRead114::Scope, 2> allCases<StoryRead114::Scope>{StoryRead114::Scope::contacts,
                                                                                  StoryRead114::Scope::public_};
QString rawValue(StoryRead114::Scope scope);
template<>
std::optional<StoryRead114::Scope> fromRawValue<StoryRead114::Scope>(QStringView raw);

} // namespace qelt
