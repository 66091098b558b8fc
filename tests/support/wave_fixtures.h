// Builders of RIFF files for the player's tests: chunks with their pad bytes, PCM formats, sample bytes.
#pragma once

#include <cstdint>
#include <string>

namespace wavefixture {

inline std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

inline std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A chunk: id, size of `body`, the body and, when the size is odd, its pad byte.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string s = std::string(id, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() & 1u) s += '\0';
  return s;
}

// A chunk whose size field says `declared` whatever follows it.
inline std::string ChunkClaiming(const char* id, uint32_t declared, const std::string& body) {
  return std::string(id, 4) + Le32(declared) + body;
}

// A RIFF or LIST chunk of form `form` around `chunks`; its size field is the true
// size unless `declared` is given.
inline std::string Form(const char* id, const char* form, const std::string& chunks, int64_t declared = -1) {
  uint32_t size = declared < 0 ? static_cast<uint32_t>(4 + chunks.size()) : static_cast<uint32_t>(declared);
  return std::string(id, 4) + Le32(size) + std::string(form, 4) + chunks;
}

inline std::string Riff(const std::string& chunks, int64_t declared = -1) {
  return Form("RIFF", "WAVE", chunks, declared);
}

// The 16 bytes of a PCMWAVEFORMAT.
inline std::string PcmFormat(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16) {
  uint16_t blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) + Le16(bits);
}

// `count` sample bytes in a pattern that tells neighbouring offsets apart.
inline std::string Samples(size_t count, unsigned seed = 1) {
  std::string s(count, '\0');
  uint32_t x = 0x9E3779B9u * seed;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// A complete, playable file: 16-bit mono at 8000 Hz, `count` sample bytes.
inline std::string GoodWave(const std::string& samples) {
  return Riff(Chunk("fmt ", PcmFormat()) + Chunk("data", samples));
}

}  // namespace wavefixture
