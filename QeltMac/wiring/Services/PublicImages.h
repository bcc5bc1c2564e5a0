#pragma once
// The process's road of public pictures (feed cards, channel posts, the photo sheet): one
// loader over the container's sign-in, the disk data cache of pictures (emptied with the
// local data at sign-out) and the capped public download.

namespace qelt {

class AppServices;
class MediaRatioStore;
class PublicImageLoader;

// Made on first use, as a child of the container.
PublicImageLoader& publicImages(AppServices& services);

// Once, as the container is made: each time the application leaves the front, the
// pictures' pending disk writes and then the remembered ratios are written out on a
// worker, so that a quit or a kill soon after loses neither.
void installImagePipeline(AppServices& services, MediaRatioStore& ratios);
void installImagePipeline(AppServices& services);

} // namespace qelt
