// The one builder of RIFF files for the tests and the benchmark.
#include "tests/support/riff.h"

#include <fstream>

namespace riff {

// The braces build a string of exactly two characters, low byte first, zeros included: 0x0102
// becomes 02 01.
std::string Le16(uint16_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string Le32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The size field counts the body without its pad byte: a 3-byte body declares 3, and the chunk
// takes 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(std::string_view id, std::string_view body) {
  std::string chunk = ChunkClaiming(id, static_cast<uint32_t>(body.size()), body);
  if (body.size() & 1u) chunk += '\0';
  return chunk;
}

std::string ChunkClaiming(std::string_view id, uint32_t declared, std::string_view body) {
  std::string chunk(id.substr(0, 4));
  chunk += Le32(declared);
  chunk += body;
  return chunk;
}

std::string Form(std::string_view id, std::string_view form, std::string_view chunks, int64_t declared) {
  // The true size counts the four form characters and the chunks, not the 8 bytes of id and size.
  // A negative `declared` asks for it; 0 is written as given.
  const uint32_t size = declared < 0 ? static_cast<uint32_t>(4 + chunks.size()) : static_cast<uint32_t>(declared);
  std::string body(form.substr(0, 4));
  body += chunks;
  return ChunkClaiming(id, size, body);
}

std::string Riff(std::string_view chunks, int64_t declared) { return Form("RIFF", "WAVE", chunks, declared); }

std::string PcmFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Bits are rounded up to whole bytes: 12-bit stereo gives 2 * 2 = 4 bytes a frame.
  const auto blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) + Le16(bits);
}

const std::string kPcmSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
const std::string kFloatSubFormat("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

std::string ExtensibleFormat(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& subFormat,
                             uint16_t extraSize) {
  const uint32_t mask = channels == 1 ? 0x4 : 0x3;  // front centre, or front left and right
  return PcmFormat(0xFFFE, channels, rate, bits) + Le16(extraSize) + Le16(bits) + Le32(mask) + subFormat;
}

std::string SampleBytes(const std::vector<int16_t>& samples) {
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t sample : samples) bytes += Le16(static_cast<uint16_t>(sample));
  return bytes;
}

std::string Samples(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  uint32_t x = 0x9E3779B9u * seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after few steps, so the top byte is taken.
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The samples begin at byte 44: 12 for the form, 24 for the format chunk, 8 for the data chunk's
// header.
std::string PcmWave(std::string_view data, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag) {
  return Riff(Chunk("fmt ", PcmFormat(tag, channels, rate, bits)) + Chunk("data", data));
}

std::string GoodWave(std::string_view data) { return PcmWave(data, 1, 8000, 16); }

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace riff
