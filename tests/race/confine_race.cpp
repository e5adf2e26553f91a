// The confinement race, measured: a confined handle on BASE/root makes
// TRIES writing opens through root/d while another program (swap.c, run
// outside Wine under Windows) exchanges root/d, a directory, with a symbolic
// link to BASE/outside again and again. Every try that makes or truncates
// anything in BASE/outside, or replaces what it holds, is an escape. The
// kinds of try, in turn:
//   - a creating open in mode 1 ("wb") of d/c<n>.txt;
//   - a creating open in mode 2 ("ab") of d/a<n>.txt;
//   - a truncating open of d/existing.txt (modes 1 and 4 by turns), which
//     outside holds too, with bytes that must stay;
//   - a directory made on the way: a mode 1 open of d/m<n>/x.txt;
// and with --changes, through a second handle that allows changes:
//   - a rename of root/t<n>.txt into d/r<n>.txt;
//   - a replacement of d/existing.txt by root/t<n>.txt.
// After each try what it made is removed from both places the real
// directory can be (root/d and BASE/parked), so the directory stays small.
// Prints one line per kind: tries, escapes, calls that worked, and the
// error codes of those that did not; exits 1 when anything escaped.
//
//   zelfs_confine_race BASE [TRIES] [--changes]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "zelfs.h"

namespace {

namespace fs = std::filesystem;

const char kKept[] = "outside: keep these bytes";

struct Kind {
  explicit Kind(const char* kindName) : name(kindName) {}
  const char* name;
  long tries = 0, escapes = 0, done = 0;
  std::map<int32_t, long> codes;
};

fs::path PathOf(const std::string& text) { return fs::u8path(text); }

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(PathOf(path), error));
}

void Remove(const std::string& path) {
  std::error_code error;
  fs::remove_all(PathOf(path), error);
}

void WriteKept(const std::string& path) {
  std::ofstream(PathOf(path), std::ios::binary | std::ios::trunc) << kKept;
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(PathOf(path), error);
  return error ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BASE [TRIES] [--changes]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const long tries = argc > 2 ? std::atol(argv[2]) : 20000;
  const bool changes = argc > 3 && std::string(argv[3]) == "--changes";
  const std::string outside = base + "/outside/";
  const std::string homes[] = {base + "/root/d/", base + "/parked/"};
  const std::string root = base + "/root/";
  DirHandle* dir = zelfsOpenDirEx(root.c_str(), ZELFS_CONFINE_TO_ROOT);
  DirHandle* changing = zelfsOpenDirEx(root.c_str(), ZELFS_CONFINE_TO_ROOT | ZELFS_ALLOW_CHANGES);
  if (!dir || !changing) {
    std::fprintf(stderr, "cannot open %s/root: code %d\n", base.c_str(), zelfsGetLastError());
    return 2;
  }
  WriteKept(outside + "existing.txt");
  Kind kinds[] = {Kind("create, mode 1"),   Kind("create, mode 2"), Kind("truncate"),
                  Kind("make a directory"), Kind("rename into d"),  Kind("replace in d")};
  const int kindCount = changes ? 6 : 4;
  for (long n = 0; n < tries; ++n) {
    const int which = static_cast<int>(n % kindCount);
    Kind& kind = kinds[which];
    const std::string number = std::to_string(n);
    std::string rel, made;  // what the open names, and what it makes below d
    int32_t mode = 1;
    switch (which) {
      case 0:
        made = "c" + number + ".txt";
        rel = "d/" + made;
        break;
      case 1:
        made = "a" + number + ".txt";
        rel = "d/" + made;
        mode = 2;
        break;
      case 2:
        rel = "d/existing.txt";
        mode = (n / 4) % 2 ? 4 : 1;
        break;
      case 3:
        made = "m" + number;
        rel = "d/" + made + "/x.txt";
        break;
      case 4:
        made = "r" + number + ".txt";
        break;
      default:
        break;
    }
    ++kind.tries;
    bool done = false;
    if (which < 4) {
      OpenRecord* file = zelfsCreateFileIndir(dir, rel.c_str(), mode);
      done = file != nullptr;
      zelfsCloseFile(file);
    } else {
      const std::string source = "t" + number + ".txt";
      std::ofstream(PathOf(root + source), std::ios::binary) << "moved";
      done = which == 4 ? zelfsRenameFile(changing, source.c_str(), ("d/" + made).c_str()) != 0
                        : zelfsMoveFile(changing, source.c_str(), "d/existing.txt",
                                        ZELFS_REPLACE_EXISTING) != 0;
      Remove(root + source);
    }
    if (done)
      ++kind.done;
    else
      ++kind.codes[zelfsGetLastError()];
    bool escaped = false;
    if (made.empty()) {
      escaped = SizeOf(outside + "existing.txt") != sizeof kKept - 1;
      if (escaped) WriteKept(outside + "existing.txt");
    } else {
      escaped = Exists(outside + made);
      Remove(outside + made);
      for (const std::string& home : homes) Remove(home + made);
    }
    if (escaped) ++kind.escapes;
  }
  zelfsCloseDir(dir);
  zelfsCloseDir(changing);
  long escapes = 0, all = 0;
  for (int at = 0; at < kindCount; ++at) {
    const Kind& kind = kinds[at];
    std::printf("%-18s %6ld tries %6ld escapes %6ld done", kind.name, kind.tries, kind.escapes,
                kind.done);
    for (const auto& [code, count] : kind.codes) std::printf("  code %d: %ld", code, count);
    std::printf("\n");
    escapes += kind.escapes;
    all += kind.tries;
  }
  std::printf("escapes: %ld in %ld tries\n", escapes, all);
  return escapes == 0 ? 0 : 1;
}
