// The confinement race, measured: a confined handle on BASE/root makes
// TRIES writing opens through root/d while another program (swap.c, run
// outside Wine under Windows) exchanges root/d, a directory, with a symbolic
// link to BASE/outside again and again. Every try that makes or truncates
// anything in BASE/outside is an escape. The kinds of try, in turn:
//   - a creating open in mode 1 ("wb") of d/c<n>.txt;
//   - a creating open in mode 2 ("ab") of d/a<n>.txt;
//   - a truncating open of d/existing.txt (modes 1 and 4 by turns), which
//     outside holds too, with bytes that must stay;
//   - a directory made on the way: a mode 1 open of d/m<n>/x.txt.
// After each try what it made is removed from both places the real
// directory can be (root/d and BASE/parked), so the directory stays small.
// Prints one line per kind: tries, escapes, opens that worked, and the
// error codes of those that did not; exits 1 when anything escaped.
//
//   zelfs_confine_race BASE [TRIES]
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
  long tries = 0, escapes = 0, opened = 0;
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
    std::fprintf(stderr, "usage: %s BASE [TRIES]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const long tries = argc > 2 ? std::atol(argv[2]) : 20000;
  const std::string outside = base + "/outside/";
  const std::string homes[] = {base + "/root/d/", base + "/parked/"};
  DirHandle* dir = zelfsOpenDirEx((base + "/root").c_str(), ZELFS_CONFINE_TO_ROOT);
  if (!dir) {
    std::fprintf(stderr, "cannot open %s/root: code %d\n", base.c_str(), zelfsGetLastError());
    return 2;
  }
  WriteKept(outside + "existing.txt");
  Kind kinds[] = {Kind("create, mode 1"), Kind("create, mode 2"), Kind("truncate"),
                  Kind("make a directory")};
  for (long n = 0; n < tries; ++n) {
    Kind& kind = kinds[n % 4];
    const std::string number = std::to_string(n);
    std::string rel, made;  // what the open names, and what it makes below d
    int32_t mode = 1;
    switch (n % 4) {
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
      default:
        made = "m" + number;
        rel = "d/" + made + "/x.txt";
        break;
    }
    ++kind.tries;
    OpenRecord* file = zelfsCreateFileIndir(dir, rel.c_str(), mode);
    if (file) {
      ++kind.opened;
      zelfsCloseFile(file);
    } else {
      ++kind.codes[zelfsGetLastError()];
    }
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
  long escapes = 0, all = 0;
  for (const Kind& kind : kinds) {
    std::printf("%-18s %6ld tries %6ld escapes %6ld opened", kind.name, kind.tries, kind.escapes,
                kind.opened);
    for (const auto& [code, count] : kind.codes) std::printf("  code %d: %ld", code, count);
    std::printf("\n");
    escapes += kind.escapes;
    all += kind.tries;
  }
  std::printf("escapes: %ld in %ld tries\n", escapes, all);
  return escapes == 0 ? 0 : 1;
}
