/*
 * Builds the list of ICE servers for a call, either from a server's JSON answer or from locally
 * configured hosts and one account. An answer is taken whole or not at all: one malformed entry,
 * or no TURN server among them, gives none. The fallback reads its JSON text from the environment
 * first and from the user defaults second, and is worked out once per process.
 */
#include "CallEngine/IceConfig.h"

#include "Settings/UserDefaults.h"
#include "Values/Trimming.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcIce, "ru.soluvan.qelt.calls")

// Coercions of the value model would read a number as a text: the answer's texts must be texts.
std::optional<QString> text(const JSONValue* value)
{
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

// Trimming serves the blank test alone; the text is returned as it came.
std::optional<QString> address(const JSONValue* value)
{
    auto result = text(value);
    if (!result || trimmed(*result).isEmpty())
        return std::nullopt;
    return result;
}

bool isTurn(const QString& url)
{
    return url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"));
}

struct Entries {
    QList<CallIceServer> servers;
    bool anyTurn = false;
};

std::optional<Entries> readEntries(const JSONValue& answer)
{
    // A missing list, a list that is not an array and an empty list all end the same way, with no
    // entries.
    const JSONArray* list = answer["iceServers"].array();
    if (!answer.object() || !list || list->empty())
        return std::nullopt;
    Entries entries;
    for (const JSONValue& element : *list) {
        if (!element.object())
            return std::nullopt;
        CallIceServer server;
        const JSONValue& urls = element["urls"];
        // The urls member may be an array or a single text; both end up as a list with at least
        // one address.
        if (const JSONArray* many = urls.array()) {
            if (many->empty())
                return std::nullopt;
            for (const JSONValue& one : *many) {
                auto url = address(&one);
                if (!url)
                    return std::nullopt;
                server.urls.append(*url);
            }
        } else if (auto url = address(&urls)) {
            server.urls.append(*url);
        } else {
            return std::nullopt;
        }
        // One TURN address is enough to make the entry need a username and a credential. An entry
        // with STUN addresses alone passes without them, and whatever account it carries is not
        // copied.
        if (std::any_of(server.urls.cbegin(), server.urls.cend(), isTurn)) {
            auto username = text(element.find(u"username"));
            auto credential = text(element.find(u"credential"));
            if (!username || username->isEmpty() || !credential || credential->isEmpty())
                return std::nullopt;
            server.username = std::move(username);
            server.credential = std::move(credential);
            entries.anyTurn = true;
        }
        entries.servers.append(std::move(server));
    }
    return entries;
}

} // namespace

std::optional<QList<CallIceServer>> IceConfig::parse(const JSONValue& answer)
{
    auto entries = readEntries(answer);
    // STUN entries alone are refused here: a list with just a stun: address parses, but anyTurn
    // stays false and the caller gets none.
    if (!entries || !entries->anyTurn)
        return std::nullopt;
    return std::move(entries->servers);
}

QList<CallIceServer> IceConfig::fallbackFrom(const std::optional<QString>& environment,
                                             const std::optional<QString>& preference)
{
    for (const auto& candidate : {environment, preference}) {
        // The first candidate that is not blank decides. If it turns out unreadable the result is
        // an empty list; the second candidate is not tried.
        if (!candidate || trimmed(*candidate).isEmpty())
            continue;
        std::optional<QString> turnHost, turnsHost, stunHost, username, credential;
        try {
            const JSONValue config = JSONValue::fromData(candidate->toUtf8());
            const auto member = [&config](const char16_t* key) -> std::optional<QString> {
                // JSON that is not an object reads as having no members, so it ends at the same
                // check as a missing or blank member.
                auto value = text(config.object() ? config.find(key) : nullptr);
                if (!value || trimmed(*value).isEmpty())
                    return std::nullopt;
                return value;
            };
            turnHost = member(u"turnHost");
            turnsHost = member(u"turnsHost");
            stunHost = member(u"stunHost");
            username = member(u"username");
            // A parse error leaves all five values unset, and the check below handles it together
            // with incomplete settings.
            credential = member(u"credential");
        } catch (const JSONParseError&) {
        }
        if (!turnHost || !turnsHost || !stunHost || !username || !credential) {
            // The message leaves out the configured text, which may hold the account's credential.
            qCWarning(lcIce, "fallback ICE servers: the configured hosts or account are unreadable; none are used");
            return {};
        }
        // With turnHost "a", turnsHost "b" and stunHost "c" this gives stun:a:3478, stun:c:19302
        // and one TURN entry with four addresses, three on a and the last, turns:b:443, over TCP.
        // The STUN entries carry no account.
        return {
            {{QStringLiteral("stun:") + *turnHost + QStringLiteral(":3478")}, std::nullopt, std::nullopt},
            {{QStringLiteral("stun:") + *stunHost + QStringLiteral(":19302")}, std::nullopt, std::nullopt},
            {{QStringLiteral("turn:") + *turnHost + QStringLiteral(":3478?transport=udp"),
              QStringLiteral("turn:") + *turnHost + QStringLiteral(":3478?transport=tcp"),
              QStringLiteral("turns:") + *turnHost + QStringLiteral(":5349"),
              QStringLiteral("turns:") + *turnsHost + QStringLiteral(":443?transport=tcp")},
             username,
             credential},
        };
    }
    return {};
}

const QList<CallIceServer>& IceConfig::fallback()
{
    // A static local is initialised once, on first use, and safely across threads. A later change
    // to the variable or the preference has no effect until the process restarts, and the returned
    // reference stays valid.
    static const QList<CallIceServer> list = [] {
        const QByteArray name = fallbackEnvironmentVariable.toLatin1();
        std::optional<QString> environment;
        if (qEnvironmentVariableIsSet(name.constData()))
            environment = qEnvironmentVariable(name.constData());
        std::optional<QString> preference;
        // The stored preference is read just when the variable is unset or blank, the same test by
        // which fallbackFrom passes over a candidate.
        if (!environment || trimmed(*environment).isEmpty())
            preference = UserDefaults().string(fallbackKey);
        return fallbackFrom(environment, preference);
    }();
    return list;
}

} // namespace qelt
