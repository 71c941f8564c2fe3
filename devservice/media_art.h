#pragma once

#include <optional>
#include <string>

namespace palvio::devservice {

// The demo's media, drawn here so the demo needs no files on disk: holiday pictures and
// receipts (BMP, which every image loader reads), head-and-shoulders avatars, and voice notes
// (WAV). Every result is a pure function of its name.
namespace media_art {

// "photo-1.bmp" ... "photo-6.bmp", "receipt-1.bmp" ... "receipt-3.bmp"; none for other names.
std::optional<std::string> picture(const std::string &name);
// Any "<key>.bmp": a portrait whose colours follow from the key.
std::optional<std::string> avatar(const std::string &name);
// "voice-1.wav" (2:05), "voice-2.wav" (0:14), "voice-3.wav" (0:42).
std::optional<std::string> voiceNote(const std::string &name);

// "receipt-4.pdf": a one-page bank transfer slip, as customers send proofs of payment.
std::optional<std::string> document(const std::string &name);

} // namespace media_art

} // namespace palvio::devservice
