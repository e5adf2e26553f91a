// Random call sequences through the exports, the same on every build: each
// seed drives one sequence on a fresh tree and writes a transcript, one line
// per call with its result, the bytes it read and the thread's code after
// it. The native build and the Windows build under Wine must write the same
// bytes, so each transcript is compared with the committed one for its seed
// (CMakeLists.txt beside this file).
//
//   zelfs_differential WORK OUT SEED...   a tree WORK/tree-SEED for each seed
//                                         (WORK must exist), OUT/SEED.txt
//
// A sequence's choices come from its own generator and from results that
// both builds must give alike, never from listing order (listings are
// sorted) or from absolute paths (only paths inside the tree are printed).
// Left out, because the two systems themselves answer differently:
//   - names in another case through a handle or mount that does not ignore
//     case (Windows matches them anyway), and writing opens in another case
//     (a new level keeps the case written);
//   - in the append modes, the position before the first seek and after any
//     write (the runtimes place it differently; the bytes still land at the
//     end): no tell, read or relative seek until a seek from the start or
//     the end;
//   - two streams on one file at once (what one reads of the other's
//     buffered writes depends on each runtime's buffer);
//   - links, and names Windows forbids or folds;
//   - changes (delete, rename, move, copy) to a file that is open, or to a
//     directory with an open file beneath it, and to a target a save has
//     pending (Windows refuses them while the file is open; Linux does
//     not); the same for opening a pending target other than through its
//     save;
//   - renaming a file or directory to a name that differs only in case
//     (Wine keeps the old case);
//   - times in file facts (they differ from run to run), and the random
//     part of a save's temporary names in listings.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zelfs.h"

namespace {

// splitmix64: the same numbers from a seed on every compiler and library.
// The seed is mixed first: a state that grows by the same step for each
// seed would make seed n+1's sequence seed n's shifted by one call.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) { state_ = Next(); }
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A number in [low, high].
  int Between(int low, int high) {
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool OneIn(int n) { return Between(1, n) == 1; }
  template <typename T>
  T Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Between(0, static_cast<int>(from.size()) - 1))];
  }

 private:
  std::uint64_t state_;
};

// A path inside the tree, and the same path in another case where one
// differs (for handles and mounts that ignore case).
struct Name {
  const char* rel;
  const char* otherCase;  // null where no letter changes
};

// Files and directories the tree starts with, names that writing opens may
// make, and names that are not files.
const std::vector<Name> kFiles = {
    {"a.txt", "A.TXT"},         {"café.txt", "CAFÉ.txt"}, {"d/b.bin", "D/B.bin"},
    {"n1.txt", "N1.txt"},       {"d/n2.txt", "d/N2.TXT"}, {"new/deep/n3.txt", nullptr},
    {"жук/ж.bin", "ЖУК/Ж.bin"},
};
const std::vector<Name> kNotFiles = {
    {"d", "D"},           {"d/", "D/"},        {"a.txt/", "A.txt/"}, {"missing/x.txt", nullptr},
    {"a.txt/x", nullptr}, {"/a.txt", nullptr}, {"жук", "ЖУК"},
};
const std::vector<Name> kDirectories = {
    {"", nullptr},          {"d/", "D/"},        {"жук/", "ЖУК/"},      {"new/", nullptr},
    {"new/deep/", nullptr}, {"a.txt/", nullptr}, {"missing/", nullptr}, {"d", nullptr},
    {"e/", "E/"},           {"m/", nullptr},
};
// Directories the changes may remove or rename ("e" starts empty, "m" is
// made only by renames). "d" is only asked about or renamed onto: a
// handle's root that moves or goes is a documented difference (Linux keeps
// using the directory a confined handle opened).
const std::vector<Name> kMovableDirectories = {
    {"new", nullptr}, {"new/deep", nullptr}, {"e", "E"}, {"m", nullptr}};
const char kOutside[] = "../outside.txt";

// Flags a handle or mount is made with.
const std::vector<std::uint32_t> kFlags = {
    0,
    ZELFS_MATCH_CASE_INSENSITIVE,
    ZELFS_CONFINE_TO_ROOT,
    ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT,
    ZELFS_ALLOW_CHANGES,
    ZELFS_ALLOW_CHANGES | ZELFS_MATCH_CASE_INSENSITIVE,
    ZELFS_ALLOW_CHANGES | ZELFS_CONFINE_TO_ROOT,
    ZELFS_ALLOW_CHANGES | ZELFS_MATCH_CASE_INSENSITIVE | ZELFS_CONFINE_TO_ROOT};

bool IgnoresCase(std::uint32_t flags) { return (flags & ZELFS_MATCH_CASE_INSENSITIVE) != 0; }
bool Confined(std::uint32_t flags) { return (flags & ZELFS_CONFINE_TO_ROOT) != 0; }

struct Handle {
  DirHandle* dir;
  std::uint32_t flags;
  std::string root;  // inside the tree: "" or "d/"
  int id;            // for the streams of its save
  bool saving;
  std::vector<std::string> pending;  // the targets its save has written
};

struct Mount {
  const char* name;
  std::uint32_t flags;
};
const Mount kMounts[] = {
    {"app:", 0},
    {"dk:", ZELFS_MATCH_CASE_INSENSITIVE},
    {"dc:", ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE},
    {"ch:", ZELFS_ALLOW_CHANGES},
    {"cc:", ZELFS_ALLOW_CHANGES | ZELFS_CONFINE_TO_ROOT | ZELFS_MATCH_CASE_INSENSITIVE},
};
const int kMountCount = static_cast<int>(sizeof kMounts / sizeof kMounts[0]);

struct Stream {
  OpenRecord* record = nullptr;
  StreamStub* stub = nullptr;
  std::string file;  // the file, as a path inside the tree in its own case
  bool appends = false;
  bool placed = true;  // the position is the same on both runtimes
  int save = -1;       // the id of the handle whose save it writes
};

class Runner {
 public:
  Runner(std::uint64_t seed, std::string tree, std::FILE* out)
      : random_(seed), tree_(std::move(tree)), out_(out) {}

  void Run(int steps) {
    for (const Mount& mount : kMounts) {
      zelFSMountPathEx(mount.name, tree_.c_str(), mount.flags);
      Say("mount %s flags %u", mount.name, mount.flags);
    }
    OpenHandle();
    for (step_ = 0; step_ < steps; ++step_) Step();
    while (!streams_.empty()) Close(0, true);
    for (Handle& handle : handles_) zelfsCloseDir(handle.dir);
    for (const Mount& mount : kMounts) zelFSUnmountPath(mount.name);
  }

 private:
  // One line: the step, the call and its result, and the code after it.
  void Say(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(out_, "%d %s code %d\n", step_, line, static_cast<int>(zelfsGetLastError()));
  }

  // The bytes as hex, "-" for none.
  static std::string Hex(const unsigned char* bytes, int count) {
    if (count <= 0) return "-";
    std::string text;
    char pair[3];
    for (int i = 0; i < count; ++i) {
      std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
      text += pair;
    }
    return text;
  }

  std::string Abs(const std::string& rel) const { return tree_ + "/" + rel; }

  // A file's path as one handle or mount is given it: in another case
  // sometimes where that is allowed. rel is relative to the tree.
  std::string Spell(const Name& name, std::uint32_t flags, bool writing) {
    if (name.otherCase && IgnoresCase(flags) && !writing && random_.OneIn(3)) return name.otherCase;
    return name.rel;
  }

  // A leading '/' names the same file as the path without it.
  static std::string Canonical(const std::string& rel) {
    return rel.empty() || rel[0] != '/' ? rel : rel.substr(1);
  }

  bool Busy(const std::string& file) const {
    for (const Stream& stream : streams_)
      if (stream.file == file) return true;
    for (const Handle& handle : handles_)
      for (const std::string& target : handle.pending)
        if (target == file) return true;
    return false;
  }

  // Whether a change to rel (a file, or a directory and all beneath it)
  // would touch an open file or a pending target.
  bool Held(const std::string& rel) const {
    const std::string below = rel.empty() || rel.back() == '/' ? rel : rel + "/";
    auto holds = [&](const std::string& file) {
      return file == rel || file.compare(0, below.size(), below) == 0;
    };
    for (const Stream& stream : streams_)
      if (holds(stream.file)) return true;
    for (const Handle& handle : handles_)
      for (const std::string& target : handle.pending)
        if (holds(target)) return true;
    return false;
  }

  void Step() {
    if (random_.OneIn(4)) return Change();
    const int what = random_.Between(0, 99);
    if (what < 12) return OpenInHandle();
    if (what < 17) return OpenByPath();
    if (what < 27) return OpenStub();
    if (streams_.empty() || what >= 85) {
      if (what < 88 || streams_.empty()) return Ask();
      if (what < 94) return List();
      if (what < 97) return OpenHandle();
      return CloseHandle();
    }
    const std::size_t at =
        static_cast<std::size_t>(random_.Between(0, static_cast<int>(streams_.size()) - 1));
    Stream& stream = streams_[at];
    if (what < 40) return Read(stream);
    if (what < 55) return Write(stream);
    if (what < 63) return Seek(stream);
    if (what < 67) return Tell(stream);
    if (what < 70) return Eof(stream);
    if (what < 76) return Flush(stream);
    return Close(at, random_.OneIn(2));
  }

  void OpenHandle() {
    std::uint32_t flags = random_.Pick(kFlags);
    const bool unknownFlag = random_.OneIn(12);
    // A bit no flag uses: the open must fail and make nothing.
    if (unknownFlag) flags |= 0x80u;
    const std::string root = random_.OneIn(3) ? "d/" : "";
    const bool aFile = random_.OneIn(10);
    const std::string rel = aFile ? "a.txt" : root;
    DirHandle* dir = zelfsOpenDirEx(Abs(rel).c_str(), flags);
    Say("open-dir <tree>/%s flags %u -> %s", rel.c_str(), flags, dir ? "ok" : "null");
    if (dir) handles_.push_back({dir, flags, root, nextId_++, false, {}});
  }

  void CloseHandle() {
    if (handles_.empty()) return OpenHandle();
    const std::size_t at =
        static_cast<std::size_t>(random_.Between(0, static_cast<int>(handles_.size()) - 1));
    zelfsCloseDir(handles_[at].dir);
    Say("close-dir h%d (its records stay open)%s", static_cast<int>(at),
        handles_[at].saving ? ", its save dropped" : "");
    handles_.erase(handles_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  int Index(const Handle* handle) const { return static_cast<int>(handle - handles_.data()); }

  Handle* AnyHandle() {
    if (handles_.empty()) OpenHandle();
    if (handles_.empty()) return nullptr;
    return &handles_[static_cast<std::size_t>(
        random_.Between(0, static_cast<int>(handles_.size()) - 1))];
  }

  // A mode: mostly one of the six, now and then one that selects nothing or
  // is masked.
  int32_t AnyMode() {
    if (random_.OneIn(12)) return random_.Pick(std::vector<int32_t>{6, 7, -1, 8, 13});
    return random_.Between(0, 5);
  }

  // The modes that may make a file (1, 2, 4, 5, through the mask too).
  static bool Creates(int32_t mode) {
    const int32_t entry = mode & 7;
    return entry == 1 || entry == 2 || entry == 4 || entry == 5;
  }
  static bool Appends(int32_t mode) { return (mode & 7) == 2 || (mode & 7) == 5; }
  static bool Writes(int32_t mode) { return (mode & 7) >= 1 && (mode & 7) <= 5; }

  // The path a handle opens, relative to its root; file is the tree path.
  bool Choose(const Handle& handle, int32_t mode, std::string& given, std::string& file) {
    const int kind = random_.Between(0, 9);
    if (kind == 0 && Confined(handle.flags)) {
      given = kOutside;
      file = "";
      return true;
    }
    const Name name = kind <= 2 ? random_.Pick(kNotFiles) : random_.Pick(kFiles);
    // Below a file, a confined handle's writing opens are not yet alike.
    if (Confined(handle.flags) && std::strcmp(name.rel, "a.txt/x") == 0) return false;
    const std::string rel = name.rel;
    if (rel[0] == '/' && !handle.root.empty()) return false;
    if (!handle.root.empty() && rel.compare(0, handle.root.size(), handle.root) != 0) return false;
    file = Canonical(rel);
    given = Spell(name, handle.flags, Creates(mode)).substr(handle.root.size());
    // A save opens its own pending target again (its temporary).
    if (handle.saving && Writes(mode) && Pending(handle, file)) {
      for (const Stream& stream : streams_)
        if (stream.file == file) return false;
      return true;
    }
    return !Busy(file);
  }

  static bool Pending(const Handle& handle, const std::string& file) {
    return std::find(handle.pending.begin(), handle.pending.end(), file) != handle.pending.end();
  }

  void Opened(OpenRecord* record, StreamStub* stub, const std::string& file, int32_t mode,
              Handle* through = nullptr) {
    Stream stream;
    if (through && through->saving && Writes(mode)) {
      stream.save = through->id;
      if (!Pending(*through, file)) through->pending.push_back(file);
    }
    stream.record = record;
    stream.stub = stub;
    stream.file = file;
    stream.appends = Appends(mode);
    stream.placed = !stream.appends;
    streams_.push_back(stream);
  }

  void OpenInHandle() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    const int32_t mode = AnyMode();
    std::string given, file;
    if (!Choose(*handle, mode, given, file)) return;
    OpenRecord* record = zelfsCreateFileIndir(handle->dir, given.c_str(), mode);
    Say("open h%d %s mode %d -> %s", Index(handle), given.c_str(), mode, record ? "ok" : "null");
    if (record) Opened(record, nullptr, file, mode, handle);
  }

  // By a container form, or by the system path of a file the tree starts
  // with (unless a change has removed it).
  void OpenByPath() {
    const int32_t mode = AnyMode();
    const bool existing = random_.OneIn(2);
    const Name name = existing ? random_.Pick(std::vector<Name>{kFiles[0], kFiles[1], kFiles[2]})
                               : random_.Pick(random_.OneIn(3) ? kNotFiles : kFiles);
    if (Busy(Canonical(name.rel))) return;
    const std::string path = existing ? Abs(name.rel) : tree_ + ":" + name.rel;
    OpenRecord* record = zelfsCreateFile(path.c_str(), mode);
    Say("open-path %s%s mode %d -> %s", existing ? "<tree>/" : "<tree>:", name.rel, mode,
        record ? "ok" : "null");
    if (record) Opened(record, nullptr, Canonical(name.rel), mode);
  }

  void OpenStub() {
    const Mount& mount = kMounts[random_.Between(0, kMountCount - 1)];
    const int32_t mode = AnyMode();
    const bool outside = Confined(mount.flags) && random_.OneIn(8);
    const Name name = random_.OneIn(4) ? random_.Pick(kNotFiles) : random_.Pick(kFiles);
    if (!outside && Busy(Canonical(name.rel))) return;
    if (Confined(mount.flags) && std::strcmp(name.rel, "a.txt/x") == 0) return;
    std::string given = outside ? kOutside : Spell(name, mount.flags, Creates(mode));
    // The default mount is named or left out.
    const std::string path = std::strcmp(mount.name, "app:") == 0 && random_.OneIn(2)
                                 ? given
                                 : std::string(mount.name) + given;
    StreamStub* stub = zelFSCreateStub(path.c_str(), mode);
    Say("stub %s mode %d -> %s", path.c_str(), mode, stub ? "ok" : "null");
    if (stub) Opened(nullptr, stub, Canonical(name.rel), mode);
  }

  void Read(Stream& stream) {
    if (!stream.placed) return Seek(stream);
    unsigned char buffer[32];
    const int32_t count = random_.Between(1, 24);
    const int32_t got = stream.record ? zelfsRead(stream.record, buffer, count)
                                      : stream.stub->read(stream.stub->stream, buffer, count);
    Say("read %s %d -> %d %s", stream.file.c_str(), count, got, Hex(buffer, got).c_str());
  }

  void Write(Stream& stream) {
    // Now and then more than a stream buffers, so that writes reach the
    // system in the middle of a sequence, not only at a flush or a seek.
    static char bytes[9000];
    const int32_t count = random_.OneIn(10) ? random_.Between(4000, 9000) : random_.Between(1, 20);
    for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('A' + random_.Between(0, 25));
    const int32_t wrote = stream.record ? zelfsWrite(stream.record, bytes, count)
                                        : stream.stub->write(stream.stub->stream, bytes, count);
    if (stream.appends) stream.placed = false;
    Say("write %s %d -> %d", stream.file.c_str(), count, wrote);
  }

  void Seek(Stream& stream) {
    int32_t origin = random_.Between(0, 2);
    if (random_.OneIn(15)) origin = 3;
    if (!stream.placed && origin == 1) origin = random_.OneIn(2) ? 0 : 2;
    const int32_t reach = random_.OneIn(4) ? 9000 : 14;
    const int32_t offset = random_.Between(origin == 0 ? -2 : -reach, reach);
    const int32_t result = stream.record ? zelfsSeek(stream.record, offset, origin)
                                         : stream.stub->seek(stream.stub->stream, offset, origin);
    if (result == 0) stream.placed = true;
    Say("seek %s %d,%d -> %d", stream.file.c_str(), offset, origin, result);
  }

  void Tell(Stream& stream) {
    if (!stream.placed) return Seek(stream);
    const int32_t at =
        stream.record ? zelfsTell(stream.record) : stream.stub->tell(stream.stub->stream);
    Say("tell %s -> %d", stream.file.c_str(), at);
  }

  void Eof(Stream& stream) {
    const bool at =
        stream.record ? zelfsError(stream.record) != 0 : stream.stub->eof(stream.stub->stream) != 0;
    Say("eof %s -> %d", stream.file.c_str(), at ? 1 : 0);
  }

  void Flush(Stream& stream) {
    const bool kept =
        stream.record ? zelfsFlushFile(stream.record) != 0 : zelFSFlushStub(stream.stub) != 0;
    Say("flush %s -> %d", stream.file.c_str(), kept ? 1 : 0);
  }

  void Close(std::size_t at, bool checked) {
    Stream stream = streams_[at];
    streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(at));
    if (!checked) {
      if (stream.record)
        zelfsCloseFile(stream.record);
      else
        zelFSDeleteStub(stream.stub);
      Say("close %s", stream.file.c_str());
      return;
    }
    const bool kept = stream.record ? zelfsCloseFileChecked(stream.record) != 0
                                    : zelFSDeleteStubChecked(stream.stub) != 0;
    Say("close-checked %s -> %d", stream.file.c_str(), kept ? 1 : 0);
  }

  // The existence questions take system paths.
  void Ask() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    const bool directory = random_.OneIn(2);
    std::string shown;
    std::string path;
    const int kind = random_.Between(0, 9);
    if (kind == 0) {
      path = shown = "";
    } else {
      const std::vector<Name>& from = kind < 4 ? kNotFiles : kind < 7 ? kDirectories : kFiles;
      const Name name = random_.Pick(from);
      shown = Spell(name, handle->flags, false);
      path = Abs(shown);
      shown = "<tree>/" + shown;
    }
    zelfsBool answer = 7;
    const zelfsBool answered = directory ? zelfsIsDirectoryExist(handle->dir, path.c_str(), &answer)
                                         : zelfsIsFileExist(handle->dir, path.c_str(), &answer);
    Say("is-%s h%d \"%s\" -> %d answer %d", directory ? "dir" : "file", Index(handle),
        shown.c_str(), answered, answer);
  }

  // A listing through a handle or by path, walked twice (Reset between),
  // names sorted.
  void List() {
    Handle* handle = random_.OneIn(3) ? nullptr : AnyHandle();
    const Name name = random_.Pick(kDirectories);
    std::string given;
    OpenRecord* listing;
    if (handle) {
      if (!handle->root.empty() &&
          std::string(name.rel).compare(0, handle->root.size(), handle->root) != 0)
        return;
      given = Spell(name, handle->flags, false).substr(handle->root.size());
      listing = zelfsCreateEnumIndir(handle->dir, given.c_str());
    } else {
      given = std::string("<tree>/") + name.rel;
      listing = zelfsCreateEnum(Abs(name.rel).c_str());
    }
    if (!listing) {
      Say("list %s -> null", given.c_str());
      return;
    }
    std::vector<std::string> names;
    for (int walk = 0; walk < 2; ++walk) {
      while (zelfsMoveNext(listing)) {
        char* full = nullptr;
        if (!zelfsGetFullName(listing, &full)) continue;
        if (walk == 0) names.push_back(Temporary(full) + (zelfsIsDirectory(listing) ? " d" : ""));
        zelfsFreeString(full);
      }
      zelfsReset(listing);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& entry : names) joined += " [" + entry + "]";
    zelfsCloseEnum(listing);
    Say("list %s -> %d%s", given.c_str(), static_cast<int>(names.size()), joined.c_str());
  }

  // A save's temporary is named ".zelfs~", 16 hexadecimal digits, ".tmp";
  // the digits differ from run to run.
  static std::string Temporary(std::string name) {
    const std::string mark = ".zelfs~";
    const std::size_t at = name.find(mark);
    if (at == std::string::npos || name.size() < at + mark.size() + 20) return name;
    return name.replace(at + mark.size(), 16, "*");
  }

  // A path a change is given through a handle: a file, a directory, or a
  // name that is neither, relative to its root, or outside a confined one.
  // rel is the tree path it names ("" outside); false where the handle's
  // root does not hold it, where the change would touch an open file, or
  // where a source would move or remove a handle's root.
  enum class Role { kAsked, kSource, kTarget };
  bool ChangePath(const Handle& handle, Role role, std::string& given, std::string& rel) {
    const bool target = role == Role::kTarget;
    const int kind = random_.Between(0, 11);
    if (kind == 0 && Confined(handle.flags)) {
      given = kOutside;
      rel = "";
      return true;
    }
    const Name name = kind <= 2   ? random_.Pick(kNotFiles)
                      : kind <= 5 ? random_.Pick(kMovableDirectories)
                      : kind == 6 ? random_.Pick(std::vector<Name>{{"d", "D"}, {"жук", "ЖУК"}})
                                  : random_.Pick(kFiles);
    if (Confined(handle.flags) && std::strcmp(name.rel, "a.txt/x") == 0) return false;
    const std::string path = name.rel;
    if (path[0] == '/' && !handle.root.empty()) return false;
    if (!handle.root.empty() && path.compare(0, handle.root.size(), handle.root) != 0) return false;
    rel = Canonical(path);
    if (!rel.empty() && rel.back() == '/') rel.pop_back();
    if (role == Role::kSource && rel == "d") return false;
    given = Spell(name, handle.flags, target).substr(handle.root.size());
    return !Held(rel);
  }

  // The same for a mount: a virtual path, "" outside a confined one.
  bool ChangeVirtual(const Mount& mount, Role role, std::string& given, std::string& rel) {
    Handle like{nullptr, mount.flags, "", -1, false, {}};
    if (!ChangePath(like, role, given, rel)) return false;
    if (!Confined(mount.flags) && rel.empty()) return false;
    given = std::string(mount.name) + given;
    return true;
  }

  // One name spelled two ways (another case, a trailing '/'): a rename
  // that changes only the case, which Wine leaves in the old one.
  static bool Respelled(const std::string& from, const std::string& to, const std::string& source,
                        const std::string& target) {
    return !from.empty() && from == to && source != target;
  }

  // A flag for move, copy and rename-path: mostly none or the replace
  // flag, now and then a bit no flag uses.
  int32_t AnyMoveFlags() {
    if (random_.OneIn(10)) return 0x10 | (random_.OneIn(2) ? ZELFS_REPLACE_EXISTING : 0);
    return random_.OneIn(2) ? ZELFS_REPLACE_EXISTING : 0;
  }

  static std::string Facts(zelfsBool got, const zelfsInfo& info) {
    if (!got) return "0";
    char text[96];
    std::snprintf(text, sizeof text, "1 size %lld type %d ro %d", static_cast<long long>(info.size),
                  static_cast<int>(info.type), static_cast<int>(info.readOnly));
    return text;
  }

  // The store operations, file facts and saves, through handles made with
  // and without ZELFS_ALLOW_CHANGES and through the mounts.
  void Change() {
    const int what = random_.Between(0, 99);
    if (what < 12) return GetInfo();
    if (what < 18) return GetVirtualInfo();
    if (what < 24) return FileInfo();
    if (what < 30) return Resize();
    if (what < 36) return Begin();
    if (what < 44) return Commit();
    if (what < 52) return Delete();
    if (what < 80) return Rename();
    if (what < 88) return Copy();
    if (what < 94) return DeleteVirtual();
    return RenameVirtual();
  }

  void GetInfo() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    std::string given, rel;
    if (!ChangePath(*handle, Role::kAsked, given, rel)) return;
    zelfsInfo info{};
    const zelfsBool got = zelfsGetInfo(handle->dir, given.c_str(), &info);
    Say("info h%d %s -> %s", Index(handle), given.c_str(), Facts(got, info).c_str());
  }

  void GetVirtualInfo() {
    const Mount& mount = kMounts[random_.Between(0, kMountCount - 1)];
    std::string given, rel;
    if (!ChangeVirtual(mount, Role::kAsked, given, rel)) return;
    zelfsInfo info{};
    const zelfsBool got = zelFSGetInfo(given.c_str(), &info);
    Say("info %s -> %s", given.c_str(), Facts(got, info).c_str());
  }

  Stream* AnyRecord() {
    std::vector<std::size_t> records;
    for (std::size_t i = 0; i < streams_.size(); ++i)
      if (streams_[i].record) records.push_back(i);
    if (records.empty()) return nullptr;
    return &streams_[random_.Pick(records)];
  }

  void FileInfo() {
    Stream* stream = AnyRecord();
    if (!stream) return GetInfo();
    zelfsInfo info{};
    const zelfsBool got = zelfsGetFileInfo(stream->record, &info);
    Say("file-info %s -> %s", stream->file.c_str(), Facts(got, info).c_str());
  }

  void Resize() {
    Stream* stream = AnyRecord();
    if (!stream) return Begin();
    const int32_t size = random_.OneIn(8) ? -1 : random_.Between(0, 40);
    const zelfsBool done = zelfsResize(stream->record, size);
    Say("resize %s %d -> %d", stream->file.c_str(), size, done);
  }

  void Begin() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    const zelfsBool begun = zelfsBeginTrans(handle->dir);
    if (begun) handle->saving = true;
    Say("begin h%d -> %d", Index(handle), begun);
  }

  void Commit() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    int open = 0;
    for (const Stream& stream : streams_) open += stream.save == handle->id ? 1 : 0;
    const zelfsBool done = zelfsCommitTrans(handle->dir);
    if (done) {
      handle->saving = false;
      handle->pending.clear();
    }
    Say("commit h%d (%d open) -> %d", Index(handle), open, done);
  }

  void Delete() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    std::string given, rel;
    if (!ChangePath(*handle, Role::kSource, given, rel)) return;
    const bool directory = random_.OneIn(2);
    const zelfsBool done = directory ? zelfsDeleteDirectory(handle->dir, given.c_str())
                                     : zelfsDeleteFile(handle->dir, given.c_str());
    Say("delete-%s h%d %s -> %d", directory ? "dir" : "file", Index(handle), given.c_str(), done);
  }

  // Rename, or move with flags.
  void Rename() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    std::string source, target, from, to;
    if (!ChangePath(*handle, Role::kSource, source, from) ||
        !ChangePath(*handle, Role::kTarget, target, to))
      return;
    if (Respelled(from, to, source, target)) return;
    if (random_.OneIn(2)) {
      const zelfsBool done = zelfsRenameFile(handle->dir, source.c_str(), target.c_str());
      Say("rename h%d %s %s -> %d", Index(handle), source.c_str(), target.c_str(), done);
      return;
    }
    const int32_t flags = AnyMoveFlags();
    const zelfsBool done = zelfsMoveFile(handle->dir, source.c_str(), target.c_str(), flags);
    Say("move h%d %s %s flags %d -> %d", Index(handle), source.c_str(), target.c_str(), flags,
        done);
  }

  void Copy() {
    Handle* handle = AnyHandle();
    if (!handle) return;
    std::string source, target, from, to;
    if (!ChangePath(*handle, Role::kSource, source, from) ||
        !ChangePath(*handle, Role::kTarget, target, to))
      return;
    if (Respelled(from, to, source, target)) return;
    const int32_t flags = AnyMoveFlags();
    const zelfsBool done = zelfsCopyFile(handle->dir, source.c_str(), target.c_str(), flags);
    Say("copy h%d %s %s flags %d -> %d", Index(handle), source.c_str(), target.c_str(), flags,
        done);
  }

  void DeleteVirtual() {
    const Mount& mount = kMounts[random_.Between(0, kMountCount - 1)];
    std::string given, rel;
    if (!ChangeVirtual(mount, Role::kSource, given, rel)) return;
    const zelfsBool done = zelFSDeletePath(given.c_str());
    Say("delete-path %s -> %d", given.c_str(), done);
  }

  void RenameVirtual() {
    const Mount& one = kMounts[random_.Between(0, kMountCount - 1)];
    const Mount& other = random_.OneIn(2) ? one : kMounts[random_.Between(0, kMountCount - 1)];
    std::string source, target, from, to;
    if (!ChangeVirtual(one, Role::kSource, source, from) ||
        !ChangeVirtual(other, Role::kTarget, target, to))
      return;
    if (Respelled(from, to, source, target)) return;
    const int32_t flags = AnyMoveFlags();
    const zelfsBool done = zelFSRenamePath(source.c_str(), target.c_str(), flags);
    Say("rename-path %s %s flags %d -> %d", source.c_str(), target.c_str(), flags, done);
  }

  Random random_;
  const std::string tree_;
  std::FILE* out_;
  int step_ = 0;
  std::vector<Handle> handles_;
  std::vector<Stream> streams_;
  int nextId_ = 0;
};

// The tree every sequence starts with.
bool MakeTree(const std::string& tree) {
  if (zelFSCreateDirectory(tree.c_str()) != 1) return false;
  for (const char* dir : {"d", "жук", "e"})
    if (zelFSCreateDirectory((tree + "/" + dir).c_str()) != 1) return false;
  DirHandle* root = zelfsOpenDir(tree.c_str());
  if (!root) return false;
  bool made = true;
  for (const auto& [rel, text] : {std::pair<const char*, const char*>{"a.txt", "0123456789"},
                                  {"café.txt", "données"},
                                  {"d/b.bin", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}}) {
    OpenRecord* file = zelfsCreateFileIndir(root, rel, 1);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    made = made && file && zelfsWrite(file, text, length) == length && zelfsCloseFileChecked(file);
  }
  zelfsCloseDir(root);
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zelfs_differential WORK OUT SEED...\n");
    return 2;
  }
  const std::string work = argv[1], out = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string seed = argv[i];
    const std::string tree = work + "/tree-" + seed;
    if (!MakeTree(tree)) {
      std::fprintf(stderr, "cannot make %s\n", tree.c_str());
      return 1;
    }
    std::FILE* transcript = std::fopen((out + "/" + seed + ".txt").c_str(), "wb");
    if (!transcript) {
      std::fprintf(stderr, "cannot write %s/%s.txt\n", out.c_str(), seed.c_str());
      return 1;
    }
    Runner(std::strtoull(seed.c_str(), nullptr, 10), tree, transcript).Run(160);
    std::fclose(transcript);
  }
  return 0;
}
