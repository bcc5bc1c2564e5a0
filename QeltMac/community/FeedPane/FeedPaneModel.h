#pragma once
// What the feed section shows: all the user's families or one of them, the families
// offered as pills, and the feed of that choice, seen through its port. The feeds belong
// to the signed-in account (they go with its sign-out); the model finds them, ties a
// family's new feed to the safety filter once, and remembers them while it lives.

#include "Feed/FeedSection.h"
#include "Feed/Post.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qelt {

class FeedPaneModel final : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The account's all-families feed; null once nobody is signed in.
        std::function<FeedSection*()> allFamilies;
        // The account's feed of one family; `made` when it is new. Null once signed out.
        std::function<FeedSection*(const QString& familyId, bool* made)> family;
        // Ties a new family feed to the safety filter.
        std::function<void(FeedSection& feed)> attach;
        // Fetches the user's families and hands them to `done` while `context` lives;
        // a failure hands nothing.
        std::function<void(QObject* context, std::function<void(std::vector<FeedFamily>)> done)> myFamilies;
    };
    explicit FeedPaneModel(Sources sources, QObject* parent = nullptr);

    const std::optional<QString>& familyId() const { return m_familyId; }
    void setFamilyId(std::optional<QString> familyId);
    const std::vector<FeedFamily>& families() const { return m_families; }
    std::optional<FeedFamily> selectedFamily() const;
    FeedSection* store();
    // A failure keeps the list; a list equal to the one shown publishes nothing.
    void loadFamilies();
    int familyStoreCount() const { return int(m_familyStores.size()); }

Q_SIGNALS:
    void familyIdChanged();
    void familiesChanged();

private:
    Sources m_sources;
    std::optional<QString> m_familyId;
    std::vector<FeedFamily> m_families;
    std::map<QString, QPointer<FeedSection>> m_familyStores;
};

} // namespace qelt
