// The one builder of RIFF files for the tests and the benchmark: chunks with their pad
// bytes, forms, PCM format records, sample bytes and whole PCM WAVE files, including
// damaged ones (a size field that claims what is not there).
//
// Every value is written little-endian, as RIFF has it, whatever the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace riff {

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// A chunk: its four-character id, the size of `body`, the body and, when the size is
// odd, the pad byte RIFF puts after it.
std::string Chunk(std::string_view id, std::string_view body);
// A chunk whose size field says `declared` whatever follows it, and no pad byte.
std::string ChunkClaiming(std::string_view id, uint32_t declared, std::string_view body);
// A RIFF or LIST chunk of form `form` around `chunks`; its size field is the true size
// unless `declared` (0 or more) is given.
std::string Form(std::string_view id, std::string_view form, std::string_view chunks, int64_t declared = -1);
// A RIFF WAVE form around `chunks`.
std::string Riff(std::string_view chunks, int64_t declared = -1);

// The 16 bytes of a PCMWAVEFORMAT: tag, channels, rate, bytes per second, block
// alignment and bits per sample, the two derived from the others.
std::string PcmFormat(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16);
// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE, as a file stores them.
extern const std::string kPcmSubFormat;    // 00000001-0000-0010-8000-00AA00389B71
extern const std::string kFloatSubFormat;  // 00000003-0000-0010-8000-00AA00389B71
// The 40 bytes of a WAVE_FORMAT_EXTENSIBLE record (tag 0xFFFE): the PCM fields, then
// cbSize `extraSize` (22 for a whole record), the valid bits (`bits`), the channel
// mask and `subFormat`.
std::string ExtensibleFormat(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& subFormat,
                             uint16_t extraSize = 22);
// 16-bit samples (interleaved when there are several channels) as data bytes.
std::string SampleBytes(const std::vector<int16_t>& samples);
// `count` sample bytes in a pattern that tells neighbouring offsets apart.
std::string Samples(size_t count, unsigned seed = 1);

// A complete PCM WAVE file: the format chunk, then `data` as the data chunk.
std::string PcmWave(std::string_view data, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1);
// A complete, playable file: 16-bit mono at 8000 Hz with `data` as its samples.
std::string GoodWave(std::string_view data);

// Writes `bytes` to `path`, replacing it; false when the file could not be written.
bool WriteFile(const std::string& path, std::string_view bytes);

}  // namespace riff
