#pragma once
// What the feed section shows: all the user's families or one of them, the families
// offered as pills, and the feed of that choice, seen through its port. The all-families
// feed belongs to the signed-in account; a family's feed is made by the model on first
// use, tied to the safety filter once and owned by it, so a new pane starts empty and
// loads (a sign-out ends the feeds first).

#include "Feed/FeedSection.h"
#include "Feed/Post.h"
#include "Support/AccountHeld.h"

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
    // A family's feed: its owner (ended with the model, or by the account's end when that
    // comes first) and the port it is seen through.
    struct FamilyFeed {
        AccountHeld<QObject> owner;
        QPointer<FeedSection> feed;
    };
    struct Sources {
        // The account's all-families feed; null once nobody is signed in.
        std::function<FeedSection*()> allFamilies;
        // A new feed of one family for the model to own; none once signed out.
        std::function<FamilyFeed(const QString& familyId)> family;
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
    std::map<QString, FamilyFeed> m_familyStores;
};

} // namespace qelt
