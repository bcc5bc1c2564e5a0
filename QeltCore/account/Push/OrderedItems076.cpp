/*
 * Checks media addresses and number lexemes byte by byte and returns accepted text unchanged, so
 * the caller keeps the exact spelling. Address checks compare the host with a list that
 * allowedHosts() settles once through resolveHosts(), then examine the query and each path
 * segment. Number checks share parse(), which reduces a lexeme to digit counts and a power of ten;
 * the two public methods decide from those without going through floating point. Every refusal
 * ends in one of the two throwing helpers.
 */
#include "Push/OrderedItems076.h"

#include "Api/AppConfig.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QUrl>

#include <vector>

namespace qelt {

namespace {

[[noreturn]] void unsupportedURI() { throw OrderedMediaURI076::ValidationError(); }
[[noreturn]] void unsupportedNumber() { throw OrderedNumericLexeme076::ValidationError(); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(char(c)) || c == '.' || c == '_' || c == '~'
           || c == '-';
}

// A lexeme as an integer of count digits times ten to the power of scale, leading zeros not
// counted. "42.000" has count 5, trailingZeros 3 and scale -3; "4.2e1" has count 2 and scale 0. A
// count of 0 means the value is zero, whatever the sign or exponent.
struct Number {
    bool negative = false;
    qint64 count = 0;
    qint64 trailingZeros = 0;
    std::vector<int> prefix;
    qint64 scale = 0;
};

Number parse(const QString& lexeme)
{
    const QByteArray bytes = lexeme.toUtf8();
    if (bytes.isEmpty() || bytes.size() > OrderedNumericLexeme076::maximumRawBytes)
        unsupportedNumber();
    Number n;
    qsizetype i = 0;
    const qsizetype end = bytes.size();
    auto digit = [&](char c) {
        if (n.count == 0 && c == '0')
            return;
        ++n.count;
        n.trailingZeros = (c == '0') ? n.trailingZeros + 1 : 0;
        // Sixteen digits are as many as an accepted integer can have; later ones are just counted,
        // so a long lexeme takes no more memory here.
        if (n.prefix.size() < 16)
            n.prefix.push_back(c - '0');
    };
    if (bytes[i] == '-') {
        n.negative = true;
        ++i;
    }
    if (i >= end || !isDigit(bytes[i]))
        unsupportedNumber();
    // As in JSON, a leading zero stands alone: "0.5" passes, "05" does not.
    if (bytes[i] == '0') {
        ++i;
        if (i < end && isDigit(bytes[i]))
            unsupportedNumber();
    } else {
        while (i < end && isDigit(bytes[i]))
            digit(bytes[i++]);
    }
    qint64 fraction = 0;
    if (i < end && bytes[i] == '.') {
        ++i;
        if (i >= end || !isDigit(bytes[i]))
            unsupportedNumber();
        while (i < end && isDigit(bytes[i])) {
            digit(bytes[i++]);
            ++fraction;
        }
    }
    qint64 exponent = 0;
    if (i < end && (bytes[i] == 'e' || bytes[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < end && (bytes[i] == '+' || bytes[i] == '-'))
            minus = bytes[i++] == '-';
        if (i >= end)
            unsupportedNumber();
        while (i < end) {
            if (!isDigit(bytes[i]))
                unsupportedNumber();
            // The cap prevents overflow without changing any outcome. A lexeme has at most 1048576
            // bytes, so its digits can never make up for an exponent of 2097152.
            exponent = std::min<qint64>(exponent * 10 + (bytes[i++] - '0'), 2097152);
        }
        if (minus)
            exponent = -exponent;
    }
    if (i != end)
        unsupportedNumber();
    n.scale = exponent - fraction;
    return n;
}

} // namespace

QStringList OrderedMediaURI076::resolveHosts(const std::optional<QString>& environment,
                                             const std::optional<QString>& preference, const QString& baseURL)
{
    // The environment comes first, but a value that yields no names, such as " , ", falls through
    // to the preference and then to the base address.
    for (const auto& candidate : {environment, preference}) {
        if (!candidate)
            continue;
        QStringList hosts;
        for (const QString& name : candidate->split(u',', Qt::SkipEmptyParts)) {
            if (const QString host = name.trimmed().toLower(); !host.isEmpty())
                hosts.append(host);
        }
        if (!hosts.isEmpty())
            return hosts;
    }
    const QString host = QUrl(baseURL).host().toLower();
    return host.isEmpty() ? QStringList() : QStringList{host};
}

const QStringList& OrderedMediaURI076::allowedHosts(const UserDefaults* defaults)
{
    // The first call fixes the list for the whole process; the defaults passed by later calls are
    // ignored.
    static const QStringList hosts = [defaults] {
        std::optional<QString> environment;
        if (qEnvironmentVariableIsSet(hostsEnvironmentVariable.toLatin1().constData()))
            environment = qEnvironmentVariable(hostsEnvironmentVariable.toLatin1().constData());
        const std::optional<QString> stored = defaults ? defaults->string(hostsKey) : UserDefaults().string(hostsKey);
        return resolveHosts(environment, stored, AppConfig::apiBaseURL());
    }();
    return hosts;
}

QString OrderedMediaURI076::validate(const QString& address)
{
    return validate(address, allowedHosts());
}

QString OrderedMediaURI076::validate(const QString& address, const QStringList& hosts)
{
    const QByteArray bytes = address.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 2048)
        unsupportedURI();
    // Leaves printable ASCII without the space, so the Latin-1 conversion of the host below loses
    // nothing.
    for (char c : bytes) {
        if (uchar(c) < 0x21 || uchar(c) > 0x7E)
            unsupportedURI();
    }
    static const QByteArray uploads = "/uploads/";
    QByteArray path;
    if (bytes.startsWith(uploads)) {
        path = bytes;
    } else {
        if (bytes.left(8).toLower() != "https://")
            unsupportedURI();
        const QByteArray rest = bytes.mid(8);
        const qsizetype slash = rest.indexOf('/');
        if (rest.isEmpty() || slash < 0)
            unsupportedURI();
        const QString host = QString::fromLatin1(rest.left(slash)).toLower();
        // The whole text before the slash must match, so user information or a port other than an
        // added ":443" is refused unless a listed name contains it.
        const bool allowed = std::any_of(hosts.begin(), hosts.end(), [&](const QString& h) {
            return host == h || host == h + QStringLiteral(":443");
        });
        if (!allowed)
            unsupportedURI();
        path = rest.mid(slash);
    }
    if (!path.startsWith(uploads))
        unsupportedURI();
    // The query is cut off before the path is split, as "?" is not allowed in a segment. "?v=0"
    // and "?v=17" pass; "?v=", "?v=017" and "?v=1&x=2" do not.
    if (const qsizetype question = path.indexOf('?'); question >= 0) {
        const QByteArray query = path.mid(question + 1);
        if (!query.startsWith("v="))
            unsupportedURI();
        const QByteArray version = query.mid(2);
        if (version.isEmpty() || version.size() > 19 || !std::all_of(version.begin(), version.end(), isDigit)
            || (version.startsWith('0') && version != "0"))
            unsupportedURI();
        path.truncate(question);
    }
    for (const QByteArray& piece : path.mid(uploads.size()).split('/')) {
        // Also refuses a bare "/uploads/", a doubled slash and a slash at the end, since each
        // gives an empty piece.
        if (piece.isEmpty())
            unsupportedURI();
        QByteArray decoded;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece[i] == '%') {
                if (i + 2 >= piece.size())
                    unsupportedURI();
                const int high = hexValue(piece[i + 1]);
                const int low = hexValue(piece[i + 2]);
                if (high < 0 || low < 0)
                    unsupportedURI();
                decoded.append(char(high * 16 + low));
                i += 2;
            } else {
                decoded.append(piece[i]);
            }
        }
        // Applied after decoding, so "%41" passes as "A" while "%2F" and "%25" are refused. The
        // dot test must follow decoding too, to catch "%2e%2e".
        if (!std::all_of(decoded.begin(), decoded.end(), [](char c) { return isUnreserved(uchar(c)); }))
            unsupportedURI();
        if (decoded == "." || decoded == "..")
            unsupportedURI();
    }
    return address;
}

quint64 OrderedNumericLexeme076::nonnegativeSafeInteger(const QString& lexeme)
{
    const Number n = parse(lexeme);
    // Comes before the sign test, so "-0" is accepted as 0.
    if (n.count == 0)
        return 0;
    if (n.negative)
        unsupportedNumber();
    // A negative scale is allowed if it removes nothing but zeros: "42.000" drops three and stays
    // whole, "4.25" would lose the 25.
    if (n.scale < 0 && n.trailingZeros < -n.scale)
        unsupportedNumber();
    // Digits before the decimal point. The bound of 16 also keeps the sum below within quint64.
    const qint64 digits = n.count + n.scale;
    if (digits < 1 || digits > 16)
        unsupportedNumber();
    quint64 value = 0;
    // Places beyond the stored digits come from the exponent and are zeros: "42e1" has three
    // places and gives 4, 2, 0.
    for (qint64 k = 0; k < digits; ++k)
        value = value * 10 + quint64(k < qint64(n.prefix.size()) ? n.prefix[size_t(k)] : 0);
    if (value > maximumSafeInteger)
        unsupportedNumber();
    return value;
}

QString OrderedNumericLexeme076::waveform(const QString& lexeme)
{
    const Number n = parse(lexeme);
    if (n.count == 0)
        return lexeme;
    if (n.negative)
        unsupportedNumber();
    const qint64 digits = n.count + n.scale;
    // No digit before the decimal point means a value below 1: "0.5" has count 1 and scale -1,
    // hence 0.
    if (digits <= 0)
        return lexeme;
    // With one digit before the point, only exactly 1 is left: a leading 1 followed by nothing but
    // zeros. "1.0" and "100e-2" pass, "1.5" does not.
    if (digits == 1 && n.prefix.front() == 1 && n.count == n.trailingZeros + 1)
        return lexeme;
    unsupportedNumber();
}

} // namespace qelt
