#pragma once
// A HEIC made with libheif's own encoder, for the tests that read one.

#include <QtCore/QByteArray>

#include <libheif/heif.h>

namespace qelt::test {

namespace heifsample {
inline heif_error appendTo(heif_context*, const void* data, size_t size, void* out)
{
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}
} // namespace heifsample

// A HEIC of w x h with a red top-left quarter and a blue rest, stored with `orientation`;
// empty when this libheif has no HEVC encoder.
inline QByteArray heic(int w, int h, heif_orientation orientation = heif_orientation_normal)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_image* image = nullptr;
        heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, w, h, 24);
        int stride = 0;
        uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* px = p + y * stride + x * 3;
                const bool red = x < w / 4 && y < h / 4;
                px[0] = red ? 230 : 20;
                px[1] = 20;
                px[2] = red ? 20 : 230;
            }
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = orientation;
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(ctx, image, encoder, options, &handle).code == heif_error_Ok) {
            heif_writer writer{1, heifsample::appendTo};
            heif_context_write(ctx, &writer, &out);
            heif_image_handle_release(handle);
        }
        heif_encoding_options_free(options);
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

} // namespace qelt::test
