// Contract of RIFF reading: opening, chunk search bounded by parent and file, padding, ascending, short reads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"
#include "tests/platform/core/core_test_support.h"

namespace {

using coretest::Chunk;
using coretest::Form;
using coretest::Le32;
using coretest::PcmFormat;

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
// Ids are exactly four characters, so the trailing blank is part of this one.
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

class MmioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DisarmAllFaults();
    ASSERT_FALSE(dir_.path().empty());
    openBefore_ = OpenMmioFiles();
  }
  void TearDown() override {
    // Closes the handle that the last Open stored. It has to happen before the count is compared,
    // or the case's own file would show up as a leak.
    if (file_) mmioClose(file_, 0);
    DisarmAllFaults();
    EXPECT_EQ(OpenMmioFiles(), openBefore_);
  }

  // Writes `bytes` to a file and opens it the way the player does.
  HMMIO Open(const std::string& bytes) {
    // The name is the same on each call and file_ is overwritten, so a case that opens twice must
    // close the first handle itself. path_ is a member so that a case can open the same file
    // again.
    path_ = dir_ / "sound.wav";
    EXPECT_TRUE(coretest::WriteFile(path_, bytes));
    file_ = mmioOpen(path_.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    return file_;
  }

  // The wanted form type goes in through fccType; with no parent the search is bounded by the file
  // alone. On success the same struct carries back id, size and data offset.
  MMRESULT FindRiff(MMCKINFO* form, FOURCC type = kWave) {
    form->fccType = type;
    return mmioDescend(file_, form, nullptr, MMIO_FINDRIFF);
  }
  MMRESULT FindChunk(MMCKINFO* chunk, FOURCC id, const MMCKINFO* parent) {
    chunk->ckid = id;
    return mmioDescend(file_, chunk, parent, MMIO_FINDCHUNK);
  }
  std::string Read(LONG bytes) {
    std::string out(static_cast<size_t>(bytes), '\0');
    const LONG n = mmioRead(file_, out.data(), bytes);
    // An error (-1) and the end of the file both become an empty string. Cases that must tell them
    // apart call mmioRead directly.
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }

  coretest::TempDir dir_;
  std::string path_;
  HMMIO file_ = nullptr;
  int openBefore_ = 0;
};

TEST_F(MmioTest, WalksAWellFormedWaveFile) {
  const std::string samples = "ABCDE";  // odd: followed by a pad byte
  // The parts take 24, 14 and 14 bytes, so the form size is 4 + 52 = 56. The fmt header stands at
  // 12 with its data at 20 to 35, the data header at 36 with its five bytes from 44, the pad byte
  // at 49 and LIST at 50.
  const std::string body = Chunk("fmt ", PcmFormat()) + Chunk("data", samples) + Chunk("LIST", "INFOxx");
  ASSERT_NE(Open(Form("RIFF", "WAVE", body)), nullptr);

  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  EXPECT_EQ(form.ckid, kRiff);
  EXPECT_EQ(form.fccType, kWave);
  EXPECT_EQ(form.cksize, 4 + body.size());  // the size counts the form type
  EXPECT_EQ(form.dwDataOffset, 8u);

  ASSERT_EQ(FindChunk(&chunk, kFmt, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.cksize, 16u);
  EXPECT_EQ(chunk.dwDataOffset, 20u);
  EXPECT_EQ(Read(16), PcmFormat());
  EXPECT_EQ(mmioAscend(file_, &chunk, 0), MMSYSERR_NOERROR);

  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.ckid, kData);
  EXPECT_EQ(chunk.cksize, 5u);
  EXPECT_EQ(Read(5), samples);
  // 44 + 5 gives 49, and the odd size adds one. Without that step the next read would start one
  // byte early and miss the id.
  ASSERT_EQ(mmioAscend(file_, &chunk, 0), MMSYSERR_NOERROR);  // past the pad byte
  EXPECT_EQ(Read(4), "LIST");
}

TEST_F(MmioTest, AfterFindRiffThePositionIsPastTheFormType) {
  ASSERT_NE(Open(Form("RIFF", "WAVE", Chunk("fmt ", PcmFormat()))), nullptr);
  MMCKINFO form{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(4), "fmt ");
}

TEST_F(MmioTest, SkipsOddSizedChunksWithTheirPadByte) {
  const std::string body = Chunk("junk", "123") + Chunk("fact", "x") + Chunk("fmt ", PcmFormat()) + Chunk("data", "S");
  ASSERT_NE(Open(Form("RIFF", "WAVE", body)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kFmt, &form), MMSYSERR_NOERROR);
  // The 12 bytes before the children, then junk with 8 + 3 + 1, fact with 8 + 1 + 1 and the fmt
  // header of 8: 42 together.
  EXPECT_EQ(chunk.dwDataOffset, 12u + 12u + 10u + 8u);
  EXPECT_EQ(Read(16), PcmFormat());
  mmioAscend(file_, &chunk, 0);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(1), "S");
}

TEST_F(MmioTest, FindsAnOddLastChunkWhosePadByteIsMissing) {
  const std::string body = Chunk("fmt ", PcmFormat()) + Chunk("data", "abc", -1, /*pad=*/false);
  ASSERT_NE(Open(Form("RIFF", "WAVE", body)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(3), "abc");
  // Ascending aims at 44 + 3 + 1 = 48 although the samples end at 47. Landing beyond them is no
  // error; the next read just gets nothing.
  EXPECT_EQ(mmioAscend(file_, &chunk, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(4), "");
}

TEST_F(MmioTest, SearchRunsForwardSoDataBeforeFmtIsNotFound) {
  const std::string body = Chunk("data", "samples!") + Chunk("fmt ", PcmFormat());
  ASSERT_NE(Open(Form("RIFF", "WAVE", body)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kFmt, &form), MMSYSERR_NOERROR);
  mmioAscend(file_, &chunk, 0);
  // The search starts at the current position, now behind fmt, and does not go back to the start
  // of the parent.
  EXPECT_EQ(FindChunk(&chunk, kData, &form), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(MmioTest, DataChunkClaimingMoreThanTheFileIsFoundAndReadsShort) {
  // A file cut off in its samples: the sizes still tell the whole length.
  const std::string samples(100, 's');
  std::string body = Chunk("fmt ", PcmFormat()) + Chunk("data", samples, 1000);
  // The sizes describe the uncut file, 1036 bytes in the form, while the file has 12 + 24 + 8 +
  // 100 = 144. The samples start at 44, so 100 of the declared 1000 can be read.
  ASSERT_NE(Open(Form("RIFF", "WAVE", body, 4 + 24 + 8 + 1000)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kFmt, &form), MMSYSERR_NOERROR);
  mmioAscend(file_, &chunk, 0);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.cksize, 1000u);
  std::string buffer(1000, '\0');
  EXPECT_EQ(mmioRead(file_, buffer.data(), 1000), 100);
  EXPECT_EQ(buffer.substr(0, 100), samples);
  EXPECT_EQ(mmioRead(file_, buffer.data(), 1000), 0);  // at the end of the file
}

TEST_F(MmioTest, MatchingChunkLargerThanItsParentKeepsItsDeclaredSize) {
  // The form's size ends right after the data chunk's header; the data size runs past it.
  const std::string body = Chunk("fmt ", PcmFormat()) + Chunk("data", "12345678", 0xFFFFFFF0u);
  ASSERT_NE(Open(Form("RIFF", "WAVE", body, 4 + 24 + 8)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  // The form ends at 8 + 36 = 44, just where the samples start, and the declared size still comes
  // back uncut. A caller must therefore not take cksize as the number of bytes that are there.
  EXPECT_EQ(chunk.cksize, 0xFFFFFFF0u);
  EXPECT_EQ(Read(100), "12345678");  // limited by the real file
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  FOURCC formType;  // for the RIFF search
  FOURCC wanted;    // chunk searched inside the form; 0: only the RIFF search is tried
};
// GoogleTest finds this through the type's namespace and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class MmioBrokenFileTest : public MmioTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(MmioBrokenFileTest, SearchFailsCleanlyAndKeepsThePosition) {
  const BrokenCase& c = GetParam();
  ASSERT_NE(Open(c.bytes), nullptr);
  MMCKINFO form{}, chunk{};
  if (c.wanted == 0) {
    EXPECT_EQ(FindRiff(&form, c.formType), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(Read(4), c.bytes.substr(0, 4)) << "the position moved";
    return;
  }
  ASSERT_EQ(FindRiff(&form, c.formType), MMSYSERR_NOERROR);
  EXPECT_EQ(FindChunk(&chunk, c.wanted, &form), MMIOERR_CHUNKNOTFOUND);
  // The form search left the position at 12, so the id of the first child must still be next.
  EXPECT_EQ(Read(4), c.bytes.substr(12, 4)) << "the position moved";
}

const std::string kFmtChunk = Chunk("fmt ", PcmFormat());

// SkippedChunkNearFourGiB is built so that 32-bit sums go round in a circle: 20 + 0xFFFFFFF7 + 1
// for the pad is 2^32 + 12, which wraps to 12, the very header being skipped. In
// SkippedChunkRunsPastTheParent the form ends at 8 + 28 = 36 but fmt runs to 20 + 40 = 60; the
// data chunk there exists in the file, yet outside the form. A form size of 2 ends the form at 10,
// before its own form type is over.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, MmioBrokenFileTest,
    ::testing::Values(
        BrokenCase{"EmptyFile", "", kWave, 0}, BrokenCase{"NotRiff", "MThd" + Le32(6) + "abcdef", kWave, 0},
        BrokenCase{"OtherFormType", Form("RIFF", "AVI ", Chunk("avih", "1234")), kWave, 0},
        BrokenCase{"CutInsideTheHeader", std::string("RIFF\x10\x00", 6), kWave, 0},
        BrokenCase{"CutInsideTheFormType", "RIFF" + Le32(100) + "WA", kWave, 0},
        BrokenCase{"RiffAfterAHugeChunk", Chunk("junk", "abcd", 0xFFFFFFFFu) + Form("RIFF", "WAVE", kFmtChunk), kWave,
                   0},
        BrokenCase{"NoFmtChunk", Form("RIFF", "WAVE", Chunk("data", "1234")), kWave, kFmt},
        BrokenCase{"ChunkHeaderCutOff", Form("RIFF", "WAVE", kFmtChunk + "dat"), kWave, kData},
        BrokenCase{"SkippedChunkRunsPastTheFile",
                   Form("RIFF", "WAVE", Chunk("fmt ", PcmFormat(), 5000) + Chunk("data", "12")), kWave, kData},
        BrokenCase{"SkippedChunkNearFourGiB",
                   Form("RIFF", "WAVE", Chunk("fmt ", PcmFormat(), 0xFFFFFFF7u) + Chunk("data", "12")), kWave, kData},
        BrokenCase{"DataOutsideTheForm", Form("RIFF", "WAVE", kFmtChunk) + Chunk("data", "1234"), kWave, kData},
        BrokenCase{
            "SkippedChunkRunsPastTheParent",
            Form("RIFF", "WAVE", Chunk("fmt ", PcmFormat() + std::string(24, '\0')) + Chunk("data", "12"), 4 + 24),
            kWave, kData},
        BrokenCase{"FormSmallerThanItsFormType", Form("RIFF", "WAVE", kFmtChunk, 2), kWave, kFmt}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(MmioTest, FormLargerThanTheFileIsSearchedUpToTheFileEnd) {
  // Streamed recordings leave the form size at its maximum.
  ASSERT_NE(Open(Form("RIFF", "WAVE", kFmtChunk + Chunk("data", "1234"), 0xFFFFFFFFu)), nullptr);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(4), "1234");
  mmioAscend(file_, &chunk, 0);
  // The data chunk was the last one, so the position is the end of the file. The declared end lies
  // near 4 GiB and must not keep the search going.
  EXPECT_EQ(FindChunk(&chunk, kData, &form), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(MmioTest, ListChunksBoundTheirChildren) {
  const std::string list = Form("LIST", "INFO", Chunk("INAM", "name") + Chunk("ICMT", "c"));
  ASSERT_NE(Open(Form("RIFF", "WAVE", list + Chunk("ISFT", "outside"))), nullptr);
  MMCKINFO form{}, info{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&info, kList, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(info.fccType, mmioFOURCC('I', 'N', 'F', 'O'));
  // The form type, INAM with 8 + 4 and ICMT with 8 + 1 + 1 bytes. The list's data starts at 20, so
  // it ends at 46.
  EXPECT_EQ(info.cksize, 4u + 12u + 10u);
  ASSERT_EQ(FindChunk(&chunk, mmioFOURCC('I', 'C', 'M', 'T'), &info), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(1), "c");
  // ISFT is the next chunk in the file, at 46, but the list ends there, so the search inside info
  // must stop short of it. The ascend below then moves to 46, where the search in the form finds
  // it.
  EXPECT_EQ(FindChunk(&chunk, mmioFOURCC('I', 'S', 'F', 'T'), &info), MMIOERR_CHUNKNOTFOUND);
  mmioAscend(file_, &info, 0);
  ASSERT_EQ(FindChunk(&chunk, mmioFOURCC('I', 'S', 'F', 'T'), &form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(7), "outside");
}

TEST_F(MmioTest, SearchWithoutParentCoversTheFile) {
  ASSERT_NE(Open(Chunk("abcd", "12") + Chunk("wxyz", "345")), nullptr);
  MMCKINFO chunk{};
  ASSERT_EQ(FindChunk(&chunk, mmioFOURCC('w', 'x', 'y', 'z'), nullptr), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.cksize, 3u);
  EXPECT_EQ(Read(3), "345");
}

TEST_F(MmioTest, DescendWithoutSearchEntersTheChunkAtThePosition) {
  ASSERT_NE(Open(Chunk("abcd", "12") + Chunk("wxyz", "345")), nullptr);
  MMCKINFO chunk{};
  // With no search flag the id is an output: the chunk at the position is taken whatever it is.
  // After the ascend the position is 8 + 2 = 10, the second header.
  ASSERT_EQ(mmioDescend(file_, &chunk, nullptr, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.ckid, mmioFOURCC('a', 'b', 'c', 'd'));
  mmioAscend(file_, &chunk, 0);
  ASSERT_EQ(mmioDescend(file_, &chunk, nullptr, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(chunk.ckid, mmioFOURCC('w', 'x', 'y', 'z'));
}

TEST_F(MmioTest, AscendPastTheEndOfTheFileIsSafe) {
  ASSERT_NE(Open(Chunk("abcd", "12")), nullptr);
  MMCKINFO chunk{};
  chunk.dwDataOffset = 0xFFFFFFF0u;
  chunk.cksize = 0xFFFFFFFFu;  // offset plus size plus pad needs 33 bits
  EXPECT_EQ(mmioAscend(file_, &chunk, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(10), "");
  // The file does begin with abcd, so finding it would mean that the position had wrapped round to
  // the start.
  EXPECT_EQ(FindChunk(&chunk, mmioFOURCC('a', 'b', 'c', 'd'), nullptr), MMIOERR_CHUNKNOTFOUND);
}

TEST_F(MmioTest, ReadNeverPassesTheEndOfTheFile) {
  ASSERT_NE(Open("0123456789"), nullptr);
  EXPECT_EQ(Read(4), "0123");
  std::string buffer(100, '#');
  EXPECT_EQ(mmioRead(file_, buffer.data(), 100), 6);
  EXPECT_EQ(buffer.substr(0, 6), "456789");
  EXPECT_EQ(buffer[6], '#');  // nothing written past what was read
  EXPECT_EQ(mmioRead(file_, buffer.data(), 100), 0);
  EXPECT_EQ(mmioRead(file_, buffer.data(), 0), 0);
  EXPECT_EQ(mmioRead(file_, buffer.data(), -1), -1);
  EXPECT_EQ(mmioRead(file_, nullptr, 5), -1);
}

TEST_F(MmioTest, BytesLeftCountFromThePositionToTheEndOfTheFile) {
  ASSERT_NE(Open(Form("RIFF", "WAVE", kFmtChunk + Chunk("data", "1234"))), nullptr);
  const DWORD size = static_cast<DWORD>(12 + kFmtChunk.size() + 12);
  EXPECT_EQ(mmioBytesLeft(file_), size);
  MMCKINFO form{}, chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioBytesLeft(file_), 4u);
  EXPECT_EQ(Read(3), "123");
  EXPECT_EQ(mmioBytesLeft(file_), 1u);
  // The size is changed by hand to carry the position far past the end. File size minus position
  // would then be negative and, as a DWORD, huge; the result must be 0.
  chunk.cksize = 0xFFFFFFF0u;
  EXPECT_EQ(mmioAscend(file_, &chunk, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioBytesLeft(file_), 0u);  // past the end
  EXPECT_EQ(mmioBytesLeft(nullptr), 0u);
}

// A file of zeros is a chain of empty chunks with id 0. The search looks at a bounded
// number of them, so neither the form nor a chunk far behind them is found.
TEST_F(MmioTest, SearchOverAFileOfZerosEndsAfterABoundedNumberOfChunks) {
  // Eight zero bytes are one chunk header with id 0 and size 0, so this makes 70,000 chunks in
  // 560,000 bytes.
  const std::string zeros(70'000 * 8, '\0');
  ASSERT_NE(Open(zeros + Form("RIFF", "WAVE", kFmtChunk)), nullptr);
  MMCKINFO form{};
  EXPECT_EQ(FindRiff(&form), MMIOERR_CHUNKNOTFOUND);
  mmioClose(file_, 0);
  ASSERT_NE(Open(Form("RIFF", "WAVE", kFmtChunk + zeros + Chunk("data", "1234"))), nullptr);
  MMCKINFO chunk{};
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  EXPECT_EQ(FindChunk(&chunk, kData, &form), MMIOERR_CHUNKNOTFOUND);
  // A few thousand chunks are still walked: the bound is far above real files.
  mmioClose(file_, 0);
  // With the cases above this pins the bound between about 5,000 and 70,000 chunks; a new bound
  // outside that range fails here or there.
  ASSERT_NE(Open(Form("RIFF", "WAVE", kFmtChunk + std::string(5'000 * 8, '\0') + Chunk("data", "1234"))), nullptr);
  ASSERT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
  ASSERT_EQ(FindChunk(&chunk, kData, &form), MMSYSERR_NOERROR);
  EXPECT_EQ(Read(4), "1234");
}

TEST_F(MmioTest, OpenRefusesWhatIsNotAReadableRegularFile) {
  const std::string folder = dir_ / "folder.wav";
  const std::string fifo = dir_ / "pipe.wav";
  const std::string plain = dir_ / "plain.wav";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Opening a pipe for reading normally waits for a writer. None comes here, so a plain open would
  // hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(coretest::WriteFile(plain, "RIFF"));
  std::string missing = dir_ / "missing.wav";
  std::string empty;
  std::string folderPath = folder, fifoPath = fifo, plainPath = plain;
  EXPECT_EQ(mmioOpen(missing.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  EXPECT_EQ(mmioOpen(empty.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  EXPECT_EQ(mmioOpen(folderPath.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  EXPECT_EQ(mmioOpen(fifoPath.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);  // and does not block
  constexpr DWORD kWrite = 0x0001, kReadWrite = 0x0002, kCreate = 0x1000;
  EXPECT_EQ(mmioOpen(plainPath.data(), nullptr, kWrite), nullptr);
  EXPECT_EQ(mmioOpen(plainPath.data(), nullptr, kReadWrite), nullptr);
  // Creating would empty an existing file, which is why the content is compared afterwards.
  EXPECT_EQ(mmioOpen(plainPath.data(), nullptr, kCreate), nullptr);
  EXPECT_EQ(coretest::ReadFile(plain), "RIFF");
  EXPECT_EQ(OpenMmioFiles(), openBefore_);

  // The same file opens once it is asked for reading alone, so the refusals above came from the
  // flags. This handle is not in file_ and is closed here.
  HMMIO plainFile = mmioOpen(plainPath.data(), nullptr, MMIO_READ);
  ASSERT_NE(plainFile, nullptr);
  EXPECT_EQ(mmioClose(plainFile, 0), MMSYSERR_NOERROR);
}

TEST_F(MmioTest, OpenFilesAreCountedAndClosedHandlesRefused) {
  ASSERT_NE(Open("RIFF"), nullptr);
  HMMIO second = mmioOpen(path_.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(OpenMmioFiles(), openBefore_ + 2);
  EXPECT_EQ(mmioClose(second, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(OpenMmioFiles(), openBefore_ + 1);
  // A closed handle is recognised and the count is left alone; if closing twice counted twice, the
  // comparison in TearDown would fail.
  EXPECT_EQ(mmioClose(second, 0), MMSYSERR_INVALHANDLE);
  char byte;
  EXPECT_EQ(mmioRead(second, &byte, 1), -1);
  MMCKINFO chunk{};
  EXPECT_EQ(mmioDescend(second, &chunk, nullptr, MMIO_FINDCHUNK), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mmioAscend(second, &chunk, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mmioClose(nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(MmioTest, SuccessfulOpenIsReportedToTheBackEnd) {
  coretest::ScopedRecordingBackend backend;
  ASSERT_NE(Open("RIFF"), nullptr);
  std::string missing = dir_ / "missing.wav";
  EXPECT_EQ(mmioOpen(missing.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
  ASSERT_EQ(backend->opened.size(), 1u);
  EXPECT_EQ(backend->opened[0], path_);
}

TEST_F(MmioTest, OpenFaultFailsWithoutOpeningAnything) {
  coretest::ScopedRecordingBackend backend;
  ArmFault(Fault::MmioOpen, 1);
  EXPECT_EQ(Open("RIFF"), nullptr);
  EXPECT_EQ(OpenMmioFiles(), openBefore_);
  EXPECT_TRUE(backend->opened.empty());
}

TEST_F(MmioTest, DescendFaultFailsAndKeepsThePosition) {
  ASSERT_NE(Open(Form("RIFF", "WAVE", kFmtChunk)), nullptr);
  MMCKINFO form{};
  ArmFault(Fault::MmioDescend, 1);
  EXPECT_EQ(FindRiff(&form), MMIOERR_CHUNKNOTFOUND);
  // The search runs forward from the position, so this succeeds only if the failed call left it at
  // the start.
  EXPECT_EQ(FindRiff(&form), MMSYSERR_NOERROR);
}

TEST_F(MmioTest, ReadFaultFailsThatReadOnly) {
  ASSERT_NE(Open("0123456789"), nullptr);
  char buffer[4];
  ArmFault(Fault::MmioRead, 2);
  EXPECT_EQ(mmioRead(file_, buffer, 2), 2);
  EXPECT_EQ(mmioRead(file_, buffer, 2), -1);
  // The first read took 01 and the failed one did not move the position, so 23 comes next.
  EXPECT_EQ(Read(2), "23");
}

}  // namespace
