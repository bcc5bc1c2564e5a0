#pragma once
// The WebRTC library decodes H.264 with FFmpeg's libavcodec. Its calls into libavcodec and
// libavutil reach them through the functions of H264DecoderLibrary.cpp, which load the two
// on first use: linked, they and the seventy libraries they need were loaded, and searched
// by every symbol lookup, at each start of the program, call or no call.

namespace qelt::H264DecoderLibrary {

// Loads libavcodec and libavutil once, from any thread; false when they cannot be loaded,
// and then a call decodes no H.264.
bool load();

} // namespace qelt::H264DecoderLibrary
