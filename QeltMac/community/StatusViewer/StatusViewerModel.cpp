/*
 * Walks through people's statuses and keeps the objects that play the current one in step with
 * tab, cover, application and pointer state. Moves go through playCurrent(), which tears down the
 * old gate, loaders and player, then builds new ones for the item at m_groupIndex and m_itemIndex.
 * The gate's onFinished leads back to next(), so playback advances by itself until close() empties
 * m_groups, which is what closed means here. Observers get changed() and read the state again.
 */
#include "StatusViewer/StatusViewerModel.h"

#include "Api/AppConfig.h"
#include "MediaViewer/MacStatusVideoPlayer.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusesSection.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StoryMedia/StoryMediaContext114.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace qelt {

namespace {

// An item without an expiry never expires; one whose expiry equals the present moment already has.
bool expired(const StatusItem& item)
{
    return item.expiresAt114 && !(*item.expiresAt114 > Date::now());
}

} // namespace

// The application state is read once here and then followed by signal. Without a QGuiApplication,
// m_foreground keeps its initial true.
StatusViewerModel::StatusViewerModel(StatusesSection& section, StoryMediaContext114* context, Makers makers,
                                     QObject* parent)
    : QObject(parent), m_section(section), m_context(context), m_makers(std::move(makers))
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_foreground = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setForeground(state == Qt::ApplicationActive); });
    }
}

// The application-wide filter goes first, then stopCurrent() cuts the gate's connections while the
// members they use still exist.
StatusViewerModel::~StatusViewerModel()
{
    removeKeyMonitor();
    stopCurrent();
}

// Counts from the first call in the process, so a value means something only against another value
// from here. Photo timing uses it so that setting the system clock does not make the progress
// jump.
qint64 StatusViewerModel::monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

std::optional<StatusGroup> StatusViewerModel::currentGroup() const
{
    if (m_groupIndex < 0 || m_groupIndex >= int(m_groups.size()))
        return std::nullopt;
    return m_groups[size_t(m_groupIndex)];
}

// m_groups is the snapshot given to open(), so the id is looked up in the section to pick up later
// changes. When the section has dropped the status, the snapshot still answers. An index out of
// range gives none.
std::optional<StatusItem> StatusViewerModel::currentItem() const
{
    if (m_groupIndex < 0 || m_groupIndex >= int(m_groups.size()))
        return std::nullopt;
    const StatusGroup& group = m_groups[size_t(m_groupIndex)];
    if (m_itemIndex < 0 || m_itemIndex >= int(group.items.size()))
        return std::nullopt;
    const StatusItem& shown = group.items[size_t(m_itemIndex)];
    for (const StatusItem& held : m_section.items()) {
        if (held.id == shown.id)
            return held;
    }
    return shown;
}

// False on the last item of the last group, where next() closes the viewer.
bool StatusViewerModel::hasNext() const
{
    const std::optional<StatusGroup> group = currentGroup();
    return group && (m_itemIndex + 1 < int(group->items.size()) || m_groupIndex + 1 < int(m_groups.size()));
}

int StatusViewerModel::firstUnseen(const StatusGroup& group) const
{
    return group.firstUnseenIndex(m_section.seenIDs());
}

// The frozen share plus the time since the last start, capped at 1. With 5 photo seconds, a share
// of 0.4 and a start 1000 ms ago it gives 0.4 + 1/5 = 0.6. The lower bound of one second keeps the
// division off zero.
double StatusViewerModel::photoProgress(qint64 nowMs) const
{
    if (!m_photoStartedAt)
        return m_photoFrozen;
    const double seconds = std::max(1, m_section.photoSeconds());
    // A resumed photo goes on from where it stood, as its gate's time does.
    return std::min(1.0, m_photoFrozen + double(nowMs - *m_photoStartedAt) / 1000.0 / seconds);
}

// An empty list or an author not in it leaves whatever is playing untouched.
void StatusViewerModel::open(std::vector<StatusGroup> groups, const QString& authorID)
{
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const StatusGroup& group) { return group.author.id == authorID; });
    if (groups.empty() || found == groups.end())
        return;
    // Taken before the move, since groups can no longer be measured against after it.
    const int index = int(found - groups.begin());
    m_groups = std::move(groups);
    m_groupIndex = index;
    m_itemIndex = firstUnseen(m_groups[size_t(index)]);
    playCurrent();
}

// localActive holds the last wish, so repeating a wish neither resumes nor revokes twice. Callers
// set the context's visibility first: resume() is reached only if the context is visible at this
// moment, and a wanted loader without one is revoked.
void StatusViewerModel::applyActivity(StoryMediaLoader114* loader, bool wanted)
{
    if (!loader || loader->localActive == wanted)
        return;
    loader->localActive = wanted;
    if (wanted && m_context && m_context->isVisible())
        loader->resume();
    else
        loader->revoke();
}

// Leaves the position and m_groups alone and emits nothing; the caller does both. Safe to repeat,
// as each object is checked and then reset.
void StatusViewerModel::stopCurrent()
{
    if (m_warmLoader) {
        m_warmLoader->localActive = false;
        m_warmLoader->revoke();
        m_warmLoader.reset();
    }
    if (m_protectedLoader) {
        m_protectedLoader->localActive = false;
        m_protectedLoader->revoke();
        m_protectedLoader.reset();
    }
    // Cut before the player and gate stop, so that signals they send while stopping do not come
    // back into the model.
    for (const QMetaObject::Connection& connection : m_gateBag)
        disconnect(connection);
    m_gateBag.clear();
    // The player was made with a raw pointer to the gate, so it has to go before the gate does.
    if (m_video) {
        m_video->stop();
        m_video.reset();
    }
    if (m_gate) {
        m_gate->setActive(false);
        m_gate->stop();
        m_gate.reset();
    }
    // Photo time and both pauses belong to one status; the next begins at zero and unpaused.
    m_photoStartedAt.reset();
    m_photoFrozen = 0;
    m_pausedByUser = false;
    m_hoverPaused = false;
}

// Always starts the current status from the beginning. With no item or no gate it still emits
// changed(), so observers see that the old objects are gone.
void StatusViewerModel::playCurrent()
{
    stopCurrent();
    const std::optional<StatusItem> item = currentItem();
    if (!item) {
        Q_EMIT changed();
        return;
    }
    m_gate = m_section.makePlaybackGate(*item);
    StatusPlaybackGate* gate = m_gate.get();
    if (!gate) {
        Q_EMIT changed();
        return;
    }
    QPointer<StatusViewerModel> self(this);
    QPointer<StatusPlaybackGate> weakGate(gate);
    gate->onFinished = [self, weakGate] {
        // Queued: the gate that finishes is still running its own code.
        QMetaObject::invokeMethod(
            self.data(),
            [self, weakGate] {
                // By the time the queued call runs, the user may have moved on. Comparing gates
                // keeps a late finish of the old status from skipping the new one.
                if (self && weakGate && self->m_gate.get() == weakGate.data())
                    self->next();
            },
            Qt::QueuedConnection);
    };
    // The gate learns these three states before setActive(true) below, so it does not become
    // active on default values.
    gate->setForeground(m_foreground);
    gate->setCovered(m_covered);
    gate->setTabVisible(m_visible);

    // Context visibility comes before applyActivity(), which reads it to choose between resume and
    // revoke.
    if (item->protectedMedia114) {
        if (m_context)
            m_context->setVisible(m_visible && m_foreground);
        if (m_makers.loader)
            m_protectedLoader = m_makers.loader(*item, false);
        if (StoryMediaLoader114* loader = m_protectedLoader.get()) {
            loader->onRevoked = [weakGate] {
                if (weakGate)
                    weakGate->videoFailed();
            };
            // A protected video has no player yet; attachProtectedVideo() makes it when the file
            // arrives. Connecting before the loader is activated keeps a file reported during
            // resume() from being missed.
            if (!item->isPhoto())
                m_gateBag.push_back(connect(loader, &StoryMediaLoader114::videoFileChanged, this,
                                            &StatusViewerModel::attachProtectedVideo));
            applyActivity(loader, m_visible ? m_foreground : false);
        }
    }
    if (item->isPhoto()) {
        m_gateBag.push_back(connect(gate, &StatusPlaybackGate::shouldPlayChanged, this,
                                    &StatusViewerModel::photoShouldPlay));
        // The signal tells only of later changes, so the present value is fed in once by hand.
        photoShouldPlay(gate->shouldPlay());
    } else if (!item->protectedMedia114 && m_makers.player) {
        // Stays unset for an empty, unresolved or invalid address; the maker is still called and
        // decides what to do with none.
        std::optional<QUrl> url;
        if (!item->videoUrl.isEmpty()) {
            if (const std::optional<QString> address = AppConfig::mediaURL(item->videoUrl)) {
                const QUrl parsed(*address);
                if (parsed.isValid() && !parsed.isEmpty())
                    url = parsed;
            }
        }
        m_video = m_makers.player(gate, url, m_section.isMuted());
    }
    followMute();
    gate->setActive(true);

    std::optional<StatusItem> following;
    const StatusGroup& group = m_groups[size_t(m_groupIndex)];
    if (m_itemIndex + 1 < int(group.items.size()))
        following = group.items[size_t(m_itemIndex + 1)];
    else if (m_groupIndex + 1 < int(m_groups.size()) && !m_groups[size_t(m_groupIndex + 1)].items.empty())
        following = m_groups[size_t(m_groupIndex + 1)].items.front();
    // Only a protected follower is fetched ahead, and only its thumbnail. Unlike the current
    // loader, this one also rests while the viewer is covered.
    if (following && following->protectedMedia114 && m_makers.loader) {
        m_warmLoader = m_makers.loader(*following, true);
        applyActivity(m_warmLoader.get(), m_visible && m_foreground && !m_covered);
    }
    Q_EMIT changed();
}

// The player is the connection's context object, so the captured raw pointer cannot be used after
// the player is destroyed.
void StatusViewerModel::followMute()
{
    if (!m_video)
        return;
    MacStatusVideoPlayer* video = m_video.get();
    m_gateBag.push_back(connect(&m_section, &StatusesSection::changed, video,
                                [this, video] { video->setMuted(m_section.isMuted()); }));
}

// May run several times for one loader: an existing player ends it at once, and an empty path or
// an admission that is unset or false waits for the next signal.
void StatusViewerModel::attachProtectedVideo()
{
    StoryMediaLoader114* loader = m_protectedLoader.get();
    if (!m_gate || !loader || m_video || !m_makers.player)
        return;
    const QString path = loader->videoPath();
    if (path.isEmpty() || loader->admitted() != std::optional<bool>(true))
        return;
    m_video = m_makers.player(m_gate.get(), QUrl::fromLocalFile(path), m_section.isMuted());
    followMute();
    Q_EMIT changed();
}

void StatusViewerModel::photoShouldPlay(bool shouldPlay)
{
    const qint64 now = monotonicMs();
    if (shouldPlay) {
        if (!m_photoStartedAt)
            m_photoStartedAt = now;
    } else if (m_photoStartedAt) {
        // Computed before the reset, because photoProgress() needs the start time; afterwards it
        // would return the old frozen share.
        m_photoFrozen = photoProgress(now);
        m_photoStartedAt.reset();
    }
    Q_EMIT changed();
}

// Within a group it goes on in order, but a new group is entered at its first unseen status.
void StatusViewerModel::next()
{
    const std::optional<StatusGroup> group = currentGroup();
    if (!group)
        return;
    if (m_itemIndex + 1 < int(group->items.size())) {
        ++m_itemIndex;
        playCurrent();
        return;
    }
    if (m_groupIndex + 1 >= int(m_groups.size())) {
        close();
        return;
    }
    ++m_groupIndex;
    m_itemIndex = firstUnseen(m_groups[size_t(m_groupIndex)]);
    playCurrent();
}

// Going back enters the earlier group at its last status, not its first unseen one. On the very
// first status there is nowhere to go, so that status restarts.
void StatusViewerModel::previous()
{
    if (m_itemIndex >= 1) {
        --m_itemIndex;
    } else if (m_groupIndex > 0) {
        --m_groupIndex;
        const int count = int(m_groups[size_t(m_groupIndex)].items.size());
        m_itemIndex = std::max(0, count - 1);
    }
    playCurrent();
}

void StatusViewerModel::close()
{
    stopCurrent();
    m_groups.clear();
    m_groupIndex = 0;
    m_itemIndex = 0;
    Q_EMIT changed();
}

void StatusViewerModel::removeStatus(const QString& id)
{
    const auto holder = std::find_if(m_groups.begin(), m_groups.end(), [&](const StatusGroup& group) {
        return std::any_of(group.items.begin(), group.items.end(), [&](const StatusItem& item) { return item.id == id; });
    });
    if (holder == m_groups.end())
        return;
    const int d = int(holder - m_groups.begin());
    std::vector<StatusItem> left;
    for (const StatusItem& item : holder->items) {
        if (item.id != id)
            left.push_back(item);
    }
    if (!left.empty()) {
        holder->items = std::move(left);
        // If the last of three is on screen and is removed, the index goes from min(2, 1) to 1,
        // the new last.
        if (d == m_groupIndex)
            m_itemIndex = std::min(m_itemIndex, int(holder->items.size()) - 1);
        playCurrent();
        return;
    }
    // Kept because the index may shift below. With groups A, B, C and C shown (2), removing A
    // gives index 1, still C, and the item index stays. Removing the shown B keeps index 1, now C,
    // and starts at item 0.
    const int old = m_groupIndex;
    m_groups.erase(holder);
    if (m_groups.empty()) {
        close();
        return;
    }
    if (d < m_groupIndex)
        --m_groupIndex;
    m_groupIndex = std::min(m_groupIndex, int(m_groups.size()) - 1);
    if (old == d)
        m_itemIndex = 0;
    playCurrent();
}

// Clearing the hover pause first makes the user's choice final: the pointer leaving later will not
// undo it.
void StatusViewerModel::togglePause()
{
    const std::optional<StatusItem> item = currentItem();
    if (!m_gate || !item)
        return;
    m_hoverPaused = false;
    if (item->isPhoto()) {
        if (m_gate->isPhotoHeld())
            m_gate->endPhotoHold();
        else if (m_gate->item().isPhoto())
            m_gate->beginHold();
        // Read back from the gate, so the flag follows the hold the gate really has.
        m_pausedByUser = m_gate->isPhotoHeld();
    } else if (m_video) {
        // Sampled before tap(), which may change it; a video that was playing is now paused by the
        // user.
        const bool playing = m_video->isPlaying();
        m_gate->tap(playing);
        m_pausedByUser = playing;
    }
    Q_EMIT changed();
}

// The pointer undoes only a pause it made itself. A user's pause makes entering do nothing, and
// leaving without a hover pause changes nothing.
void StatusViewerModel::setHovering(bool hovering)
{
    const std::optional<StatusItem> item = currentItem();
    if (!m_gate || !item)
        return;
    if (hovering) {
        if (m_pausedByUser)
            return;
        if (item->isPhoto()) {
            if (m_gate->item().isPhoto())
                m_gate->beginHold();
            m_hoverPaused = true;
        } else {
            // A video that is not playing is not marked, so the pointer leaving does not start it.
            if (!m_video || !m_video->isPlaying())
                return;
            m_gate->tap(true);
            m_hoverPaused = true;
        }
    } else {
        if (!m_hoverPaused)
            return;
        m_hoverPaused = false;
        if (item->isPhoto())
            m_gate->endPhotoHold();
        else
            m_gate->tap(false);
    }
    Q_EMIT changed();
}

void StatusViewerModel::setTabVisible(bool visible)
{
    // Taken before m_visible is overwritten, so the replay below happens only on a change from not
    // showing to showing.
    const bool wasShowing = m_visible && m_foreground;
    m_visible = visible;
    if (m_context)
        m_context->setVisible(visible && m_foreground);
    applyActivity(m_protectedLoader.get(), visible ? m_foreground : false);
    applyActivity(m_warmLoader.get(), visible && m_foreground && !m_covered);
    if (m_gate)
        m_gate->setTabVisible(visible);
    if (visible)
        installKeyMonitor();
    else
        removeKeyMonitor();
    // A protected story revoked while away plays again on return instead of staying failed.
    const std::optional<StatusItem> item = currentItem();
    if (!wasShowing && m_visible && m_foreground && item && item->protectedMedia114 && !expired(*item))
        playCurrent();
}

// Covering rests only the warm loader and the gate; the current protected loader keeps its media.
void StatusViewerModel::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    applyActivity(m_warmLoader.get(), m_visible && m_foreground && !covered);
    if (m_gate)
        m_gate->setCovered(covered);
}

// The early return limits the protected replay to a real return to the front. That replay goes
// through stopCurrent(), so it also clears pauses.
void StatusViewerModel::setForeground(bool foreground)
{
    if (m_foreground == foreground)
        return;
    m_foreground = foreground;
    if (m_context)
        m_context->setVisible(foreground && m_visible);
    applyActivity(m_protectedLoader.get(), foreground ? m_visible : false);
    applyActivity(m_warmLoader.get(), foreground && m_visible && !m_covered);
    if (m_gate)
        m_gate->setForeground(foreground);
    const std::optional<StatusItem> item = currentItem();
    if (foreground && m_visible && item && item->protectedMedia114 && !expired(*item))
        playCurrent();
}

// Without a QApplication or an active window the keys count as claimed. A read-only text field
// does not claim them, and with no focus widget the casts give null and the answer is false.
bool StatusViewerModel::keysClaimedElsewhere() const
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return true;
    QWidget* window = QApplication::activeWindow();
    if (!window || QApplication::activeModalWidget() || window->windowType() == Qt::Dialog
        || window->windowType() == Qt::Sheet)
        return true;
    QWidget* focus = QApplication::focusWidget();
    if (const auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}

bool StatusViewerModel::takesKey(int key, Qt::KeyboardModifiers modifiers) const
{
    // The keypad modifier is left out on purpose of the match: Qt sets it for arrow keys on macOS,
    // and testing for it would refuse ← and →.
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key != Qt::Key_Space && key != Qt::Key_Escape && key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    return !m_groups.empty() && m_visible && !m_covered && !(modifiers & held) && !keysClaimedElsewhere();
}

// takesKey() admits four keys, so the default branch can only be the right arrow.
bool StatusViewerModel::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!takesKey(key, modifiers))
        return false;
    switch (key) {
    case Qt::Key_Space:
        togglePause();
        break;
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Left:
        previous();
        break;
    default:
        next();
        break;
    }
    return true;
}

bool StatusViewerModel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // The application's filter sees a key once per widget it travels through: act on the first.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (watched != first)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        // A menu shortcut on the same key must not win over the viewer.
        if (takesKey(key->key(), key->modifiers()))
            event->accept();
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which comes
        // back through this filter and acts there.
        return false;
    }
    return handleKey(key->key(), key->modifiers());
}

// The flag pairs each install with one removal, however often setTabVisible() repeats a value.
void StatusViewerModel::installKeyMonitor()
{
    if (m_keyMonitor || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_keyMonitor = true;
}

void StatusViewerModel::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_keyMonitor = false;
}

} // namespace qelt
