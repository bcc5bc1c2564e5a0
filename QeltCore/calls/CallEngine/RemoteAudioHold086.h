#pragma once
// Silences a peer connection's received audio while it is not allowed (a call on hold)
// and gives every track back the state it had before; and where media audio is heard.
// Tracks are reached only through the functions given, so any track type will do.

#include <QtCore/QHash>
#include <QtCore/QList>

#include <functional>
#include <utility>

namespace qelt {

template <typename Track, typename Identity>
class RemoteAudioHold086 {
public:
    RemoteAudioHold086(std::function<bool(const Track&)> read, std::function<void(const Track&, bool)> write,
                       std::function<Identity(const Track&)> identity)
        : m_read(std::move(read)), m_write(std::move(write)), m_identity(std::move(identity))
    {
    }

    bool enabled() const { return m_enabled; }

    void setEnabled(bool enabled, const QList<Track>& tracks)
    {
        m_enabled = enabled;
        if (enabled) {
            // Taken out first: a write may announce a track again.
            const auto saved = std::exchange(m_saved, {});
            for (const auto& [track, state] : saved)
                m_write(track, state);
            return;
        }
        for (const Track& track : tracks)
            received(track);
    }

    // A track that arrives, or is announced again, while silenced keeps its first saved state.
    void received(const Track& track)
    {
        if (m_enabled)
            return;
        const Identity key = m_identity(track);
        if (!m_saved.contains(key))
            m_saved.insert(key, {track, m_read(track)});
        m_write(track, false);
    }

    void clear() { m_saved.clear(); }

private:
    bool m_enabled = true;
    QHash<Identity, std::pair<Track, bool>> m_saved;
    std::function<bool(const Track&)> m_read;
    std::function<void(const Track&, bool)> m_write;
    std::function<Identity(const Track&)> m_identity;
};

namespace MediaListening086 {

enum class Route { speaker, receiver, external, call };

constexpr Route route(bool voice, bool near, bool externalOutput, bool callActive)
{
    if (callActive)
        return Route::call;
    if (externalOutput)
        return Route::external;
    return voice && near ? Route::receiver : Route::speaker;
}

constexpr bool monitorsProximity(bool voice, bool externalOutput, bool callActive)
{
    return voice && !externalOutput && !callActive;
}

} // namespace MediaListening086

} // namespace qelt
