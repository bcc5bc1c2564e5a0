#pragma once
// The viewer's favourite marks over ViewerFavorites: reads the starred ids into the
// viewer's state and flips one. Both return at once; the marks and the toast arrive in
// the state, and nothing arrives once the marks (the screen that holds them) are gone.
// Main thread.

#include "MediaViewer/ViewerState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class MediaFavoriteMarks final : public QObject {
    Q_OBJECT
public:
    // The state outlives the marks. They read again whenever other screens star media.
    MediaFavoriteMarks(ViewerState& state, ViewerFavorites favorites, QObject* parent = nullptr);

    // Marks can be read and written: the star and its menu item are offered.
    bool writable() const { return m_favorites.load && m_favorites.toggle; }
    void reload();
    // Only for an item of the list, and only while the user the viewer was opened for
    // is the one signed in.
    void toggle(QString messageId);

private:
    ViewerState& m_state;
    ViewerFavorites m_favorites;
};

} // namespace qelt
