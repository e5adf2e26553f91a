// Input bytes decoded into a sequence of export calls on a scratch directory:
// directory handles, files in every mode, reads, writes, seeks, listings,
// mounts and stubs, opened and closed in any order. Names come only from a
// small fixed alphabet of relative paths (no "..", nothing absolute), so no
// call reaches outside the scratch directory.
//
// A model says what each call must answer and what the tree must hold: which
// directories exist, and every file's bytes after the writes made to it. At
// the end of each input everything still open is closed, and the disk must
// match the model exactly: nothing written is lost or changed, nothing
// appears that should not. The process must also hold the descriptors it
// held before the input (the leak checker watches the memory).
//
// The model stays exact by never having two streams on one file where the C
// library's buffering would decide the bytes: a file is open either in one
// stream of any mode, or in any number of read-only ("rb") streams. An open
// that would break that rule is not made.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check.h"
#include "support/modes.h"
#include "zelfs.h"

namespace {

namespace fs = std::filesystem;

// The alphabet. "d" is both a file name and a directory other names live in,
// so a file can stand where a parent directory must go.
const char* const kNames[] = {"a",   "café.txt",  "жук",   "d",
                              "d/x", "d/données", "d/e/z", "e/f/g.bin"};
const char* const kListed[] = {"", "d/", "e/", "e/f/", "d/e/", "жук/"};
// Modes, and what each promises, from the tests' mode table: the table's
// own, those that select nothing, and those with higher bits set whose low
// three bits select an entry.
const std::vector<std::int32_t> kModes = [] {
  std::vector<std::int32_t> modes;
  for (const zelfs_test::ModeRow& row : zelfs_test::kModeTable) modes.push_back(row.mode);
  for (std::int32_t mode : zelfs_test::kSelectsNothing) modes.push_back(mode);
  for (std::int32_t mode : zelfs_test::kMaskedModes) modes.push_back(mode);
  return modes;
}();

constexpr std::size_t kHandles = 3, kRecords = 6, kStubs = 4;

std::string scratch;  // absolute, no trailing '/', no ':'

// ---- The model of the tree ------------------------------------------------

std::set<std::string> dirs;                // relative, no trailing '/'; root not listed
std::map<std::string, std::string> files;  // relative path -> bytes

std::string Parent(const std::string& rel) {
  std::size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}
bool IsDir(const std::string& rel) { return rel.empty() || dirs.count(rel) != 0; }
bool IsFile(const std::string& rel) { return files.count(rel) != 0; }
bool Exists(const std::string& rel) { return IsDir(rel) || IsFile(rel); }

// One platform directory creation: exactly one level.
bool MakeDirModel(const std::string& rel) {
  if (rel.empty() || Exists(rel) || !IsDir(Parent(rel))) return false;
  dirs.insert(rel);
  return true;
}

// The names directly inside a directory, sorted, with whether each is one.
std::vector<std::pair<std::string, bool>> Listing(const std::string& dirRel) {
  std::vector<std::pair<std::string, bool>> entries;
  auto add = [&](const std::string& rel, bool isDir) {
    if (Parent(rel) == dirRel)
      entries.emplace_back(rel.substr(dirRel.empty() ? 0 : dirRel.size() + 1), isDir);
  };
  for (const std::string& dir : dirs) add(dir, true);
  for (const auto& file : files) add(file.first, false);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// ---- The model of open streams -------------------------------------------

struct StreamModel {
  std::string rel;
  bool canRead = false, canWrite = false, append = false;
  std::optional<std::int64_t> pos;  // unknown in append modes until a seek
  std::optional<bool> eof;          // unknown after calls the C library may treat either way
};

std::map<std::string, int> readers, writers;  // open streams per file

bool MayOpen(const std::string& rel, std::int32_t mode) {
  const zelfs_test::ModeRow* row = zelfs_test::SelectedRow(mode);
  if (row && !row->writes) return writers[rel] == 0;
  return writers[rel] == 0 && readers[rel] == 0;
}

// What opening rel in mode must do to the tree, done to the model: whether a
// stream comes back.
bool PredictOpen(const std::string& rel, std::int32_t mode) {
  const zelfs_test::ModeRow* row = zelfs_test::SelectedRow(mode);
  if (!row) return false;
  auto opens = [&] {
    return IsFile(rel) || (row->createsMissing && !Exists(rel) && IsDir(Parent(rel)));
  };
  bool opened = opens();
  if (!opened) {
    // The modes that make parents make the missing ones, one '/' at a
    // time, and try once more; the others create nothing.
    if (!row->createsParents) return false;
    for (std::size_t slash = rel.find('/'); slash != std::string::npos;
         slash = rel.find('/', slash + 1)) {
      MakeDirModel(rel.substr(0, slash));
    }
    opened = opens();
    if (!opened) return false;
  }
  if (!IsFile(rel) || row->truncates) files[rel].clear();
  return true;
}

// Only for a mode that opened.
StreamModel NewStream(const std::string& rel, std::int32_t mode) {
  const zelfs_test::ModeRow& row = *zelfs_test::SelectedRow(mode);
  StreamModel s;
  s.rel = rel;
  s.canRead = row.reads;
  s.canWrite = row.writes;
  s.append = row.appends;
  if (!s.append) s.pos = 0;
  s.eof = false;
  (s.canWrite ? writers : readers)[rel]++;
  return s;
}

void ForgetStream(const StreamModel& s) { (s.canWrite ? writers : readers)[s.rel]--; }

// ---- The input ------------------------------------------------------------

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Byte() % N];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Byte() % items.size()];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ---- What is open ----------------------------------------------------------

struct Handle {
  DirHandle* dir = nullptr;
  std::string rootRel;  // "" or "d/"
};
struct ListingModel {
  std::string rel;         // the directory listed, relative to the scratch root
  std::string fullPrefix;  // what full names start with
  bool finished = false;
};
struct Record {
  OpenRecord* record = nullptr;
  std::optional<StreamModel> stream;
  std::optional<ListingModel> listing;
};
struct Stub {
  StreamStub* stub = nullptr;
  StreamModel stream;
};

Handle handles[kHandles];
Record records[kRecords];
Stub stubs[kStubs];
std::map<std::string, std::string> mountRoots;     // name -> root, relative
std::map<std::string, std::string> mountSysPaths;  // name -> sysPath as given

std::string Backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::vector<char> Pattern(std::size_t count, std::uint8_t seed) {
  std::vector<char> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + 7 * i + (i >> 8));
  return bytes;
}

// ---- Stream calls, through a record or a stub ------------------------------

struct StreamCalls {
  virtual ~StreamCalls() = default;
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Tell() = 0;
  virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin) = 0;
  virtual bool Eof() = 0;
};
struct RecordCalls final : StreamCalls {
  explicit RecordCalls(OpenRecord* r) : record(r) {}
  std::int32_t Read(void* b, std::int32_t n) override { return zelfsRead(record, b, n); }
  std::int32_t Write(const void* b, std::int32_t n) override { return zelfsWrite(record, b, n); }
  std::int32_t Tell() override { return zelfsTell(record); }
  std::int32_t Seek(std::int32_t o, std::int32_t w) override { return zelfsSeek(record, o, w); }
  bool Eof() override { return zelfsError(record) != 0; }
  OpenRecord* record;
};
struct StubCalls final : StreamCalls {
  explicit StubCalls(StreamStub* s) : stub(s) {}
  std::int32_t Read(void* b, std::int32_t n) override { return stub->read(stub->stream, b, n); }
  std::int32_t Write(const void* b, std::int32_t n) override {
    return stub->write(stub->stream, b, n);
  }
  std::int32_t Tell() override { return stub->tell(stub->stream); }
  std::int32_t Seek(std::int32_t o, std::int32_t w) override {
    return stub->seek(stub->stream, o, w);
  }
  bool Eof() override { return stub->eof(stub->stream) != 0; }
  StreamStub* stub;
};

std::int32_t Count(Input& in) {
  std::uint8_t pick = in.Byte();
  if (pick < 8) return -static_cast<std::int32_t>(pick);  // 0 and negative counts do nothing
  std::int32_t count = in.Byte();
  return pick & 1 ? count * 61 : count;  // now and then past the stdio buffer
}

void StreamOp(Input& in, StreamCalls& calls, StreamModel& s) {
  std::string& content = files[s.rel];
  switch (in.Byte() % 5) {
    case 0: {  // read
      std::int32_t count = Count(in);
      std::vector<char> buffer(count > 0 ? static_cast<std::size_t>(count) : 1);
      std::int32_t got = calls.Read(buffer.data(), count);
      if (count <= 0) {
        CHECK(got == 0);
      } else if (!s.canRead) {
        CHECK(got == 0);
        s.eof.reset();
      } else if (s.pos) {
        std::int64_t available =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(content.size()) - *s.pos);
        std::int64_t want = std::min<std::int64_t>(count, available);
        CHECK(got == want);
        CHECK(std::memcmp(buffer.data(), content.data() + (want > 0 ? *s.pos : 0),
                          static_cast<std::size_t>(want)) == 0);
        *s.pos += got;
        s.eof = got < count;
      } else {
        CHECK(got >= 0 && got <= count);
        s.eof.reset();
      }
      break;
    }
    case 1: {  // write
      std::int32_t count = Count(in);
      std::vector<char> bytes = Pattern(count > 0 ? static_cast<std::size_t>(count) : 1, in.Byte());
      std::int32_t put = calls.Write(bytes.data(), count);
      if (count <= 0) {
        CHECK(put == 0);
      } else if (!s.canWrite) {
        CHECK(put == 0);
        s.eof.reset();
      } else {
        CHECK(put == count);
        std::size_t at = s.append ? content.size() : static_cast<std::size_t>(*s.pos);
        if (content.size() < at) content.resize(at, '\0');  // a gap after a seek past the end
        content.replace(at, std::min(content.size() - at, bytes.size()), bytes.data(),
                        bytes.size());
        s.pos = static_cast<std::int64_t>(at + bytes.size());
        s.eof = false;
      }
      break;
    }
    case 2: {                               // seek
      std::int32_t origin = in.Byte() % 5;  // 3 and 4 are no origin
      std::int32_t offset = static_cast<std::int8_t>(in.Byte()) * 37;
      if (origin == 4) origin = -1;
      std::int32_t result = calls.Seek(offset, origin);
      if (origin < 0 || origin > 2) {
        CHECK(result == -1);
        break;
      }
      std::optional<std::int64_t> base;
      if (origin == 0) base = 0;
      if (origin == 1) base = s.pos;
      if (origin == 2) base = static_cast<std::int64_t>(content.size());
      if (!base) {
        s.pos.reset();
        s.eof = result == 0 ? std::optional<bool>(false) : std::nullopt;
        break;
      }
      std::int64_t target = *base + offset;
      if (target < 0) {
        CHECK(result != 0);
        s.eof.reset();
      } else {
        CHECK(result == 0);
        s.pos = target;
        s.eof = false;
      }
      break;
    }
    case 3: {  // tell
      std::int32_t position = calls.Tell();
      if (s.pos) CHECK(position == *s.pos);
      break;
    }
    case 4: {  // end of file
      bool eof = calls.Eof();
      if (s.eof) CHECK(eof == *s.eof);
      break;
    }
  }
}

// ---- Records ---------------------------------------------------------------

void CloseRecord(Record& r) {
  if (!r.record) return;
  if (r.stream) ForgetStream(*r.stream);
  zelfsCloseFile(r.record);
  r = Record{};
}

void CloseStub(Stub& s) {
  if (!s.stub) return;
  ForgetStream(s.stream);
  zelFSDeleteStub(s.stub);
  s = Stub{};
}

void OpenFileRecord(Input& in, bool owning) {
  Record& slot = records[in.Byte() % kRecords];
  CloseRecord(slot);
  std::string name = in.Pick(kNames);
  std::int32_t mode = in.Pick(kModes);
  std::uint8_t form = in.Byte();
  std::string rel;
  std::string path;
  DirHandle* dir = nullptr;
  if (owning) {
    rel = name;
    // The container form "directory:path/inside", or an existing path
    // (split at its last '/'); either may be written with backslashes.
    path = form & 1 ? scratch + ":" + name : scratch + "/" + name;
    if (form & 2) path = Backslashed(path);
  } else {
    Handle& h = handles[form % kHandles];
    if (!h.dir) return;
    dir = h.dir;
    rel = h.rootRel + name;
    path = form & 4 ? Backslashed(name) : name;
  }
  if (!MayOpen(rel, mode)) return;

  bool expected;
  if (owning && !(form & 1) && !IsFile(rel)) {
    // An existing-path open of what is not a file: a directory splits into
    // its parent and its name and cannot be opened; a missing path has no
    // ':' to split at. Either way nothing is made.
    expected = false;
  } else {
    expected = PredictOpen(rel, mode);
  }
  OpenRecord* record =
      owning ? zelfsCreateFile(path.c_str(), mode) : zelfsCreateFileIndir(dir, path.c_str(), mode);
  CHECK((record != nullptr) == expected);
  if (!record) return;
  slot.record = record;
  slot.stream = NewStream(rel, mode);
}

void OpenListingRecord(Input& in) {
  Record& slot = records[in.Byte() % kRecords];
  CloseRecord(slot);
  std::string listed = in.Pick(kListed);
  std::uint8_t form = in.Byte();
  ListingModel model;
  OpenRecord* record;
  if (form % 3 == 0) {
    Handle& h = handles[(form / 3) % kHandles];
    if (!h.dir) return;
    model.rel = h.rootRel + listed;
    model.fullPrefix = listed;
    record = zelfsCreateEnumIndir(h.dir, (form & 8 ? Backslashed(listed) : listed).c_str());
  } else if (form % 3 == 1) {
    model.rel = listed;
    model.fullPrefix = listed;
    record = zelfsCreateEnum((scratch + ":" + listed).c_str());
  } else {
    // An existing directory written as a path ending in '/' splits at that
    // '/': the container is the directory itself, and full names are bare.
    model.rel = listed;
    model.fullPrefix = "";
    record = zelfsCreateEnum((scratch + "/" + listed).c_str());
  }
  std::string dirRel = model.rel.empty() ? "" : model.rel.substr(0, model.rel.size() - 1);
  CHECK((record != nullptr) == IsDir(dirRel));
  if (!record) return;
  slot.record = record;
  slot.listing = model;
}

// The current entry's name, full name and kind agree with the model.
void CheckCurrent(OpenRecord* record, const ListingModel& model) {
  char* name = nullptr;
  char* full = nullptr;
  CHECK(zelfsGetName(record, &name) == 1);
  CHECK(zelfsGetFullName(record, &full) == 1);
  CHECK(zelfsGetName(record, nullptr) == 0);
  bool isDir = zelfsIsDirectory(record) != 0;
  std::string dirRel = model.rel.empty() ? "" : model.rel.substr(0, model.rel.size() - 1);
  std::string rel = dirRel.empty() ? std::string(name) : dirRel + "/" + name;
  CHECK(isDir ? IsDir(rel) : IsFile(rel));
  CHECK(std::string(full) == model.fullPrefix + name + (isDir ? "/" : ""));
  zelfsFreeString(name);
  zelfsFreeString(full);
}

void CheckNoCurrent(OpenRecord* record) {
  char* untouched = reinterpret_cast<char*>(&untouched);
  char* before = untouched;
  CHECK(zelfsGetName(record, &untouched) == 0);
  CHECK(zelfsGetFullName(record, &untouched) == 0);
  CHECK(untouched == before);
  CHECK(zelfsIsDirectory(record) == 0);
}

void ListingOp(Input& in, Record& r) {
  ListingModel& model = *r.listing;
  switch (in.Byte() % 3) {
    case 0: {  // a fresh walk to the end: exactly the model's entries
      zelfsReset(r.record);
      CheckNoCurrent(r.record);
      std::string dirRel = model.rel.empty() ? "" : model.rel.substr(0, model.rel.size() - 1);
      std::vector<std::pair<std::string, bool>> seen;
      while (seen.size() < 100 && zelfsMoveNext(r.record)) {
        CheckCurrent(r.record, model);
        char* name = nullptr;
        CHECK(zelfsGetName(r.record, &name) == 1);
        seen.emplace_back(name, zelfsIsDirectory(r.record) != 0);
        zelfsFreeString(name);
      }
      std::sort(seen.begin(), seen.end());
      CHECK(seen == Listing(dirRel));
      CHECK(zelfsMoveNext(r.record) == 0);
      CheckNoCurrent(r.record);
      model.finished = true;
      break;
    }
    case 1: {  // one step
      bool moved = zelfsMoveNext(r.record) != 0;
      if (model.finished) CHECK(!moved);
      if (moved) {
        CheckCurrent(r.record, model);
      } else {
        model.finished = true;
        CheckNoCurrent(r.record);
      }
      break;
    }
    case 2:
      zelfsReset(r.record);
      model.finished = false;
      CheckNoCurrent(r.record);
      break;
  }
}

// A record of the other kind gives each export's failure result.
void WrongKindOp(Record& r) {
  char byte = 0;
  if (r.listing) {
    CHECK(zelfsRead(r.record, &byte, 1) == 0);
    CHECK(zelfsWrite(r.record, &byte, 1) == 0);
    CHECK(zelfsTell(r.record) == 0);
    CHECK(zelfsSeek(r.record, 0, 0) == -1);
    CHECK(zelfsError(r.record) == 0);
  } else {
    CHECK(zelfsMoveNext(r.record) == 0);
    zelfsReset(r.record);
    CheckNoCurrent(r.record);
  }
  CHECK(zelfsResize(r.record, 0) == 0);
}

// ---- Namespace ---------------------------------------------------------------

void MountOp(Input& in) {
  std::uint8_t pick = in.Byte();
  std::string name = pick & 1 ? "m:" : "app:";
  std::string root = pick & 1 ? "d" : "";
  std::string sysPath = root.empty() ? scratch : scratch + "/" + root;
  if (pick & 2) sysPath += "/";  // resolves with a doubled separator
  if (pick & 4) sysPath = Backslashed(sysPath);
  zelFSMountPath(name.c_str(), sysPath.c_str());
  // The first mount of a name stays; a directory that is not there mounts
  // nothing.
  if (mountRoots.count(name) == 0 && IsDir(root)) {
    mountRoots[name] = root.empty() ? "" : root + "/";
    std::replace(sysPath.begin(), sysPath.end(), '\\', '/');
    mountSysPaths[name] = sysPath;
  }
}

void UnmountOp(Input& in) {
  std::string name = in.Byte() & 1 ? "m:" : "app:";
  zelFSUnmountPath(name.c_str());
  mountRoots.erase(name);
  mountSysPaths.erase(name);
}

void OpenStub(Input& in) {
  Stub& slot = stubs[in.Byte() % kStubs];
  CloseStub(slot);
  std::string name = in.Pick(kNames);
  std::int32_t mode = in.Pick(kModes);
  std::uint8_t form = in.Byte() % 4;
  // "app:" written out or left implied, "m:", and a name never mounted.
  const char* const kPrefixes[] = {"app:", "", "m:", "zz:"};
  std::string prefix = kPrefixes[form];
  std::string path = prefix + name;
  std::string mount = prefix.empty() ? "app:" : prefix;
  auto found = mountRoots.find(mount);
  std::string rel = found == mountRoots.end() ? "" : found->second + name;
  if (found != mountRoots.end() && !MayOpen(rel, mode)) return;
  bool expected = found != mountRoots.end() && PredictOpen(rel, mode);
  StreamStub* stub = zelFSCreateStub(path.c_str(), mode);
  CHECK((stub != nullptr) == expected);
  if (!stub) return;
  CHECK(stub->stream != nullptr);
  slot.stub = stub;
  slot.stream = NewStream(rel, mode);
}

void MiscOp(Input& in) {
  std::string name = in.Pick(kNames);
  std::string path = scratch + "/" + name;
  switch (in.Byte() % 4) {
    case 0: {  // existence, asked of any handle with a system path
      Handle* h = nullptr;
      for (Handle& candidate : handles) {
        if (candidate.dir) h = &candidate;
      }
      if (!h) break;
      zelfsBool exists = 7;
      CHECK(zelfsIsFileExist(h->dir, path.c_str(), &exists) == 1);
      CHECK(exists == (IsFile(name) ? 1 : 0));
      CHECK(zelfsIsDirectoryExist(h->dir, path.c_str(), &exists) == 1);
      CHECK(exists == (IsDir(name) ? 1 : 0));
      // The store-changing calls and the transaction pair refuse; the disk
      // check at the end shows they changed nothing.
      std::string other = scratch + "/" + in.Pick(kNames);
      CHECK(zelfsDeleteFile(h->dir, path.c_str()) == 0);
      CHECK(zelfsDeleteDirectory(h->dir, path.c_str()) == 0);
      CHECK(zelfsRenameFile(h->dir, path.c_str(), other.c_str()) == 0);
      CHECK(zelfsCopyFile(h->dir, path.c_str(), other.c_str(), 0) == 0);
      CHECK(zelfsMoveFile(h->dir, path.c_str(), other.c_str(), 1) == 0);
      CHECK(zelfsBeginTrans(h->dir) == 0);
      CHECK(zelfsCommitTrans(h->dir) == 0);
      break;
    }
    case 1: {  // one directory, at a system path
      std::string dirRel = Parent(name).empty() ? name : Parent(name);
      bool made = MakeDirModel(dirRel);
      CHECK(zelFSCreateDirectory((scratch + "/" + dirRel).c_str()) == (made ? 1 : 0));
      break;
    }
    case 2: {  // resolution
      std::string mount = in.Byte() & 1 ? "m:" : "app:";
      std::string virtualPath = mount + name;
      auto found = mountSysPaths.find(mount);
      std::string expected = found == mountSysPaths.end() ? "" : found->second + "/" + name;
      char buffer[512];
      std::int32_t length = zelFSZelToSyspath(virtualPath.c_str(), buffer, sizeof buffer);
      CHECK(length == static_cast<std::int32_t>(expected.size()));
      CHECK(std::string(buffer) == expected);
      break;
    }
    case 3:  // no stream changes its size
      for (Record& r : records) {
        if (r.stream) CHECK(zelfsResize(r.record, static_cast<std::int32_t>(in.Byte())) == 0);
      }
      break;
  }
}

// ---- The disk against the model -----------------------------------------------

long OpenDescriptors() {
  long count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

void CheckDisk() {
  std::set<std::string> seenDirs;
  std::map<std::string, std::string> seenFiles;
  const fs::path root = fs::u8path(scratch);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = entry.path().lexically_relative(root).generic_u8string();
    if (entry.is_directory()) {
      seenDirs.insert(rel);
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      seenFiles[rel].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  CHECK(seenDirs == dirs);
  for (const auto& file : files) {
    auto found = seenFiles.find(file.first);
    CHECK(found != seenFiles.end());
    if (found->second != file.second) {
      std::fprintf(stderr, "%s holds %zu bytes, the model %zu\n", file.first.c_str(),
                   found->second.size(), file.second.size());
    }
    CHECK(found->second == file.second);
  }
  CHECK(seenFiles.size() == files.size());
}

void ClearScratch() {
  for (const auto& entry : fs::directory_iterator(fs::u8path(scratch)))
    fs::remove_all(entry.path());
  dirs.clear();
  files.clear();
  readers.clear();
  writers.clear();
}

void RemoveScratch() {
  std::error_code error;
  fs::remove_all(scratch, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string base = fs::temp_directory_path().string() + "/zelfs-api-fuzz-XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) std::abort();
  scratch = name.data();
  if (scratch.find(':') != std::string::npos) std::abort();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long descriptors = OpenDescriptors();
  Input in(data, size);
  for (int step = 0; step < 256 && in.more(); ++step) {
    switch (in.Byte() % 19) {
      case 0: {  // a handle on the scratch root, or on d/, spelled several ways
        Handle& h = handles[in.Byte() % kHandles];
        zelfsCloseDir(h.dir);
        h = Handle{};
        std::uint8_t form = in.Byte();
        std::string rootRel = form & 1 ? "d/" : "";
        std::string path = rootRel.empty() ? scratch : scratch + "/d";
        if (form & 2) path += form & 4 ? "/" : ":";  // one trailing ':' is dropped
        if (form & 8) path = Backslashed(path);
        h.dir = zelfsOpenDir(path.c_str());
        CHECK((h.dir != nullptr) == IsDir(rootRel.empty() ? "" : "d"));
        h.rootRel = rootRel;
        break;
      }
      case 1: {  // closing a handle leaves its records usable
        Handle& h = handles[in.Byte() % kHandles];
        zelfsCloseDir(h.dir);
        h = Handle{};
        break;
      }
      case 2:
        OpenFileRecord(in, false);
        break;
      case 3:
        OpenFileRecord(in, true);
        break;
      case 4:
      case 5: {
        Record& r = records[in.Byte() % kRecords];
        if (r.stream) {
          RecordCalls calls(r.record);
          StreamOp(in, calls, *r.stream);
        } else if (r.listing) {
          ListingOp(in, r);
        }
        break;
      }
      case 6: {
        Record& r = records[in.Byte() % kRecords];
        if (r.record) WrongKindOp(r);
        break;
      }
      case 7:
        CloseRecord(records[in.Byte() % kRecords]);
        break;
      case 8:
        OpenListingRecord(in);
        break;
      case 9:
        MountOp(in);
        break;
      case 10:
        UnmountOp(in);
        break;
      case 11:
        OpenStub(in);
        break;
      case 12:
      case 13: {
        Stub& s = stubs[in.Byte() % kStubs];
        if (s.stub) {
          StubCalls calls(s.stub);
          StreamOp(in, calls, s.stream);
        }
        break;
      }
      case 14:
        CloseStub(stubs[in.Byte() % kStubs]);
        break;
      case 15: {  // the stub's functions with no stream
        StreamStub* s = stubs[in.Byte() % kStubs].stub;
        if (!s) break;
        char byte = 0;
        CHECK(s->read(nullptr, &byte, 1) == 0);
        CHECK(s->write(nullptr, &byte, 1) == 0);
        CHECK(s->tell(nullptr) == 0);
        CHECK(s->seek(nullptr, 0, 0) == -1);
        CHECK(s->eof(nullptr) == 0);
        break;
      }
      default:
        MiscOp(in);
        break;
    }
  }

  // Everything still open is closed, handles first or last.
  bool handlesFirst = in.Byte() & 1;
  auto closeHandles = [] {
    for (Handle& h : handles) {
      zelfsCloseDir(h.dir);
      h = Handle{};
    }
  };
  if (handlesFirst) closeHandles();
  for (Record& r : records) CloseRecord(r);
  for (Stub& s : stubs) CloseStub(s);
  if (!handlesFirst) closeHandles();
  zelFSUnmountPath("app:");
  zelFSUnmountPath("m:");
  mountRoots.clear();
  mountSysPaths.clear();

  CheckDisk();
  CHECK(OpenDescriptors() == descriptors);
  ClearScratch();
  return 0;
}
