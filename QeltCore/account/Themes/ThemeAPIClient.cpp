#include "Themes/ThemeAPIClient.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"

#include <memory>

namespace qelt {

namespace {
const QString themesPath = QStringLiteral("/themes");
} // namespace

QCoro::Task<QList<ServerTheme>> ThemeAPIClient::fetchThemes()
{
    // Decoded inside the fetch: an answer that is no list throws there, before the
    // client remembers it in place of the last good one.
    auto decoded = std::make_shared<QList<ServerTheme>>();
    APIClient* api = &m_api;
    APIClient::Fetch fetch = [api, decoded](TaskContext ctx) -> QCoro::Task<JSONValue> {
        JSONValue answer = co_await api->get(themesPath, {}, std::move(ctx));
        *decoded = ServerTheme::decodeList(answer);
        co_return answer;
    };
    co_await m_api.remembering(APIClient::cacheKey(themesPath, {}), std::move(fetch));
    co_return QList<ServerTheme>(*decoded);
}

QCoro::Task<void> ThemeAPIClient::applyTheme(QString id)
{
    APIRequest request;
    request.method = HTTPMethod::Post;
    request.path = APIPath::join({u"themes", u"apply", id});
    co_await m_api.send(std::move(request));
}

std::optional<QList<ServerTheme>> ThemeAPIClient::savedThemes()
{
    const auto remembered = m_api.remembered(themesPath);
    if (!remembered)
        return std::nullopt;
    try {
        return ServerTheme::decodeList(*remembered);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qelt
