#pragma once
// The process's road of public pictures (feed cards, channel posts, the photo sheet): one
// loader over the container's sign-in, the disk data cache of pictures (emptied with the
// local data at sign-out) and the capped public download.

namespace qelt {

class AppServices;
class PublicImageLoader;

// Made on first use, as a child of the container.
PublicImageLoader& publicImages(AppServices& services);

} // namespace qelt
