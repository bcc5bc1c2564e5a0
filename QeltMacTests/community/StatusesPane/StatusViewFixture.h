#pragma once
// The statuses views over a real store whose client answers from a table of paths, a
// viewer that records what the pane asked of it, and links that record the rest.

#include "FeedApi/FeedFixture.h"
#include "Harness/TempHome.h"

#include "Account/CurrentUserSource.h"
#include "StatusesPane/StatusesPane.h"
#include "StatusesStore/StatusCommentsStore.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <memory>
#include <vector>

namespace qelt::test {

// Holds the account in memory; signOut() empties it, so user() then answers nullopt as it does
// before the first setUser().
class StatusUser final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }
    void signOut() { m_user.reset(); }

private:
    std::optional<User> m_user;
};

// Turns the event loop until the condition holds, or a generous bound passes (work on the
// media worker answers on a later turn); `turns` alone bounds a wait that expects nothing.
inline bool settled(const std::function<bool()>& done, int turns = -1)
{
    QDeadlineTimer deadline(10000);
    // A negative turns means no limit but the ten seconds. The condition is tested before each
    // turn, so one that already holds returns without handling any events. With turns = 20 and a
    // condition that stays false, the loop ends after 20 turns at most and the result is false.
    for (int i = 0; (turns < 0 || i < turns) && !done() && !deadline.hasExpired(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition that came true during the last turn still
    // counts.
    return done();
}

class RecordingViewer final : public StatusPaneViewer {
public:
    QWidget* view() override { return &widget; }
    bool isOpen() const override { return !groups.empty(); }
    std::optional<QString> currentAuthorId() const override
    {
        // The index is only read while groups is not empty, and open() sets the two together, so
        // it stays in range. close() leaves the index alone for that reason.
        return groups.empty() ? std::nullopt : std::optional<QString>(groups[std::size_t(index)].author.id);
    }
    std::optional<StatusItem> currentItem() const override { return current; }
    void open(const std::vector<StatusGroup>& all, const QString& authorId) override
    {
        // The call is recorded before the author is looked for. An unknown author therefore leaves
        // an entry in calls, but no group opens and changed is not called.
        calls.push_back("open:" + authorId);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].author.id == authorId) {
                groups = all;
                index = int(i);
                current = all[i].items.empty() ? std::nullopt : std::optional<StatusItem>(all[i].items.front());
                // Called last, so a listener that reads the viewer back sees the new group, index
                // and item.
                if (changed)
                    changed();
                return;
            }
    }
    void close() override
    {
        calls.push_back("close");
        groups.clear();
        current.reset();
        if (changed)
            changed();
    }
    // Only noted: the groups and the current item stay as they were, and a test that wants another
    // item on screen calls show().
    void removeStatus(const QString& id) override { calls.push_back("remove:" + id); }
    void setTabVisible(bool visible) override { calls.push_back(visible ? "visible" : "hidden"); }
    void setCovered(bool covered) override { coveredCalls.push_back(covered); }
    // Puts an item on screen as if playback had moved on. The groups and index are not touched, so
    // currentAuthorId() keeps its answer even if the item is another person's.
    void show(const StatusItem& item)
    {
        current = item;
        if (changed)
            changed();
    }

    QWidget widget;
    std::vector<StatusGroup> groups;
    int index = 0;
    std::optional<StatusItem> current;
    std::vector<QString> calls;
    std::vector<bool> coveredCalls;
};

class StatusViewTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        User me;
        me.id = user;
        me.firstName = QStringLiteral("Анна");
        users.setUser(me);
        store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, users);
        section = std::make_unique<StatusesSectionModel>(*store, nullptr, nullptr);
        // Something is hidden when its own id is hidden or its author is blocked; without an
        // author only the id decides.
        safety.hides = [this](ReportTargetType, const QString& id, const std::optional<QString>& authorId) {
            return hiddenIds.contains(id) || (authorId && blocked.contains(*authorId));
        };
        safety.onHiddenChanged = [this](QObject* context, std::function<void()> changed) {
            watchers.push_back({context, std::move(changed)});
        };
        safety.report = [this](const ReportTarget& target, QWidget*, StatusSafetyLinks::Submit,
                               std::function<void(bool)> closed) {
            reports.push_back(target);
            // Kept so that the test can end the report itself, with either result. A second report
            // replaces the callback of the first.
            reportClosed = std::move(closed);
        };
        safety.openLink = [this](const QUrl& url) { opened.push_back(url); };
    }
    void TearDown() override
    {
        // Window-modal boxes left open by a test go with it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top))
                delete top;
        // The section was built on the store, and the store on the base fixture's client, so they
        // are taken down in the reverse order.
        section.reset();
        store.reset();
        FeedTest::TearDown();
    }
    void hiddenChanged()
    {
        // The context is a QPointer, which becomes null when the object dies, so a watcher that is
        // gone is skipped.
        for (auto& [context, changed] : watchers)
            if (context)
                changed();
    }
    StatusItem status(const QString& id, const QString& author, bool mine = false, int minutesAgo = 10) const
    {
        StatusItem item;
        item.id = id;
        item.kind = QStringLiteral("photo");
        item.videoUrl = "/uploads/statuses/" + id + ".jpg";
        item.author.id = author;
        item.author.firstName = "Имя " + author;
        item.mine = mine;
        // Microseconds are counted in qint64 because 36 minutes, 2,160,000,000, would already
        // overflow an int.
        item.createdAt = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch - qint64(minutesAgo) * 60 * 1000000);
        return item;
    }
    static QByteArray commentJSON(const char* id, const char* author, const char* text)
    {
        // The arguments are pasted in without escaping, so they must not contain quotes or
        // backslashes.
        return QByteArray(R"({"id": ")") + id + R"(", "text": ")" + text + R"(", "author": {"id": ")" + author
            + R"(", "firstName": "Имя", "lastName": ")" + author + R"("}, "createdAt": "2026-01-01T10:00:00Z"})";
    }
    std::unique_ptr<StatusThreadModel> commentsOf(const QString& statusId)
    {
        StatusItem item = status(statusId, QStringLiteral("sergey"));
        return std::make_unique<StatusThreadModel>(std::make_unique<StatusCommentsStore>(
            item, StatusesAPI(*client), nullptr, std::nullopt, users, StatusCommentsStore::CountChanged()));
    }
    int sentTo(const QString& path, HTTPMethod method) const
    {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&](const Sent& s) { return s.path == path && s.method == method; }));
    }
    static QMessageBox* openBox()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                return box;
        return nullptr;
    }
    static QAbstractButton* buttonOf(QMessageBox* box, const QString& text)
    {
        // The text must match exactly. With no such button the result is null, so callers check it
        // before clicking; the box itself must not be null.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Nothing the views stage reaches the real user's folders.
    TempHome home;
    StatusUser users;
    std::unique_ptr<StatusesStore> store;
    std::unique_ptr<StatusesSectionModel> section;
    StatusSafetyLinks safety;
    QSet<QString> hiddenIds;
    QSet<QString> blocked;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> watchers;
    std::vector<ReportTarget> reports;
    std::function<void(bool)> reportClosed;
    std::vector<QUrl> opened;
};

} // namespace qelt::test
