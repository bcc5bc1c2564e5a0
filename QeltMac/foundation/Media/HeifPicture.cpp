/*
 * Recognises HEIF data, reads the primary image's size and decodes it into a QImage, with libheif
 * loaded at run time. Both size and decode check the brand first, so other data never causes the
 * library to be loaded. They then open the bytes through a short-lived object that owns the
 * libheif context and image handle. When the library is missing, the data is bad or the picture is
 * too large, the result is an invalid size or a null image, not an exception.
 */
#include "Media/HeifPicture.h"

#include "Support/LateLibrary.h"

#include <libheif/heif.h>

namespace qelt {

namespace {

// libheif pulls in three video codecs: it is opened on the first HEIF photo, so that no
// start of the program pays for it.
struct Heif {
    // The types come from libheif's header through decltype, which does not evaluate its operand,
    // so the program needs no link to the library.
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setLimit = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) read = nullptr;
    decltype(&heif_context_get_primary_image_handle) primary = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) handleAlpha = nullptr;
    decltype(&heif_decode_image) decode = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_plane_readonly) plane = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    bool ok = false;

    static const Heif& get() { return LateLibrary::loaded<Heif>(); }
    void load()
    {
        using LateLibrary::resolve;
        static QLibrary lib(QStringLiteral("heif"), 1);
        if (!lib.load())
            return;
        // The chain stops at the first function not found, leaving the later pointers null and ok
        // false. No pointer here may be called unless ok is true.
        ok = resolve(lib, contextAlloc, "heif_context_alloc") && resolve(lib, contextFree, "heif_context_free")
            && resolve(lib, setLimit, "heif_context_set_maximum_image_size_limit")
            && resolve(lib, read, "heif_context_read_from_memory_without_copy")
            && resolve(lib, primary, "heif_context_get_primary_image_handle")
            && resolve(lib, handleRelease, "heif_image_handle_release")
            && resolve(lib, handleWidth, "heif_image_handle_get_width")
            && resolve(lib, handleHeight, "heif_image_handle_get_height")
            && resolve(lib, handleAlpha, "heif_image_handle_has_alpha_channel")
            && resolve(lib, decode, "heif_decode_image") && resolve(lib, imageRelease, "heif_image_release")
            && resolve(lib, plane, "heif_image_get_plane_readonly") && resolve(lib, imageWidth, "heif_image_get_width")
            && resolve(lib, imageHeight, "heif_image_get_height");
    }
};

// Keeps a context and its primary image handle for one call. A non-null handle means that the
// library is loaded and the file was read; after any failure it is null.
struct Opened {
    const Heif& heif;
    heif_context* ctx = nullptr;
    heif_image_handle* handle = nullptr;

    // The primary image of the file; the bytes must outlive this.
    Opened(const Heif& h, const QByteArray& data) : heif(h)
    {
        if (!heif.ok || data.isEmpty() || !(ctx = heif.contextAlloc()))
            return;
        heif.setLimit(ctx, HeifPicture::maxSide);
        if (heif.read(ctx, data.constData(), size_t(data.size()), nullptr).code != heif_error_Ok
            || heif.primary(ctx, &handle).code != heif_error_Ok)
            handle = nullptr;
    }
    ~Opened()
    {
        // The handle comes from the context, so it is released first.
        if (handle)
            heif.handleRelease(handle);
        if (ctx)
            heif.contextFree(ctx);
    }
    // The handle's size is the upright one: libheif turns the picture as it decodes it.
    QSize size() const
    {
        if (!handle)
            return {};
        // Multiplied in 64 bits, since 50000 x 50000 would overflow an int. A picture of 20000 x
        // 10000 is exactly at the limit and passes; 20001 x 10000 gives an invalid size.
        const qint64 w = heif.handleWidth(handle), h = heif.handleHeight(handle);
        if (w <= 0 || h <= 0 || w * h > HeifPicture::maxPixels)
            return {};
        return QSize(int(w), int(h));
    }
};

} // namespace

// Reads only the first 12 bytes: a box size, the "ftyp" tag and the major brand. The list of
// compatible brands after them is not searched, so a file with "heic" only there is turned down.
bool HeifPicture::isHeif(const QByteArray& data)
{
    // An ISO media file whose "ftyp" box names a HEIF brand.
    if (data.size() < 12 || data.mid(4, 4) != "ftyp")
        return false;
    static const QByteArrayList brands{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
    return brands.contains(data.mid(8, 4));
}

QSize HeifPicture::size(const QByteArray& data)
{
    if (!isHeif(data))
        return {};
    const Opened file(Heif::get(), data);
    return file.size();
}

QImage HeifPicture::decode(const QByteArray& data, int maxPixelSize)
{
    if (!isHeif(data))
        return {};
    const Heif& heif = Heif::get();
    const Opened file(heif, data);
    // Covers an absent library, unreadable data and the pixel limit in one test, before the costly
    // decoding starts. Past it the handle is not null.
    if (!file.size().isValid())
        return {};
    // Alpha decides both the layout asked of libheif and the QImage format below; the two must
    // agree, at 4 or 3 bytes a pixel.
    const bool alpha = heif.handleAlpha(file.handle) != 0;
    heif_image* decoded = nullptr;
    if (heif.decode(file.handle, &decoded, heif_colorspace_RGB,
                    alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code
        != heif_error_Ok
        || !decoded)
        return {};
    QImage image;
    // Rows may be padded: 101 RGB pixels take 303 bytes, but the next row can start later. QImage
    // therefore gets the stride and does not work it out from the width.
    int stride = 0;
    const uint8_t* pixels = heif.plane(decoded, heif_channel_interleaved, &stride);
    const int w = heif.imageWidth(decoded, heif_channel_interleaved);
    const int h = heif.imageHeight(decoded, heif_channel_interleaved);
    // A copy: the planes go with the decoded image.
    if (pixels && w > 0 && h > 0 && stride > 0)
        image = QImage(pixels, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
    // Reached whether or not an image was built, so the decoded picture is released either way.
    heif.imageRelease(decoded);
    // Only shrinks: with a limit of 1000, a 4000 x 3000 picture becomes 1000 x 750, and an 800 x
    // 600 one stays as it is.
    if (!image.isNull() && maxPixelSize > 0 && (w > maxPixelSize || h > maxPixelSize))
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace qelt
