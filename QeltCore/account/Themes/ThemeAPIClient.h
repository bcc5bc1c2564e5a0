#pragma once
// The theme service over the REST client: GET "/themes", remembered per user for the
// next start, and POST "/themes/apply/<id>" to tell the server the user's theme.

#include "Themes/ThemeAPI.h"

namespace qelt {

class APIClient;

class ThemeAPIClient final : public ThemeAPI {
public:
    // The client must outlive this one.
    explicit ThemeAPIClient(APIClient& api) : m_api(api) {}

    // Only an answer that reads as a theme list replaces the remembered one; any other
    // answer fails (DecodingError) and leaves the last good list in place.
    QCoro::Task<QList<ServerTheme>> fetchThemes() override;
    // The id goes as one escaped path segment; one that cannot be a segment (empty,
    // "." or "..") is refused with ValidationError before anything is sent.
    QCoro::Task<void> applyTheme(QString id) override;
    std::optional<QList<ServerTheme>> savedThemes() override;

private:
    APIClient& m_api;
};

} // namespace qelt
