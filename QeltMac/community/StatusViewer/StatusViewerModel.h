#pragma once
// The status viewer's state: the people being watched and the status on screen, with
// its playback gate and either its video player or, for a protected story, its media
// loader (and the thumbnail of the next protected story fetched ahead). It pauses for
// the user (click, Space), while the pointer rests on it, while something covers it,
// while the application is not in front and while the section is hidden; it handles
// Space, Esc, ← and → while no text field, dialog or modifier claims them. What the gate
// reports as viewed the section records. Main thread only.

#include "Statuses/StatusGroup.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class MacStatusVideoPlayer;
class StatusPlaybackGate;
class StatusesSection;
class StoryMediaContext114;
class StoryMediaLoader114;

class StatusViewerModel final : public QObject {
    Q_OBJECT
public:
    // How the model makes what it plays (tests and screenshots give their own).
    struct Makers {
        // A loader of a protected story's media, in the given context.
        std::function<std::unique_ptr<StoryMediaLoader114>(const StatusItem&, bool thumbnailOnly)> loader;
        // A player for the gate; none for an address that cannot be played.
        std::function<std::unique_ptr<MacStatusVideoPlayer>(StatusPlaybackGate*, std::optional<QUrl>, bool muted)>
            player;
    };

    // The section and context outlive the model; the context may be null.
    StatusViewerModel(StatusesSection& section, StoryMediaContext114* context, Makers makers,
                      QObject* parent = nullptr);
    ~StatusViewerModel() override;

    const std::vector<StatusGroup>& groups() const { return m_groups; }
    int groupIndex() const { return m_groupIndex; }
    int itemIndex() const { return m_itemIndex; }
    StatusPlaybackGate* gate() const { return m_gate.get(); }
    StoryMediaLoader114* protectedLoader() const { return m_protectedLoader.get(); }
    StoryMediaLoader114* warmLoader() const { return m_warmLoader.get(); }
    MacStatusVideoPlayer* video() const { return m_video.get(); }
    bool pausedByUser() const { return m_pausedByUser; }
    bool hoverPaused() const { return m_hoverPaused; }
    bool isVisible() const { return m_visible; }
    bool isCovered() const { return m_covered; }
    bool isForeground() const { return m_foreground; }
    bool keyMonitorInstalled() const { return m_keyMonitor; }
    StatusesSection& section() const { return m_section; }

    std::optional<StatusGroup> currentGroup() const;
    // Refreshed from the section's copy when it holds one.
    std::optional<StatusItem> currentItem() const;
    bool canGoBack() const { return m_itemIndex > 0 || m_groupIndex > 0; }
    bool hasNext() const;

    // The shown share of the current photo at a time of the monotonic clock (ms).
    double photoProgress(qint64 nowMs) const;
    double photoProgress() const { return photoProgress(monotonicMs()); }
    static qint64 monotonicMs();

    void open(std::vector<StatusGroup> groups, const QString& authorID);
    void close();
    void next();
    void previous();
    void removeStatus(const QString& id);
    void togglePause();
    void setHovering(bool hovering);
    void setTabVisible(bool visible);
    void setCovered(bool covered);
    // From the application's state; public for the tests.
    void setForeground(bool foreground);

    // The keys as the viewer takes them; false when the event is passed on.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // Anything shown changed: the position, the status's objects, a pause.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playCurrent();
    void stopCurrent();
    void applyActivity(StoryMediaLoader114* loader, bool wanted);
    void attachProtectedVideo();
    // The player follows the section's mute while it plays.
    void followMute();
    void photoShouldPlay(bool shouldPlay);
    int firstUnseen(const StatusGroup& group) const;
    bool keysClaimedElsewhere() const;
    bool takesKey(int key, Qt::KeyboardModifiers modifiers) const;
    void installKeyMonitor();
    void removeKeyMonitor();

    StatusesSection& m_section;
    QPointer<StoryMediaContext114> m_context;
    Makers m_makers;

    std::vector<StatusGroup> m_groups;
    int m_groupIndex = 0;
    int m_itemIndex = 0;
    std::unique_ptr<StatusPlaybackGate> m_gate;
    std::unique_ptr<StoryMediaLoader114> m_protectedLoader;
    std::unique_ptr<StoryMediaLoader114> m_warmLoader;
    std::unique_ptr<MacStatusVideoPlayer> m_video;
    std::vector<QMetaObject::Connection> m_gateBag;
    std::optional<qint64> m_photoStartedAt;
    double m_photoFrozen = 0;
    bool m_pausedByUser = false;
    bool m_hoverPaused = false;
    bool m_visible = false;
    bool m_covered = false;
    bool m_foreground = true;
    bool m_keyMonitor = false;
};

} // namespace qelt
