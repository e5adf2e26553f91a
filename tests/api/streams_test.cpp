// Every kind of stream the exports hand out, checked by the same routines
// against the mode table (support/modes.h): a file record opened inside a
// directory handle, one opened by a container path, and a stub opened by
// virtual path. The routines cover what an open does to an existing file, a
// missing file and a missing parent in every mode (the masked ones
// included), modes that select nothing, directories, switching between
// reading and writing in the update modes, and every seek: each origin, an
// origin that selects nothing, before the start, past the end, past 2 GiB,
// the end-of-file indicator, and what a failed seek leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/modes.h"
#include "support/mounts.h"
#include "support/test_support.h"
#include "zelfs.h"
#include "zelfs.hpp"

namespace {

using zelfs_test::ModeRow;
using zelfs_test::TempDir;

// ---- The kinds of stream ---------------------------------------------------

/// An open stream of any kind; closed when it goes.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
  virtual bool Eof() = 0;
  virtual bool Flush() = 0;
};

/// A record is driven through the exports, with their results as they are.
class RecordStream final : public Stream {
 public:
  explicit RecordStream(zelfs::File record) : record_(std::move(record)) {}
  int32_t Read(void* buffer, int32_t count) override {
    return zelfsRead(record_.get(), buffer, count);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    return zelfsWrite(record_.get(), buffer, count);
  }
  int32_t Tell() override { return zelfsTell(record_.get()); }
  int32_t Seek(int32_t offset, int32_t origin) override {
    return zelfsSeek(record_.get(), offset, origin);
  }
  bool Eof() override { return zelfsError(record_.get()) != 0; }
  bool Flush() override { return zelfsFlushFile(record_.get()) != 0; }

 private:
  zelfs::File record_;
};

/// A stub is driven only through the functions in its record.
class StubStream final : public Stream {
 public:
  explicit StubStream(zelfs::Stub stub) : owner_(std::move(stub)), stub_(owner_.get()) {}
  int32_t Read(void* buffer, int32_t count) override {
    return stub_->read(stub_->stream, buffer, count);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    return stub_->write(stub_->stream, buffer, count);
  }
  int32_t Tell() override { return stub_->tell(stub_->stream); }
  int32_t Seek(int32_t offset, int32_t origin) override {
    return stub_->seek(stub_->stream, offset, origin);
  }
  bool Eof() override { return stub_->eof(stub_->stream) != 0; }
  bool Flush() override { return zelFSFlushStub(stub_) != 0; }

 private:
  zelfs::Stub owner_;
  StreamStub* stub_;
};

std::unique_ptr<Stream> Wrap(OpenRecord* record) {
  zelfs::File file(record);
  return file ? std::make_unique<RecordStream>(std::move(file)) : nullptr;
}
std::unique_ptr<Stream> Wrap(StreamStub* stub) {
  zelfs::Stub held(stub);
  return held ? std::make_unique<StubStream>(std::move(held)) : nullptr;
}

/// A fresh temporary directory and a way of opening files in it by a path
/// relative to it.
class Place {
 public:
  virtual ~Place() = default;
  const TempDir& tmp() const { return tmp_; }
  virtual std::unique_ptr<Stream> Open(const std::string& rel, int32_t mode) const = 0;

 private:
  TempDir tmp_;
};

class HandlePlace final : public Place {
 public:
  HandlePlace() : dir_(zelfsOpenDir(tmp().path().c_str())) {}
  std::unique_ptr<Stream> Open(const std::string& rel, int32_t mode) const override {
    return Wrap(zelfsCreateFileIndir(dir_.get(), rel.c_str(), mode));
  }

 private:
  zelfs::Dir dir_;
};

class PathPlace final : public Place {
 public:
  std::unique_ptr<Stream> Open(const std::string& rel, int32_t mode) const override {
    return Wrap(zelfsCreateFile((tmp().path() + ":" + rel).c_str(), mode));
  }
};

class StubPlace final : public Place {
 public:
  std::unique_ptr<Stream> Open(const std::string& rel, int32_t mode) const override {
    return Wrap(zelFSCreateStub((mount_ + rel).c_str(), mode));
  }

 private:
  zelfs_test::Mounted mount_{zelfs_test::UniqueName("flux"), tmp().path()};
};

struct Kind {
  const char* name;
  std::unique_ptr<Place> (*make)();
};

const Kind kKinds[] = {
    {"RecordInAHandle", [] { return std::unique_ptr<Place>(std::make_unique<HandlePlace>()); }},
    {"RecordByContainerPath", [] { return std::unique_ptr<Place>(std::make_unique<PathPlace>()); }},
    {"Stub", [] { return std::unique_ptr<Place>(std::make_unique<StubPlace>()); }},
};

std::string KindName(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// ---- Helpers -----------------------------------------------------------------

/// Everything from the current position to the end, in small pieces.
std::string ReadRest(Stream& stream) {
  std::string text;
  char chunk[7];
  for (;;) {
    int32_t got = stream.Read(chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

std::string ReadCount(Stream& stream, int32_t count) {
  std::string text(static_cast<std::size_t>(count), '\0');
  int32_t got = stream.Read(text.data(), count);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

int32_t WriteText(Stream& stream, const std::string& text) {
  return stream.Write(text.data(), static_cast<int32_t>(text.size()));
}

/// Every mode that selects an entry, with its entry: the table's own modes,
/// then the masked ones.
std::vector<std::pair<int32_t, const ModeRow*>> SelectingModes() {
  std::vector<std::pair<int32_t, const ModeRow*>> modes;
  for (const ModeRow& row : zelfs_test::kModeTable) modes.emplace_back(row.mode, &row);
  for (int32_t mode : zelfs_test::kMaskedModes)
    modes.emplace_back(mode, zelfs_test::SelectedRow(mode));
  return modes;
}

std::string Describe(int32_t mode, const ModeRow& row) {
  return "mode " + std::to_string(mode) + " (\"" + row.text + "\")";
}

const std::string kOriginal = "0123456789";
const std::string kPatch = "AB";

// ---- Opens against the mode table ----------------------------------------------

class StreamModes : public ::testing::TestWithParam<Kind> {};

// An existing file, read from the start and then written at the start, or
// written first and read back: the read sees the old contents (nothing after
// a truncation, nothing at all in a mode that cannot read); the write
// overwrites in place, lands at the end in the append modes, and is refused
// by a read-only mode. The disk then holds exactly that, and nothing else.
TEST_P(StreamModes, AnExistingFileIsOpenedAsTheTableSays) {
  for (const auto& [mode, row] : SelectingModes()) {
    for (bool readFirst : {true, false}) {
      SCOPED_TRACE(Describe(mode, *row) + (readFirst ? ", read first" : ", write first"));
      std::unique_ptr<Place> place = GetParam().make();
      place->tmp().WriteFile("café.bin", kOriginal);
      std::unique_ptr<Stream> stream = place->Open("café.bin", mode);
      ASSERT_NE(stream, nullptr);
      EXPECT_FALSE(stream->Eof());  // nothing has hit the end yet

      const std::string base = row->truncates ? "" : kOriginal;
      std::string after = base;
      if (row->writes) {
        if (row->appends) {
          after += kPatch;
        } else {
          after.replace(0, kPatch.size(), kPatch);
        }
      }
      if (readFirst) {
        EXPECT_EQ(stream->Seek(0, 0), 0);
        EXPECT_EQ(ReadRest(*stream), row->reads ? base : "");
        EXPECT_EQ(stream->Seek(0, 0), 0);
        EXPECT_EQ(WriteText(*stream, kPatch), row->writes ? 2 : 0);
      } else {
        EXPECT_EQ(WriteText(*stream, kPatch), row->writes ? 2 : 0);
        EXPECT_EQ(stream->Seek(0, 0), 0);
        EXPECT_EQ(ReadRest(*stream), row->reads ? after : "");
      }
      stream.reset();
      EXPECT_EQ(place->tmp().ReadFile("café.bin"), after);
      EXPECT_EQ(place->tmp().Tree(), std::vector<std::string>{"café.bin"});
    }
  }
}

// A missing file is created at the open, before anything is written, by the
// modes that create; the others give null, "not found", and make nothing.
TEST_P(StreamModes, AMissingFileIsCreatedOnlyByTheModesThatCreate) {
  for (const auto& [mode, row] : SelectingModes()) {
    SCOPED_TRACE(Describe(mode, *row));
    std::unique_ptr<Place> place = GetParam().make();
    std::unique_ptr<Stream> stream = place->Open("жук.bin", mode);
    if (!row->createsMissing) {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
      EXPECT_TRUE(place->tmp().Tree().empty());
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(place->tmp().Exists("жук.bin"));
    EXPECT_EQ(WriteText(*stream, kOriginal), 10);
    if (row->reads) {
      EXPECT_EQ(stream->Seek(3, 0), 0);
      EXPECT_EQ(ReadRest(*stream), kOriginal.substr(3));
    }
    stream.reset();
    EXPECT_EQ(place->tmp().ReadFile("жук.bin"), kOriginal);
  }
}

// The modes that create parents make every missing level; the others,
// through the mask too (8, 11, -5), make none.
TEST_P(StreamModes, MissingParentsAreMadeOnlyByTheModesThatMakeThem) {
  for (const auto& [mode, row] : SelectingModes()) {
    SCOPED_TRACE(Describe(mode, *row));
    std::unique_ptr<Place> place = GetParam().make();
    place->tmp().MakeDir("données");  // one level exists already
    std::unique_ptr<Stream> stream = place->Open("données/жук/ä/café.bin", mode);
    if (!row->createsParents) {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_FOUND);
      EXPECT_EQ(place->tmp().Tree(), std::vector<std::string>{"données"});
      continue;
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(WriteText(*stream, "deep"), 4);
    stream.reset();
    EXPECT_EQ(place->tmp().Tree(),
              (std::vector<std::string>{"données", "données/жук", "données/жук/ä",
                                        "données/жук/ä/café.bin"}));
    EXPECT_EQ(place->tmp().ReadFile("données/жук/ä/café.bin"), "deep");
  }
}

// A mode whose low three bits are 6 or 7 neither opens an existing file nor
// creates one, nor any parent; it is an invalid argument.
TEST_P(StreamModes, ModesThatSelectNothingOpenAndCreateNothing) {
  for (int32_t mode : zelfs_test::kSelectsNothing) {
    SCOPED_TRACE(mode);
    std::unique_ptr<Place> place = GetParam().make();
    place->tmp().WriteFile("café.bin", kOriginal);
    for (const char* rel : {"café.bin", "new.bin", "données/жук/new.bin"}) {
      EXPECT_EQ(place->Open(rel, mode), nullptr) << rel;
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT) << rel;
    }
    EXPECT_EQ(place->tmp().Tree(), std::vector<std::string>{"café.bin"});
    EXPECT_EQ(place->tmp().ReadFile("café.bin"), kOriginal);
  }
}

TEST_P(StreamModes, ADirectoryOpensInNoMode) {
  std::unique_ptr<Place> place = GetParam().make();
  place->tmp().MakeDir("données");
  place->tmp().WriteFile("données/inside.txt", "x");
  for (const auto& [mode, row] : SelectingModes()) {
    for (const char* rel : {"données", "données/"}) {
      EXPECT_EQ(place->Open(rel, mode), nullptr) << Describe(mode, *row) << " " << rel;
    }
  }
  EXPECT_EQ(place->tmp().Tree(), (std::vector<std::string>{"données", "données/inside.txt"}));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StreamModes, ::testing::ValuesIn(kKinds), KindName);

// ---- Switching direction in the update modes, and flushing ------------------

// A read straight after a write, and a write straight after a read, with no
// positioning call between them, land where C says they land: at the
// position the previous operation left. In "ab+" every write goes to the
// end, wherever reading had got to, and reading goes on from where the write
// left the position. A flush hands what was written to the system and
// changes nothing else, whichever way the stream was going: not the
// position, not what the next read gives, not where the next write lands.
struct Step {
  char op;  // 'w' write text, 'r' read count, 's' seek, 'x' a seek that fails, 't' tell, 'f'
            // flush, 'e' the end-of-file indicator
  std::string text;  // written, or expected from the read
  int32_t number;    // the count read, the offset, the position told, or the indicator
  int32_t origin;
};

Step W(const std::string& text) { return {'w', text, 0, 0}; }
Step R(int32_t count, const std::string& expected) { return {'r', expected, count, 0}; }
Step S(int32_t offset, int32_t origin) { return {'s', "", offset, origin}; }
Step T(int32_t position) { return {'t', "", position, 0}; }
Step F() { return {'f', "", 0, 0}; }
Step X(int32_t offset, int32_t origin) { return {'x', "", offset, origin}; }
Step E(bool set) { return {'e', "", set ? 1 : 0, 0}; }

// Takes one step and checks what it gave.
void TakeStep(Stream& stream, const Step& step) {
  switch (step.op) {
    case 'w':
      EXPECT_EQ(WriteText(stream, step.text), static_cast<int32_t>(step.text.size()));
      break;
    case 'r':
      EXPECT_EQ(ReadCount(stream, step.number), step.text);
      break;
    case 's':
      EXPECT_EQ(stream.Seek(step.number, step.origin), 0);
      break;
    case 'x':
      EXPECT_NE(stream.Seek(step.number, step.origin), 0);
      break;
    case 't':
      EXPECT_EQ(stream.Tell(), step.number);
      break;
    case 'f':
      EXPECT_TRUE(stream.Flush());
      break;
    case 'e':
      EXPECT_EQ(stream.Eof(), step.number != 0);
      break;
    default:
      ADD_FAILURE() << "no such step: " << step.op;
  }
}

struct Switches {
  const char* what;
  int32_t mode;
  bool existing;  // café.bin holds kOriginal before the open
  std::vector<Step> steps;
  std::string after;  // on disk once the stream is closed
};

const Switches kSwitches[] = {
    {"rb+, write first", 3, true, {W("AB"), R(3, "234"), W("C"), R(1, "6"), T(7)}, "AB234C6789"},
    {"rb+, read first", 3, true, {R(3, "012"), W("XY"), R(2, "56"), W("Z")}, "012XY56Z89"},
    {"rb+, write after a seek", 3, true, {S(2, 0), W("AB"), T(4), R(2, "45")}, "01AB456789"},
    {"wb+",
     4,
     false,
     {W(kOriginal), S(0, 0), R(3, "012"), W("XY"), R(2, "56"), W("Z")},
     "012XY56Z89"},
    {"ab+",
     5,
     true,
     {S(0, 0), R(3, "012"), W("XY"), R(4, ""), S(-3, 2), R(2, "9X"), W("Z")},
     kOriginal + "XYZ"},
    {"rb, flush after a read",
     0,
     true,
     {R(2, "01"), F(), T(2), R(3, "234"), F(), F(), R(5, "56789")},
     kOriginal},
    {"rb+, write after a read and a flush", 3, true, {R(2, "01"), F(), W("X"), T(3)}, "01X3456789"},
    {"rb+, read after a write and a flush",
     3,
     true,
     {W("AB"), F(), T(2), R(3, "234"), F(), W("C")},
     "AB234C6789"},
    {"wb+, flush between reads and writes",
     4,
     false,
     {W(kOriginal), F(), T(10), S(2, 0), F(), R(2, "23"), F(), T(4), W("Z"), F(), R(1, "5")},
     "0123Z56789"},
    {"ab+, flush after a read",
     5,
     true,
     {S(1, 0), R(2, "12"), F(), R(2, "34"), W("E")},
     kOriginal + "E"},
    {"ab+, flush after an append",
     5,
     true,
     {S(0, 0), R(2, "01"), W("X"), F(), T(11), R(3, "")},
     kOriginal + "X"},
};

class DirectionSwitch : public ::testing::TestWithParam<Kind> {};

TEST_P(DirectionSwitch, ReadAndWriteAlternateInPlace) {
  for (const Switches& row : kSwitches) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<Place> place = GetParam().make();
    if (row.existing) place->tmp().WriteFile("café.bin", kOriginal);
    std::unique_ptr<Stream> stream = place->Open("café.bin", row.mode);
    ASSERT_NE(stream, nullptr);
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      TakeStep(*stream, row.steps[i]);
    }
    stream.reset();
    EXPECT_EQ(place->tmp().ReadFile("café.bin"), row.after);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DirectionSwitch, ::testing::ValuesIn(kKinds), KindName);

// ---- Seeking -------------------------------------------------------------------

// One seek from where the steps before it left the stream, and what it
// leaves: its result (0; any other number for a target before the start;
// exactly -1 for an origin that selects nothing), the code a failure sets
// (a seek that works leaves the code as it was), where the stream then
// stands, whether the end-of-file indicator is set, what a read of four
// bytes gives next, and what the file holds once the stream is closed: a
// seek writes nothing. A failed seek moves nothing, and keeps what was read
// ahead. The big rows run on a sparse file of 3 GiB, where every position
// from 2 GiB on is told as -1.
constexpr int32_t kMoves = 0;
constexpr int32_t kBeforeTheStart = 1;  // any result but 0
constexpr int32_t kNoSuchOrigin = -1;   // exactly -1
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct SeekCase {
  std::string what;
  int32_t mode;
  std::vector<Step> before;
  int32_t offset;
  int32_t origin;
  int32_t result;     // kMoves, kBeforeTheStart or kNoSuchOrigin
  int32_t position;   // told after the seek
  bool eof;           // the indicator after the seek
  std::string next;   // what a read of four bytes then gives
  std::string after;  // on disk once the stream is closed
  bool big = false;   // café.bin is a sparse file of 3 GiB
};

SeekCase Row(std::string what, int32_t mode, std::vector<Step> before, int32_t offset,
             int32_t origin, int32_t result, int32_t position, bool eof, std::string next,
             std::string after, bool big = false) {
  return SeekCase{std::move(what), mode, std::move(before), offset,           origin, result,
                  position,        eof,  std::move(next),   std::move(after), big};
}

std::vector<SeekCase> SeekCases() {
  const std::string zeros(4, '\0');
  const std::string o = kOriginal;
  std::vector<SeekCase> cases = {
      // Each origin, from the start, a seek, a read (inside what it read
      // ahead), and the end; to the end and past it.
      Row("from the start", 0, {T(0)}, 7, 0, kMoves, 7, false, "789", o),
      Row("from here, after a seek", 0, {S(4, 0)}, -2, 1, kMoves, 2, false, "2345", o),
      Row("from here, after a read", 0, {R(4, "0123"), T(4)}, 1, 1, kMoves, 5, false, "5678", o),
      Row("from here, back to the start", 0, {R(4, "0123")}, -4, 1, kMoves, 0, false, "0123", o),
      Row("from here, staying", 0, {R(4, "0123")}, 0, 1, kMoves, 4, false, "4567", o),
      Row("from the end", 0, {}, -3, 2, kMoves, 7, false, "789", o),
      Row("to the end, which is not hitting it", 0, {}, 0, 2, kMoves, 10, false, "", o),
      Row("past the end", 0, {}, 2, 2, kMoves, 12, false, "", o),
      Row("far past the end", 0, {}, 1000, 2, kMoves, 1010, false, "", o),
      Row("far past the end, from the start", 0, {}, 100, 0, kMoves, 100, false, "", o),
      // Writing: the end counts what was written and not yet handed over; a
      // seek past the end of a written file does not make it longer.
      Row("from the end after a write", 4, {T(0), W("01234"), T(5)}, 0, 2, kMoves, 5, false, "",
          "01234"),
      Row("to the start after a write", 4, {W("01234")}, 1, 0, kMoves, 1, false, "1234", "01234"),
      Row("past the end after a write", 4, {W("01234")}, 100, 0, kMoves, 100, false, "", "01234"),
      Row("to the start after an append", 5, {W("X")}, 0, 0, kMoves, 0, false, "0123", o + "X"),
      // The end-of-file indicator: set only by a read that hits the end, and
      // cleared by a seek.
      Row("after a read that hit the end", 0,
          {E(false), R(4, "0123"), E(false), S(7, 0), R(16, "789"), E(true), R(1, ""), E(true)}, 0,
          0, kMoves, 0, false, "0123", o),
      Row("into the file after a read that hit the end", 0, {R(16, o), E(true)}, -8, 2, kMoves, 2,
          false, "2345", o),
      Row("after a read far past the end", 0, {S(1000, 2), E(false), R(1, ""), E(true)}, 0, 0,
          kMoves, 0, false, "0123", o),
      Row("after a read exactly to the end", 0, {R(10, o), E(false)}, 0, 1, kMoves, 10, false, "",
          o),
      // Before the start: the stream stays where it stood, with what it had
      // read ahead, and the indicator is clear.
      Row("before the start", 0, {}, -1, 0, kBeforeTheStart, 0, false, "0123", o),
      Row("before the start, after a seek", 0, {S(4, 0)}, -1, 0, kBeforeTheStart, 4, false, "4567",
          o),
      Row("before the start from the end, after a seek", 0, {S(4, 0)}, -20, 2, kBeforeTheStart, 4,
          false, "4567", o),
      Row("before the start from here, after a read", 0, {R(3, "012")}, -4, 1, kBeforeTheStart, 3,
          false, "3456", o),
      Row("before the start from the start, after a read", 0, {R(3, "012")}, -1, 0, kBeforeTheStart,
          3, false, "3456", o),
      Row("before the start from the end, after a read", 0, {R(3, "012")}, -11, 2, kBeforeTheStart,
          3, false, "3456", o),
      Row("the lowest offset from the start", 0, {R(3, "012")}, kMin, 0, kBeforeTheStart, 3, false,
          "3456", o),
      Row("the lowest offset from the end", 0, {R(3, "012")}, kMin, 2, kBeforeTheStart, 3, false,
          "3456", o),
      Row("from here, after one that failed", 0, {R(3, "012"), X(-4, 1), X(-1, 0)}, -1, 1, kMoves,
          2, false, "2345", o),
      Row("before the start, after a read that hit the end", 0,
          {S(2, 0), R(10, "23456789"), E(true)}, -11, 1, kBeforeTheStart, 10, false, "", o),
      // What was written is handed over first, as for any seek: an append
      // stream stands at the end of the file afterwards.
      Row("before the start, after an append", 5, {S(0, 0), R(2, "01"), W("X")}, -100, 1,
          kBeforeTheStart, 11, false, "", o + "X"),
      // Past 2 GiB.
      Row("to the last position told", 0, {}, kMax, 0, kMoves, kMax, false, zeros, "", true),
      Row("to 2 GiB", 0, {S(kMax, 0), T(kMax)}, 1, 1, kMoves, -1, false, zeros, "", true),
      Row("to the end of 3 GiB", 0, {}, 0, 2, kMoves, -1, false, "", "", true),
      Row("to four bytes before the end of 3 GiB", 0, {}, -4, 2, kMoves, -1, false, zeros, "",
          true),
      Row("back to the start from 3 GiB", 0, {S(0, 2), R(4, "")}, 0, 0, kMoves, 0, false, zeros, "",
          true),
  };
  // An origin that selects nothing, with any offset, from a seek or a read:
  // nothing moves.
  for (int32_t origin : {3, 4, 7, 100, -1, kMax, kMin}) {
    for (int32_t offset : {0, 1}) {
      const std::string at =
          " " + std::to_string(offset) + " from origin " + std::to_string(origin);
      cases.push_back(Row("after a seek," + at, 0, {S(4, 0)}, offset, origin, kNoSuchOrigin, 4,
                          false, "4567", o));
      cases.push_back(Row("after a read," + at, 0, {R(3, "012")}, offset, origin, kNoSuchOrigin, 3,
                          false, "3456", o));
    }
  }
  return cases;
}

class Seeking : public ::testing::TestWithParam<Kind> {};

TEST_P(Seeking, MovesAsTheTableSays) {
  for (const SeekCase& row : SeekCases()) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<Place> place = GetParam().make();
    place->tmp().WriteFile("café.bin", row.big ? "" : kOriginal);
    if (row.big) {
      std::error_code error;
      std::filesystem::resize_file(zelfs_test::FsPath(place->tmp() / "café.bin"),
                                   std::uintmax_t{3} << 30, error);
      ASSERT_FALSE(error) << error.message();
    }
    std::unique_ptr<Stream> stream = place->Open("café.bin", row.mode);
    ASSERT_NE(stream, nullptr);
    for (const Step& step : row.before) TakeStep(*stream, step);
    zelFSUnmountPath(zelfs_test::UniqueName("jamais").c_str());  // a code no seek sets
    const int32_t result = stream->Seek(row.offset, row.origin);
    if (row.result == kMoves) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_NOT_MOUNTED);
    } else {
      if (row.result == kNoSuchOrigin) {
        EXPECT_EQ(result, -1);
      } else {
        EXPECT_NE(result, 0);
      }
      EXPECT_EQ(zelfsGetLastError(), ZELFS_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(stream->Tell(), row.position);
    EXPECT_EQ(stream->Eof(), row.eof);
    EXPECT_EQ(ReadCount(*stream, 4), row.next);
    stream.reset();
    if (!row.big) {
      EXPECT_EQ(place->tmp().ReadFile("café.bin"), row.after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Seeking, ::testing::ValuesIn(kKinds), KindName);

}  // namespace
