#pragma once
// What the statuses section's views see of the account's statuses, in one port: the
// feed's published state with one change signal, the viewer's reads (a gate for the
// status on screen, the photo's time, the life left), and the operations the views start.
// An operation starts its work and returns at once; what came of it arrives as state or
// as a signal with the text to show. The statuses section model implements it over the
// store; the views' tests give their own.

#include "Presentation/FetchState.h"
#include "Reports/ReportKinds.h"
#include "Statuses/StatusItem.h"
#include "Stories/StoryContract114.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class StatusPlaybackGate;

// Sends a complaint: nothing on success, else the text the report sheet shows.
using StatusReportSubmit =
    std::function<QCoro::Task<std::optional<QString>>(ReportReason reason, std::optional<QString> comment)>;

// The comment thread of one status while it is on screen.
class StatusThread : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QString& statusId() const = 0;
    virtual const std::vector<StatusComment>& items() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool isSending() const = 0;
    virtual bool canDelete(const StatusComment& comment) const = 0;

    // The thread fetched again; its ticket comes back with a failure (loadFailed).
    virtual quint64 load() = 0;
    // sent(text) once the server has it, else notice.
    virtual void send(const QString& text) = 0;
    virtual void remove(const StatusComment& comment) = 0;
    // How a complaint about the comment is sent; none: the safety centre's way.
    virtual StatusReportSubmit reportSubmit(const StatusComment& comment) = 0;

Q_SIGNALS:
    void changed();
    void sent(const QString& text);
    void loadFailed(quint64 ticket, const QString& text);
    void notice(const QString& text);
};

class StatusesSection : public QObject {
    Q_OBJECT
public:
    using State = FetchState<std::vector<StatusItem>>;
    using QObject::QObject;

    // --- published state ---
    virtual const State& state() const = 0;
    // The loaded list; empty in every other state.
    virtual std::vector<StatusItem> items() const = 0;
    // What this device and the account have seen.
    virtual QSet<QString> seenIDs() const = 0;
    virtual bool isLoadingMore() const = 0;
    virtual bool reachedEnd() const = 0;
    virtual bool isPublishing() const = 0;
    virtual bool isPublicFeed() const = 0;
    virtual QString photoHint() const = 0;
    virtual bool canDelete(const StatusItem& item) const = 0;
    virtual const QSet<QString>& likesInFlight() const = 0;
    virtual bool isMuted() const = 0;

    // --- the viewer ---
    virtual int photoSeconds() const = 0;
    virtual std::optional<QString> lifeLabel(const StatusItem& item, Date now) const = 0;
    // The gate of the status on screen: it counts the view for this sign-in and marks the
    // device's seen book. None once the account is gone.
    virtual std::unique_ptr<StatusPlaybackGate> makePlaybackGate(const StatusItem& item) = 0;

    // --- operations ---
    virtual void setTabVisible(bool visible) = 0;
    virtual void setMuted(bool muted) = 0;
    // A failure is told (notice).
    virtual void refresh() = 0;
    virtual void loadMore() = 0;
    virtual void selectPublicFeed(bool isPublic) = 0;
    virtual void like(const StatusItem& item) = 0;
    // removed(id) once the server dropped it, else notice.
    virtual void remove(const StatusItem& item) = 0;
    // How a complaint about the status is sent; none: the safety centre's way.
    virtual StatusReportSubmit reportSubmit(const StatusItem& item) = 0;
    // One person's statuses fetched for the viewer: authorFetched, or a notice. A later
    // call, or cancelAuthor, makes an earlier one say nothing.
    virtual void fetchAuthor(const QString& authorId) = 0;
    virtual void cancelAuthor() = 0;
    // A prepared file published: its outcome told (notice), then `finished`, even when the
    // views have gone, so that the file can be let go.
    virtual void publish(bool video, const QString& file, const QString& caption, StoryContract114::Audience audience,
                         std::function<void()> finished) = 0;
    // The thread of one status; none once the account is gone.
    virtual std::unique_ptr<StatusThread> thread(const StatusItem& item) = 0;

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void notice(const QString& text);
    void removed(const QString& id);
    void authorFetched(const QString& authorId, const std::vector<qelt::StatusItem>& items);
};

} // namespace qelt
