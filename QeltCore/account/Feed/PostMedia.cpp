#include "Feed/PostMedia.h"

#include "Api/AppConfig.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace qelt {

namespace {

QString trimmedAddress(QStringView address)
{
    return address.trimmed().toString();
}

std::optional<QString> stringMember(const JSONValue& element, const char* key)
{
    const JSONValue& value = element[key];
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value.stringValue();
}

} // namespace

std::optional<qint64> PostMedia::dimension(const JSONValue& value)
{
    double number = 0;
    switch (value.kind()) {
    case JSONValue::Kind::Int: number = double(*value.intValue()); break;
    case JSONValue::Kind::Double: number = *value.doubleValue(); break;
    case JSONValue::Kind::String: {
        QString text = *value.stringValue();
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
            ++begin;
        while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        // The whole text, and nothing the locale parser would also let through (group
        // separators, other white space).
        static const QRegularExpression decimal(QStringLiteral("\\A[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\z"));
        const QStringView digits = QStringView(text).mid(begin, end - begin);
        if (!decimal.match(digits).hasMatch())
            return std::nullopt;
        bool ok = false;
        number = QLocale::c().toDouble(digits, &ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    default: return std::nullopt;
    }
    if (!std::isfinite(number) || number <= 0 || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(std::trunc(number));
}

std::optional<double> PostPhoto::aspectRatio() const
{
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return double(*width) / double(*height);
}

std::optional<QUrl> PostPhoto::resolvedURL() const
{
    return PostMedia::resolveURL(url);
}

bool PostMedia::isImageLike(QStringView address)
{
    const QString text = trimmedAddress(address);
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("[?#]")), Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    const QString extension = QFileInfo(first).suffix().toLower();
    static const QStringList images{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("heic"),
                                    QStringLiteral("heif"), QStringLiteral("bmp")};
    return images.contains(extension);
}

std::optional<QUrl> PostMedia::resolveURL(QStringView address)
{
    return resolveURL(address, AppConfig::apiBaseURL());
}

std::optional<QUrl> PostMedia::resolveURL(QStringView address, QStringView baseURL)
{
    return AppConfig::resolveMediaURL(address, baseURL);
}

std::vector<PostPhoto> PostMedia::photos(const JSONValue& media)
{
    std::vector<PostPhoto> result;
    auto examine = [&](const JSONValue& element) {
        std::optional<QString> address;
        bool photo = false;
        if (element.kind() == JSONValue::Kind::String) {
            address = element.stringValue();
            photo = isImageLike(*address);
        } else if (element.object()) {
            address = stringMember(element, "url");
            if (!address)
                return;
            std::optional<QString> type = stringMember(element, "kind");
            if (!type)
                type = stringMember(element, "type");
            if (type) {
                photo = *type == QLatin1String("image") || *type == QLatin1String("photo");
            } else if (const std::optional<QString> mime = stringMember(element, "mime")) {
                photo = mime->startsWith(QLatin1String("image/"));
            } else {
                photo = isImageLike(*address);
            }
        } else {
            return;
        }
        if (!photo)
            return;
        const QString trimmed = trimmedAddress(*address);
        if (!resolveURL(trimmed))
            return;
        PostPhoto item{trimmed, std::nullopt, std::nullopt};
        if (element.object()) {
            item.width = PostMedia::dimension(element["width"]);
            item.height = PostMedia::dimension(element["height"]);
        }
        result.push_back(std::move(item));
    };
    if (const JSONArray* array = media.array()) {
        for (const JSONValue& element : *array)
            examine(element);
    } else {
        examine(media);
    }
    return result;
}

} // namespace qelt
