/*
 * Sends one grey picture through WebRTC's own H.264 encoder and decoder and checks that the same
 * grey comes out. A helper encodes the key frame, and the test loads the decoder library, decodes
 * that frame and looks at its size and one pixel. The two callback structs keep the last result,
 * so it can be examined after the codec is released.
 */
#include "CallWebRTC/H264DecoderLibrary.h"

#include "api/video/i420_buffer.h"
#include "api/video/video_bitrate_allocation.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "modules/video_coding/include/video_error_codes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qelt;

namespace {

// Both sides are multiples of 16, so the picture is 4 by 3 whole H.264 macroblocks and needs no
// cropping.
constexpr int width = 64, height = 48;
constexpr uint8_t luma = 180;

struct KeepEncoded final : webrtc::EncodedImageCallback {
    std::optional<webrtc::EncodedImage> image;
    Result OnEncodedImage(const webrtc::EncodedImage& encoded, const webrtc::CodecSpecificInfo*) override
    {
        image = encoded;
        return Result(Result::OK);
    }
};

struct KeepDecoded final : webrtc::DecodedImageCallback {
    std::optional<webrtc::VideoFrame> frame;
    int32_t Decoded(webrtc::VideoFrame& decoded) override
    {
        frame = decoded;
        return 0;
    }
};

// One key frame of an even grey from the WebRTC library's own H.264 encoder.
std::optional<webrtc::EncodedImage> encodedKeyFrame()
{
    const webrtc::SdpVideoFormat format("H264", {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}});
    auto encoder = webrtc::CreateBuiltinVideoEncoderFactory()->CreateVideoEncoder(format);
    if (!encoder)
        return std::nullopt;
    webrtc::VideoCodec codec;
    codec.codecType = webrtc::kVideoCodecH264;
    codec.width = width;
    codec.height = height;
    codec.maxFramerate = 30;
    // The codec settings count in kilobits per second and the allocation below in bits, so 300
    // here and 300'000 there are the same rate.
    codec.startBitrate = codec.maxBitrate = 300;
    codec.minBitrate = 30;
    codec.numberOfSimulcastStreams = 0;
    *codec.H264() = webrtc::VideoEncoder::GetDefaultH264Settings();
    const webrtc::VideoEncoder::Settings settings(webrtc::VideoEncoder::Capabilities(false), 1, 1200);
    if (encoder->InitEncode(&codec, settings) != WEBRTC_VIDEO_CODEC_OK)
        return std::nullopt;
    KeepEncoded kept;
    encoder->RegisterEncodeCompleteCallback(&kept);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, 300'000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 30));

    auto picture = webrtc::I420Buffer::Create(width, height);
    // SetBlack also fills the chroma planes with their neutral value, so overwriting the luma is
    // enough for a plain grey. Rows are filled one by one because the stride may be larger than
    // the width.
    webrtc::I420Buffer::SetBlack(picture.get());
    for (int y = 0; y < height; ++y)
        std::fill_n(picture->MutableDataY() + y * picture->StrideY(), width, luma);
    const auto frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(picture).set_timestamp_rtp(90'000).build();
    const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
    // A key frame is asked for explicitly, since the decoder starts with no earlier picture to
    // refer to. If the encoder delivers nothing, the result is empty and the test stops at its
    // has_value check.
    encoder->Encode(frame, &key);
    encoder->Release();
    return kept.image;
}

} // namespace

// The decoder's calls into libavcodec and libavutil go through the functions that load
// them on first use: a forward that failed or reached the wrong function would leave a
// call's H.264 video black.
TEST(H264DecoderLibrary, ACallsH264VideoDecodesThroughTheLibrariesLoadedOnFirstUse)
{
    ASSERT_TRUE(H264DecoderLibrary::load());
    const auto encoded = encodedKeyFrame();
    ASSERT_TRUE(encoded.has_value());
    ASSERT_GT(encoded->size(), 0u);

    auto decoder = webrtc::CreateBuiltinVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("H264"));
    ASSERT_TRUE(decoder);
    webrtc::VideoDecoder::Settings settings;
    settings.set_codec_type(webrtc::kVideoCodecH264);
    settings.set_max_render_resolution({width, height});
    ASSERT_TRUE(decoder->Configure(settings));
    KeepDecoded kept;
    decoder->RegisterDecodeCompleteCallback(&kept);
    // An OK status alone does not prove that a picture came out, so the test also requires a frame
    // from the callback.
    EXPECT_EQ(decoder->Decode(*encoded, false, 0), WEBRTC_VIDEO_CODEC_OK);
    decoder->Release();

    ASSERT_TRUE(kept.frame.has_value());
    EXPECT_EQ(kept.frame->width(), width);
    EXPECT_EQ(kept.frame->height(), height);
    const auto planes = kept.frame->video_frame_buffer()->ToI420();
    ASSERT_TRUE(planes);
    // Reads the centre pixel, column 32 of row 24, stepping by the stride. H.264 is lossy, so 174
    // to 186 is accepted; a black picture would be far outside that range.
    EXPECT_NEAR(planes->DataY()[(height / 2) * planes->StrideY() + width / 2], luma, 6);
}
