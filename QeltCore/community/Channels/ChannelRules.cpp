#include "Channels/ChannelRules.h"

#include "Api/APIError.h"
#include "Values/Trimming.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace qelt {

namespace {
const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
}

int ChannelRules::graphemes(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool ChannelRules::validAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z][a-z0-9_]{3,39}\\z"));
    return pattern.match(text).hasMatch();
}

bool ChannelRules::validBotName(const QString& name)
{
    return !trimmed(name).isEmpty() && graphemes(name) <= nameLimit;
}

bool ChannelRules::canCreate(const QString& name, const QString& slug, const QString& description)
{
    return !trimmed(name).isEmpty() && graphemes(name) <= nameLimit && validAddress(slug)
        && graphemes(description) <= descriptionLimit;
}

bool ChannelRules::validPost(const QString& text, int mediaCount)
{
    return !trimmed(text).isEmpty() && graphemes(text) <= postLimit && mediaCount >= 0 && mediaCount <= mediaLimit;
}

QString ChannelRules::error(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.status() == 404 && error.as<APIError::Http>())
            return QStringLiteral("Сервер пока этого не умеет — скоро обновим");
        return error.userMessage();
    } catch (...) {
    }
    return networkText;
}

QCoro::Task<void> WeatherScreenRefresh::run(bool enabled, Sleep sleep, Refresh refresh, CancelToken cancel)
{
    if (!enabled || cancel.isCancelled())
        co_return;
    for (;;) {
        try {
            auto sleeping = sleep(intervalNanoseconds);
            co_await std::move(sleeping);
        } catch (...) {
            co_return;
        }
        if (cancel.isCancelled())
            co_return;
        auto refreshing = refresh();
        co_await std::move(refreshing);
        if (cancel.isCancelled())
            co_return;
    }
}

} // namespace qelt
