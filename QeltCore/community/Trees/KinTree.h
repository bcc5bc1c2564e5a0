#pragma once
// The signed-in user's personal kin tree: persons linked by father, mother and
// spouse, kept as one JSON object in the user's server-side settings. Plain values;
// every query is computed from the tree on each call.

#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

struct User;

// Gender travels as text; any other text counts as neither male nor female.
struct KinGender {
    static inline const QString male = QStringLiteral("male");
    static inline const QString female = QStringLiteral("female");
    static inline const QString unspecified = QStringLiteral("unspecified");

    // The gender a relation implies ("father" → male); "unspecified" for anything else.
    static QString of(QStringView relation);
    static QString opposite(QStringView gender);
};

// The relations in which a relative is added to a person.
enum class KinRelation {
    father,
    adoptedfather,
    mother,
    adoptedmother,
    brother,
    stepbrother,
    sister,
    stepsister,
    son,
    adoptedson,
    daughter,
    adopteddaughter,
    spouse,
};

struct KinRelations {
    static constexpr std::array<KinRelation, 13> allCases = {
        KinRelation::father,  KinRelation::adoptedfather, KinRelation::mother,     KinRelation::adoptedmother,
        KinRelation::brother, KinRelation::stepbrother,   KinRelation::sister,     KinRelation::stepsister,
        KinRelation::son,     KinRelation::adoptedson,    KinRelation::daughter,   KinRelation::adopteddaughter,
        KinRelation::spouse};
    static constexpr std::array<KinRelation, 12> order = {
        KinRelation::father,  KinRelation::adoptedfather, KinRelation::mother,   KinRelation::adoptedmother,
        KinRelation::brother, KinRelation::stepbrother,   KinRelation::sister,   KinRelation::stepsister,
        KinRelation::son,     KinRelation::adoptedson,    KinRelation::daughter, KinRelation::adopteddaughter};
    static constexpr std::array<KinRelation, 2> fathers = {KinRelation::father, KinRelation::adoptedfather};
    static constexpr std::array<KinRelation, 2> mothers = {KinRelation::mother, KinRelation::adoptedmother};
    static constexpr std::array<KinRelation, 4> siblings = {KinRelation::brother, KinRelation::stepbrother,
                                                            KinRelation::sister, KinRelation::stepsister};
    static constexpr std::array<KinRelation, 4> children = {KinRelation::son, KinRelation::adoptedson,
                                                            KinRelation::daughter, KinRelation::adopteddaughter};

    // Exactly the thirteen raw values.
    static std::optional<KinRelation> fromRawValue(QStringView raw);
};

QString rawValue(KinRelation relation);
QString label(KinRelation relation);
QString gender(KinRelation relation);

// An edited set of a person's own fields, as the person sheet makes it.
struct KinPersonEdit {
    QString lastName;
    QString firstName;
    QString middleName;
    QString secondName;
    QString maidenName;
    QString gender;
    std::optional<qint64> visibilityKolen;
    std::optional<QString> birthDate;
    bool birthYearOnly = false;
    std::optional<QString> pickedUserId;
    std::optional<QString> pickedAvatarUrl;
    bool showBirthYearInTree = true;

    friend bool operator==(const KinPersonEdit&, const KinPersonEdit&) = default;
};

struct KinPerson {
    QString id;
    QString lastName;
    QString firstName;
    QString middleName;
    QString secondName;
    QString maidenName;
    QString gender = KinGender::unspecified;
    std::optional<QString> birthDate;
    bool birthYearOnly = false;
    std::optional<QString> matchedUserId;
    std::optional<QString> avatarUrl;
    std::optional<QString> createdByUserId;
    std::optional<qint64> visibilityKolen;
    std::optional<QString> fatherId;
    std::optional<QString> motherId;
    std::optional<QString> spouseId;
    bool fatherAdopted = false;
    bool motherAdopted = false;
    bool placeholder = false;
    bool showBirthYearInTree = true;

    friend bool operator==(const KinPerson&, const KinPerson&) = default;

    // A person with only its id, "unspecified" and the year shown on its card.
    static KinPerson blank(const QString& id);

    QString fio() const;
    QString shortName() const;
    QStringList treeNameLines() const;
    QString initial() const;
    std::optional<qint64> birthYear(const QTimeZone& timeZone) const;
    std::optional<qint64> birthYear() const { return birthYear(QTimeZone::systemTimeZone()); }
    bool isAccount() const { return matchedUserId.has_value(); }

    // The stored object: seven texts and five flags always, optional values only when present.
    JSONValue json() const;
    // Never fails: a value that is not an object reads as if every key were missing.
    static KinPerson fromJSON(const JSONValue& json);

    void apply(const KinPersonEdit& edit);
    // The ego's fields that follow the account: names, gender, birth, account and avatar.
    void takeProfile(const User& user);
};

struct KinCouple {
    QString first;
    QString second;
    QStringList members() const { return {first, second}; }
    friend bool operator==(const KinCouple&, const KinCouple&) = default;
};

struct KinTree {
    QString egoId;
    std::vector<QString> order;
    QHash<QString, KinPerson> byId;

    friend bool operator==(const KinTree&, const KinTree&) = default;

    // Later duplicates replace earlier records at the first one's place; a blank ego is
    // appended when none of the persons is the ego.
    static KinTree make(const std::vector<KinPerson>& persons, const QString& egoId);
    static KinTree make(std::vector<KinPerson>&& persons, const QString& egoId);

    KinPerson ego() const;
    qsizetype count() const { return qsizetype(order.size()); }
    std::vector<KinPerson> all() const;
    const KinPerson* get(const std::optional<QString>& id) const;
    bool contains(const std::optional<QString>& id) const;
    std::vector<KinPerson> childrenOf(const QString& id) const;
    std::vector<KinPerson> siblingsOf(const QString& id) const;
    std::vector<KinCouple> couples() const;
    QSet<QString> hiddenCoParents() const;

    void put(const KinPerson& person);
    void put(KinPerson&& person);
    void removeRecord(const QString& id);

    JSONValue json() const;
    // Never fails: anything but an object is the tree of the blank ego "ego".
    static KinTree fromJSON(const JSONValue& json);

    // Editing.
    QString nextPersonId() const;
    std::optional<KinPerson> addRelative(const QString& anchorId, KinRelation relation, const KinPerson& data);
    std::optional<KinPerson> changeParent(const QString& personId, bool father, KinRelation relation,
                                          const KinPerson& data);
    void dropIfUnattached(const std::optional<QString>& id);
    void removePerson(const QString& id);

    // From the user's profile: the stored "relativesTree" with its ego refreshed, else
    // the earlier flat "relatives" list migrated.
    static KinTree fromUser(const User& user);
    void refreshEgo(const User& user);

    struct LegacyMigration;
};

// The earlier flat "relatives" list read into a tree.
struct KinTree::LegacyMigration {
    KinTree tree;
    std::vector<QString> siblingIds;
    std::optional<QString> spouseId;

    static LegacyMigration fromUser(const User& user);
    static KinPerson person(const JSONValue& entry, const QString& relation, qint64& counter);
    struct Names {
        QString lastName;
        QString firstName;
        QString middleName;
        friend bool operator==(const Names&, const Names&) = default;
    };
    static Names splitFullName(const QString& fullName);
    void linkSiblingsAndSpouse(KinTree& tree) const;
};

// The rules the store edits through: a placeholder father for a sibling of a person
// without parents, the new person's visibility, answers re-read from the tree.
struct KinTreeEditor {
    static std::optional<KinPerson> add(KinRelation relation, const QString& anchorId, const KinPerson& data,
                                        KinTree& tree);
    static std::optional<KinPerson> changeParent(const QString& personId, bool father, KinRelation relation,
                                                 const KinPerson& data, KinTree& tree);
    static void remove(const QString& id, KinTree& tree) { tree.removePerson(id); }
    static void apply(const KinPersonEdit& edit, const QString& id, KinTree& tree);
};

// The text form of the kin readers: strings as they are, numbers and booleans as their
// text, "[]" and "{}" for containers; none for a missing value or null.
std::optional<QString> kinText(const JSONValue* value);
// The first user-perceived character of a text, upper-cased; empty for an empty text.
QString firstCharacterUpper(const QString& text);

} // namespace qelt
