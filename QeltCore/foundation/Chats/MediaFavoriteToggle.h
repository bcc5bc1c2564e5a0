#pragma once
// How starring or unstarring a media message ended, apart from the database so that the
// viewer can name it without the store.

namespace qelt {

enum class MediaFavoriteToggle { added, removed, failed };

} // namespace qelt
