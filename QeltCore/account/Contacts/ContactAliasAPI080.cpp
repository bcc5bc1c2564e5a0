#include "Contacts/ContactAliasAPI080.h"

#include "Api/OwnerSession.h"
#include "Support/Error.h"

#include <QtCore/QSet>

#include <exception>

namespace qelt {

namespace {

using V = ContactAliasValidation080;
using Response = ContactAliasTransport080::Response;

constexpr qsizetype aliasAnswerLimit = 8388608;
constexpr qsizetype phonesPerBatch = 2000;

const QString aliasesPath = QStringLiteral("/users/me/contact-aliases");
const QString sourcePath = QStringLiteral("/users/me/contact-aliases/source");

APIRequest aliasRequest(HTTPMethod method, const QString& path, std::optional<JSONValue> body = std::nullopt)
{
    return APIRequest(method, path, {}, body ? APIRequest::Body::json(*body) : APIRequest::Body::none(), true,
                      std::nullopt, 10);
}

// The token of the session's generation while its owner still holds. The caller's
// arguments outlive the call: it awaits it at once.
QCoro::Task<QString> aliasBearer(APIClient& api, const ContactAliasSession080& session, const TaskContext& ctx)
{
    const auto holds = [&] {
        return !ctx.isCancelled() && OwnerSession::stillMatches(api, session.ownerID, session.ownershipRevision);
    };
    if (!holds())
        throw CancellationError();
    auto reading = api.broker().bearerAsync(session.authenticationRevision, false);
    const std::optional<TokenBroker::Bearer> bearer = co_await std::move(reading);
    if (!bearer || bearer->access.isEmpty() || !holds())
        throw CancellationError();
    co_return QString(bearer->access);
}

void requireGranted(const PhoneBookAccessCheck& access)
{
    if (!access || access() != PhoneBookAccess::granted)
        throw V(V::Case::permission);
}

Response judgedAnswer(const APIResponse& response)
{
    if (response.data().size() > aliasAnswerLimit)
        throw APIError::transport(URLErrorCode::dataLengthExceedsMaximum,
                                  QStringLiteral("contact alias response too large"));
    return Response{response.status(), response.json()};
}

// Sends with no-store on; the outcome of the exchange is held until the owner is checked again.
QCoro::Task<APIResponse> exchangeHeld(APIClient& api, APIRequest request, QString token, TaskContext ctx,
                                      std::exception_ptr& failure)
{
    request.options.noStore = true;
    try {
        co_return co_await api.transport().send(std::move(request), token, ctx.cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return APIResponse(0, {});
}

QCoro::Task<Response> readExchange(APIClient& api, APIRequest request, ContactAliasSession080 session,
                                   TaskContext ctx)
{
    const QString token = co_await aliasBearer(api, session, ctx);
    std::exception_ptr failure;
    const APIResponse response = co_await exchangeHeld(api, std::move(request), token, ctx, failure);
    co_await aliasBearer(api, session, ctx);
    if (failure)
        std::rethrow_exception(failure);
    co_return judgedAnswer(response);
}

// The exchange of a call that needs the phone book: the access is checked before and
// after the bearer is read and again once the answer is in, and the session after it.
QCoro::Task<APIResponse> grantedExchange(APIClient& api, APIRequest request, ContactAliasSession080 session,
                                         PhoneBookAccessCheck access, TaskContext ctx)
{
    requireGranted(access);
    const QString token = co_await aliasBearer(api, session, ctx);
    requireGranted(access);
    std::exception_ptr failure;
    const APIResponse response = co_await exchangeHeld(api, std::move(request), token, ctx, failure);
    co_await aliasBearer(api, session, ctx);
    requireGranted(access);
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

QCoro::Task<Response> writeExchange(APIClient& api, APIRequest request, ContactAliasSession080 session,
                                    PhoneBookAccessCheck access, TaskContext ctx)
{
    auto exchange = grantedExchange(api, std::move(request), std::move(session), std::move(access), std::move(ctx));
    co_return judgedAnswer(co_await std::move(exchange));
}

QCoro::Task<Response> getAliases(APIClient* api, ContactAliasSession080 session, TaskContext ctx)
{
    co_return co_await readExchange(*api, aliasRequest(HTTPMethod::Get, aliasesPath), std::move(session),
                                    std::move(ctx));
}

QCoro::Task<Response> putAliases(APIClient* api, PhoneBookAccessCheck access, ContactAliasWrite080 write,
                                 ContactAliasSession080 session, TaskContext ctx)
{
    co_return co_await writeExchange(*api, aliasRequest(HTTPMethod::Put, aliasesPath, write.json()),
                                     std::move(session), std::move(access), std::move(ctx));
}

QCoro::Task<Response> getSourceExchange(APIClient* api, ContactAliasSession080 session, TaskContext ctx)
{
    co_return co_await readExchange(*api, aliasRequest(HTTPMethod::Get, sourcePath), std::move(session),
                                    std::move(ctx));
}

QCoro::Task<Response> selectSourceExchange(APIClient* api, PhoneBookAccessCheck access,
                                   ContactAliasSourceSelection080 selection, ContactAliasSession080 session,
                                   TaskContext ctx)
{
    co_return co_await writeExchange(*api, aliasRequest(HTTPMethod::Post, sourcePath, selection.json()),
                                     std::move(session), std::move(access), std::move(ctx));
}

bool isTextOrNull(const JSONValue* value)
{
    return !value || value->isNull() || value->kind() == JSONValue::Kind::String;
}

} // namespace

QCoro::Task<std::optional<ContactAliasSession080>> ContactAliasAPI080::contactAliasSession080(TaskContext ctx) const
{
    if (ctx.isCancelled())
        co_return std::nullopt;
    auto taking = OwnerSession::snapshot(m_api);
    const std::optional<OwnerSession> owner = co_await std::move(taking);
    if (!owner || ctx.isCancelled())
        co_return std::nullopt;
    co_return ContactAliasSession080{owner->ownerID, owner->authenticationRevision, owner->ownershipRevision};
}

ContactAliasTransport080 ContactAliasAPI080::contactAliasTransport080(PhoneBookAccessCheck currentAccess) const
{
    APIClient* client = &m_api;
    ContactAliasTransport080 transport;
    transport.get = [client](ContactAliasSession080 session, TaskContext ctx) {
        return getAliases(client, std::move(session), std::move(ctx));
    };
    transport.put = [client, currentAccess](ContactAliasWrite080 write, ContactAliasSession080 session,
                                            TaskContext ctx) {
        return putAliases(client, currentAccess, std::move(write), std::move(session), std::move(ctx));
    };
    transport.getSource = [client](ContactAliasSession080 session, TaskContext ctx) {
        return getSourceExchange(client, std::move(session), std::move(ctx));
    };
    transport.selectSource = [client, currentAccess](ContactAliasSourceSelection080 selection,
                                                     ContactAliasSession080 session, TaskContext ctx) {
        return selectSourceExchange(client, currentAccess, std::move(selection), std::move(session), std::move(ctx));
    };
    return transport;
}

QCoro::Task<ContactAliasSourceState080> ContactAliasAPI080::getContactAliasSource080(ContactAliasSession080 session,
                                                                                     TaskContext ctx) const
{
    APIClient& api = m_api;
    const Response response =
        co_await readExchange(api, aliasRequest(HTTPMethod::Get, sourcePath), std::move(session), std::move(ctx));
    if (response.status != 200)
        throw APIError::http(response.status, response.body);
    co_return ContactAliasSourceState080::fromJSON(response.body);
}

QCoro::Task<ContactAliasSnapshot080>
ContactAliasAPI080::selectContactAliasSource080(ContactAliasRevision080 baseRevision, ContactAliasSession080 session,
                                                TaskContext ctx) const
{
    APIClient& api = m_api;
    if (baseRevision.decimal() == ContactAliasRevision080::maximumDecimal)
        throw V(V::Case::revision);
    const JSONValue body = ContactAliasSourceSelection080::fromBaseRevision(baseRevision).json();
    const Response response = co_await readExchange(api, aliasRequest(HTTPMethod::Post, sourcePath, body),
                                                    std::move(session), std::move(ctx));
    if (response.status != 200 && response.status != 201)
        throw APIError::http(response.status, response.body);
    co_return ContactAliasSnapshot080::fromJSON(response.body);
}

QCoro::Task<std::vector<ContactMatch>> ContactAliasAPI080::matchContacts080(QStringList phones,
                                                                            ContactAliasSession080 session,
                                                                            PhoneBookAccessCheck currentAccess,
                                                                            TaskContext ctx) const
{
    APIClient& api = m_api;
    requireGranted(currentAccess);
    co_await aliasBearer(api, session, ctx);
    for (const QString& phone : phones) {
        if (!ContactPhone::key(phone))
            throw V(V::Case::entries);
    }
    std::vector<ContactMatch> matches;
    if (phones.isEmpty()) {
        co_await aliasBearer(api, session, ctx);
        co_return matches;
    }

    QSet<QString> seen;
    for (qsizetype start = 0; start < phones.size(); start += phonesPerBatch) {
        const QStringList batch = phones.mid(start, phonesPerBatch);
        QSet<QString> keys;
        JSONArray sent;
        for (const QString& phone : batch) {
            keys.insert(*ContactPhone::key(phone));
            sent.push_back(phone);
        }
        APIRequest request(HTTPMethod::Post, QStringLiteral("/users/match-contacts"), {},
                           APIRequest::Body::json(JSONValue::object({{QStringLiteral("phones"), JSONValue(sent)}})),
                           true, std::nullopt, 10);
        auto exchange = grantedExchange(api, std::move(request), session, currentAccess, ctx);
        const APIResponse response = co_await std::move(exchange);

        const JSONValue body = response.json();
        if (response.status() != 200 && response.status() != 201)
            throw APIError::http(response.status(), body);
        const JSONArray* elements = body.array();
        if (!elements || elements->size() > std::size_t(batch.size()))
            throw V(V::Case::entries);
        for (const JSONValue& element : *elements) {
            const JSONValue* id = element.find(u"id");
            if (!id || id->kind() != JSONValue::Kind::String)
                throw V(V::Case::entries);
            const QString userID = *id->stringValue();
            if (userID == u"vamo-system")
                throw V(V::Case::entries);
            const JSONValue* phone = element.find(u"phone");
            if (!phone || phone->kind() != JSONValue::Kind::String)
                throw V(V::Case::entries);
            const std::optional<QString> key = ContactPhone::key(*phone->stringValue());
            if (!key || !keys.contains(*key))
                throw V(V::Case::entries);
            ContactAliasEntry080::fromUserId(userID, QStringLiteral("validation"));
            if (seen.contains(userID))
                throw V(V::Case::duplicate);
            seen.insert(userID);
            for (QStringView name : {u"login", u"firstName", u"lastName", u"middleName", u"maidenName", u"avatarUrl"}) {
                if (!isTextOrNull(element.find(name)))
                    throw V(V::Case::entries);
            }
            std::optional<ContactMatch> match = ContactMatch::fromJSON(element);
            if (!match)
                throw V(V::Case::entries);
            matches.push_back(std::move(*match));
        }
    }
    co_await aliasBearer(api, session, ctx);
    co_return matches;
}

} // namespace qelt
