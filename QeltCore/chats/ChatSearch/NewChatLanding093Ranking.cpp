/*
 * Turns a list of people into what a new conversation screen lists. One path drops unwanted
 * entries, tests the rest against the query, sorts them by name and groups them under letter keys,
 * then orders the groups themselves. The other path lets ShareRanking order the direct chats and
 * joins its frequent ones back to people by peer id. The functions keep no state between calls, so
 * a result depends on the arguments and, for the order, on the default locale.
 */
#include "ChatSearch/NewChatLanding093Ranking.h"

#include "ChatSearch/SearchText.h"
#include "ChatSearch/ShareRanking.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <map>

namespace qelt::NewChatLanding093Ranking {

namespace {

// Numeric mode compares runs of digits as numbers, so "Group 2" comes before "Group 10". The
// default locale decides how letters are ordered.
QCollator standardOrder()
{
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool containsIgnoringCase(const QString& haystack, const QString& needle)
{
    // Qt finds an empty needle in every text; the check turns that into no match, so a lone "@"
    // finds nobody.
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseInsensitive);
}

// The user-perceived characters of the text, in order.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return out;
}

// The first code point decides for the whole grapheme, and separators drop out: "+7 (912)" gives
// "7912".
QString numberCharacters(const QString& text)
{
    QString out;
    for (const QString& character : graphemes(text)) {
        if (!character.isEmpty() && QChar::isNumber(character.toUcs4().value(0)))
            out += character;
    }
    return out;
}

bool isWordSpace(char32_t c)
{
    return QChar::isSpace(c);
}

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    // Walks code points rather than UTF-16 units, so a character stored as a surrogate pair stays
    // in one piece.
    for (char32_t c : text.toUcs4()) {
        if (isWordSpace(c)) {
            if (!word.isEmpty())
                out.append(word);
            word.clear();
        } else {
            word += QString::fromUcs4(&c, 1);
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

// Compares digits alone, as one unbroken run: "912 34" becomes "91234" and is found in "+7 (912)
// 345-67-89", which becomes "79123456789".
bool phoneMatches(const NewChatLanding093Person& person, const QString& query)
{
    const QString digits = numberCharacters(query);
    if (digits.isEmpty())
        return false;
    // A single character that is neither a number nor phone punctuation rules the phone out;
    // otherwise "anna 5" would match every number containing a 5.
    for (const QString& character : graphemes(query)) {
        const bool number = QChar::isNumber(character.toUcs4().value(0));
        const bool allowed = character.size() == 1 && QStringLiteral("+ ()-").contains(character[0]);
        if (!number && !allowed)
            return false;
    }
    if (!person.phone)
        return false;
    return numberCharacters(*person.phone).contains(digits);
}

} // namespace

QString sectionKey(const QString& name)
{
    // Upper-casing comes before taking the first character, so "anna" and "Anna" share the key
    // "A". A blank name, or one starting with a digit or a symbol, goes under "#".
    const QString first = SearchText::firstCharacter(SearchText::trimmed(name).toUpper());
    if (first.isEmpty())
        return QStringLiteral("#");
    switch (QChar::category(first.toUcs4().value(0))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return first;
    default: return QStringLiteral("#");
    }
}

bool matches(const NewChatLanding093Person& person, const QString& q)
{
    if (q.isEmpty())
        return true;
    const UserSearchResult& user = person.user;
    // A leading "@" confines the search to the login; names and phone are not tried even when the
    // login does not match.
    if (q.startsWith(u'@')) {
        if (!user.login)
            return false;
        return containsIgnoringCase(*user.login, q.mid(1));
    }
    const QString fullName = user.fullName();
    const QStringList parts = words(q);
    // The words may come in any order and from either name, so "Petrova Anna" finds "Anna
    // Petrova". A single word is left to the plain test below.
    if (parts.size() >= 2
        && std::all_of(parts.begin(), parts.end(), [&](const QString& word) {
               return containsIgnoringCase(person.name, word) || containsIgnoringCase(fullName, word);
           }))
        return true;
    if (containsIgnoringCase(person.name, q) || containsIgnoringCase(fullName, q))
        return true;
    if (user.login && containsIgnoringCase(*user.login, q))
        return true;
    return phoneMatches(person, q);
}

std::vector<NewChatLanding093Section> sections(const std::vector<NewChatLanding093Person>& people,
                                               const QString& myId, const QString& query)
{
    const QString q = SearchText::trimmed(query);
    QSet<QString> seen;
    std::vector<NewChatLanding093Person> kept;
    for (const NewChatLanding093Person& person : people) {
        const UserSearchResult& user = person.user;
        if (user.id == myId || user.readOnly || user.isSystemAccount || seen.contains(user.id))
            continue;
        // Marked as seen before the query is tested: when a user's first entry does not match, a
        // later entry with the same id is not tried either.
        seen.insert(user.id);
        if (matches(person, q))
            kept.push_back(person);
    }
    const QCollator collator = standardOrder();
    // Each name's sort key is computed once instead of at every comparison. The second value is an
    // index into kept, which must not change from here on.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(kept.size());
    for (qsizetype i = 0; i < qsizetype(kept.size()); ++i)
        keys.emplace_back(collator.sortKey(kept[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return order < 0;
        // Names that compare equal, such as "anna" and "Anna", fall back to the id, so their order
        // does not depend on the input.
        return kept[a.second].user.id < kept[b.second].user.id;
    });

    std::vector<NewChatLanding093Section> out;
    // Maps a section key to its position in out. A position stays valid when the vector grows,
    // which a pointer or reference would not. People are appended in sorted order, so each section
    // is sorted as well.
    QHash<QString, qsizetype> index;
    for (const auto& [key, i] : keys) {
        const QString id = sectionKey(kept[i].name);
        auto found = index.find(id);
        if (found == index.end()) {
            found = index.insert(id, qsizetype(out.size()));
            out.push_back({id, {}});
        }
        out[*found].people.push_back(kept[i]);
    }
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        // "#" ranks after every other key; comparing "#" with itself gives false, as a strict
        // ordering needs.
        const bool aHash = a.id == u"#";
        const bool bHash = b.id == u"#";
        if (aHash || bHash)
            return !aHash && bHash;
        return collator.compare(a.id, b.id) < 0;
    });
    return out;
}

std::vector<NewChatLanding093Person> frequent(const std::vector<NewChatLanding093Person>& people,
                                              const std::vector<ChatSummary>& chats,
                                              const QHash<QString, MyChatActivity>& activity, const QString& myId)
{
    std::vector<ChatSummary> direct;
    // A chat without a peer id passes this test, since an empty optional differs from myId; the
    // loop over the ranked chats skips it.
    for (const ChatSummary& chat : chats)
        if (chat.type == u"direct" && chat.peerId != myId && !chat.peerBlocked)
            direct.push_back(chat);
    const ShareSections ranked = ShareRanking::sections(direct, activity, QString());

    // Holds pointers into people, valid because that vector is not touched during the call. The
    // first usable entry of an id wins.
    QHash<QString, const NewChatLanding093Person*> lookup;
    for (const NewChatLanding093Person& person : people)
        if (!person.user.readOnly && !person.user.isSystemAccount && !lookup.contains(person.user.id))
            lookup.insert(person.user.id, &person);

    std::vector<NewChatLanding093Person> out;
    QSet<QString> seen;
    for (const ChatSummary& chat : ranked.frequent) {
        if (!chat.peerId || seen.contains(*chat.peerId))
            continue;
        seen.insert(*chat.peerId);
        if (const auto found = lookup.constFind(*chat.peerId); found != lookup.constEnd())
            out.push_back(**found);
    }
    return out;
}

} // namespace qelt::NewChatLanding093Ranking
