// Read-only RIFF file access: open, chunk search (descend), leaving a chunk (ascend), reading, closing.
//
// A RIFF chunk is a 4-byte id, a 32-bit little-endian size and that many data bytes,
// followed by one pad byte when the size is odd. "RIFF" and "LIST" chunks begin their
// data with a 4-byte form type, after which their child chunks follow.
//
// Rules of the search (mmioDescend):
// - It runs forward from the current position (or from the parent's first child, when
//   the position lies before it) and walks chunk by chunk, skipping each chunk that does
//   not match together with its pad byte.
// - The walk stays inside the parent's bounds (its data offset plus its size) and inside
//   the file: a chunk header that does not lie wholly within both ends the search, so a
//   chunk whose size runs past its parent or past the end of the file makes the search
//   fail with MMIOERR_CHUNKNOTFOUND and leaves the position where it was.
// - A matching chunk is returned with its declared size even when that size runs past
//   its parent or the file: the caller learns of the damage from the short mmioRead that
//   follows. A truncated sample chunk must be found so that its read comes up short.
// - Offsets are computed in 64 bits, so sizes near 2^32 cannot wrap around.
// - Chunk headers are read through a buffer of kSearchBufferBytes, and one search looks
//   at no more than kMaxChunksSearched headers, so a file of zeros (a chain of empty
//   chunks) is refused after a bounded read instead of one system call per 8 bytes.
//
// mmioRead is limited only by the real end of the file. Files are opened read-only and
// must be regular files: a FIFO or a device is refused instead of blocking the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"

constexpr size_t kSearchBufferBytes = 64 * 1024;

struct MmioFile {
  int fd;             // open read-only
  uint64_t fileSize;  // bytes in the file when it was opened
  uint64_t position;  // offset of the next read; may lie past the end after an ascend
  // The I/O buffer of the chunk search: `bufferedBytes` bytes of the file from
  // `bufferStart`, allocated at the first search.
  std::unique_ptr<unsigned char[]> buffer;
  uint64_t bufferStart = 0;
  uint64_t bufferedBytes = 0;
};

namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr uint64_t kHeaderBytes = 8;    // id and size
constexpr uint64_t kFormTypeBytes = 4;  // after the header of "RIFF" and "LIST"
// Far more chunks than any sound file holds before its samples.
constexpr int kMaxChunksSearched = 65536;

std::unordered_set<MmioFile*>& OpenFiles() {
  static std::unordered_set<MmioFile*> files;
  return files;
}

MmioFile* Find(HMMIO handle) {
  if (!handle) return nullptr;
  auto& open = OpenFiles();
  return open.find(handle) == open.end() ? nullptr : handle;
}

// Reads up to `count` bytes at `offset`; returns the number read, or -1 when the very
// first read failed. Stops early only at the end of the file or on an error.
int64_t ReadAt(const MmioFile* file, uint64_t offset, void* buffer, uint64_t count) {
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    if (at > static_cast<uint64_t>(INT64_MAX)) break;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
    const ssize_t n = pread(file->fd, out + done, chunk, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done == 0 ? -1 : static_cast<int64_t>(done);
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool ReadExactly(const MmioFile* file, uint64_t offset, void* buffer, uint64_t count) {
  return ReadAt(file, offset, buffer, count) == static_cast<int64_t>(count);
}

// Reads `count` bytes (at most a chunk header) at `offset` through the search buffer.
bool ReadBuffered(MmioFile* file, uint64_t offset, void* out, uint64_t count) {
  if (!file->buffer) {
    file->buffer.reset(new (std::nothrow) unsigned char[kSearchBufferBytes]);
    if (!file->buffer) return ReadExactly(file, offset, out, count);
  }
  const bool inside = offset >= file->bufferStart && offset + count <= file->bufferStart + file->bufferedBytes;
  if (!inside) {
    const int64_t n = ReadAt(file, offset, file->buffer.get(), kSearchBufferBytes);
    file->bufferStart = offset;
    file->bufferedBytes = n < 0 ? 0 : static_cast<uint64_t>(n);
    if (count > file->bufferedBytes) return false;
  }
  std::memcpy(out, file->buffer.get() + (offset - file->bufferStart), count);
  return true;
}

uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void CloseFile(MmioFile* file) {
  close(file->fd);
  delete file;
}

}  // namespace

HMMIO mmioOpen(LPSTR path, MMIOINFO* /*info*/, DWORD flags) {
  if (FaultFires(Fault::MmioOpen)) return nullptr;
  // Only reading is offered; any other mode (write, create, delete, parse) is refused.
  if (!path || path[0] == '\0' || (flags & ~MMIO_ALLOCBUF) != 0) return nullptr;

  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  auto* file = new (std::nothrow) MmioFile{fd, static_cast<uint64_t>(info.st_size), 0, nullptr, 0, 0};
  if (!file) {
    close(fd);
    return nullptr;
  }
  try {
    OpenFiles().insert(file);
  } catch (const std::bad_alloc&) {
    CloseFile(file);
    return nullptr;
  }
  if (Backend* backend = CurrentBackendOrNull()) backend->FileOpened(path);
  return file;
}

MMRESULT mmioDescend(HMMIO handle, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
  if (FaultFires(Fault::MmioDescend)) return MMIOERR_CHUNKNOTFOUND;
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;

  uint64_t start = file->position;
  uint64_t limit = file->fileSize;
  if (parent) {
    uint64_t firstChild = parent->dwDataOffset;
    if (parent->ckid == kRiff || parent->ckid == kList) firstChild += kFormTypeBytes;
    start = std::max(start, firstChild);
    limit = std::min(limit, static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize);
  }

  const bool findRiff = (flags & MMIO_FINDRIFF) != 0;
  const bool findChunk = !findRiff && (flags & MMIO_FINDCHUNK) != 0;
  const FOURCC wantedId = findRiff ? kRiff : chunk->ckid;
  const FOURCC wantedType = chunk->fccType;

  // Past this offset dwDataOffset could not hold the chunk's data offset.
  constexpr uint64_t kLastHeaderOffset = UINT32_MAX - kHeaderBytes - kFormTypeBytes;
  int searched = 0;
  for (uint64_t at = start; at + kHeaderBytes <= limit && at <= kLastHeaderOffset && searched < kMaxChunksSearched;
       ++searched) {
    unsigned char header[kHeaderBytes + kFormTypeBytes];
    if (!ReadBuffered(file, at, header, kHeaderBytes)) break;
    const FOURCC id = LittleEndian32(header);
    const uint32_t size = LittleEndian32(header + 4);
    const bool hasFormType = (id == kRiff || id == kList) && at + kHeaderBytes + kFormTypeBytes <= limit &&
                             ReadBuffered(file, at + kHeaderBytes, header + kHeaderBytes, kFormTypeBytes);
    const FOURCC formType = hasFormType ? LittleEndian32(header + kHeaderBytes) : 0;

    bool matches;
    if (findRiff) {
      matches = id == wantedId && hasFormType && formType == wantedType;
    } else if (findChunk) {
      matches = id == wantedId;
    } else {
      matches = true;  // no search: the chunk at the current position
    }
    if (matches) {
      chunk->ckid = id;
      chunk->cksize = size;
      chunk->fccType = formType;
      chunk->dwDataOffset = static_cast<DWORD>(at + kHeaderBytes);
      chunk->dwFlags = 0;
      file->position = at + kHeaderBytes + (hasFormType ? kFormTypeBytes : 0);
      return MMSYSERR_NOERROR;
    }
    if (!findRiff && !findChunk) break;
    at += kHeaderBytes + size + (size & 1u);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO handle, MMCKINFO* chunk, UINT /*flags*/) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  // Past the end of the file is allowed: a later read gives 0 bytes and a later search fails.
  file->position = static_cast<uint64_t>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1u);
  return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO handle, HPSTR buffer, LONG bytes) {
  if (FaultFires(Fault::MmioRead)) return -1;
  MmioFile* file = Find(handle);
  if (!file || bytes < 0 || (bytes > 0 && !buffer)) return -1;
  if (bytes == 0) return 0;
  const int64_t n = ReadAt(file, file->position, buffer, static_cast<uint64_t>(bytes));
  if (n < 0) return -1;
  file->position += static_cast<uint64_t>(n);
  return static_cast<LONG>(n);
}

DWORD mmioBytesLeft(HMMIO handle) {
  MmioFile* file = Find(handle);
  if (!file || file->position >= file->fileSize) return 0;
  return static_cast<DWORD>(std::min<uint64_t>(file->fileSize - file->position, UINT32_MAX));
}

MMRESULT mmioClose(HMMIO handle, UINT /*flags*/) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  OpenFiles().erase(file);
  CloseFile(file);
  return MMSYSERR_NOERROR;
}

int OpenMmioFiles() { return static_cast<int>(OpenFiles().size()); }

void CloseAllMmioFiles() {
  for (MmioFile* file : OpenFiles()) CloseFile(file);
  OpenFiles().clear();
}
