// Windows name matching without regard to case, for handles and mounts that
// ask for it: names compare equal when their UTF-16 units do after each unit
// is mapped to the uppercase Windows gives it (the table
// scripts/gen-case-table.py asks of Windows itself), as Windows compares
// them. That is not Unicode's simple uppercase: Windows leaves the dotless i,
// the long s, the final sigma and others as they are. A path is resolved level by level: a level
// that exists as written is taken as it is, and only a missing one is looked
// for in its directory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix_text.h"
#include "platform/utf.h"

namespace zelfs::platform {
namespace {

struct UpperCase {
  char16_t unit;
  char16_t upper;
};

constexpr UpperCase kUpperCase[] = {
#include "platform/posix_case_table.inc"
};

char16_t Upper(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
  const auto* end = std::end(kUpperCase);
  const auto* found = std::lower_bound(std::begin(kUpperCase), end, unit,
                                       [](const UpperCase& e, char16_t u) { return e.unit < u; });
  return found != end && found->unit == unit ? found->upper : unit;
}

// A directory's entry whose name matches name without regard to case: the
// exact name if present, otherwise the first such name in byte order. A
// directory that is missing holds none; one that cannot be read (no memory
// or descriptor for the scan, no right to list it) is a failure, with errno
// set: an answer of "none" would let a caller make a second file.
enum class Scan { kFound, kNone, kFailed };

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

Scan FindVariant(const char* directory, std::string_view name, std::string& found) {
  // Closed however the scan ends, a throw from a name's copy included.
  const std::unique_ptr<DIR, DirCloser> dir(opendir(*directory ? directory : "."));
  if (!dir) return Missing(errno) ? Scan::kNone : Scan::kFailed;
  bool any = false;
  int cause = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) {
      cause = errno;  // 0 at the end of the directory
      break;
    }
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!NamesMatchIgnoringCase(candidate, name)) continue;
    if (candidate == name) {
      found.assign(candidate);
      any = true;
      break;
    }
    if (!any || candidate < found) found.assign(candidate);
    any = true;
  }
  if (cause != 0) {
    errno = cause;
    return Scan::kFailed;
  }
  return any ? Scan::kFound : Scan::kNone;
}

bool Exists(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

}  // namespace

bool NamesMatchIgnoringCase(std::string_view a, std::string_view b) {
  if (IsPlainName(a) && IsPlainName(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
        return false;
    }
    return true;
  }
  // Compared unit by unit in UTF-16, as the library's conversion makes them.
  const Utf16Text left(a), right(b);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const char16_t x = left.c_str()[i], y = right.c_str()[i];
    if (x != y && Upper(x) != Upper(y)) return false;
  }
  return true;
}

CaseResolution ResolveCase(const char* path, SmallBuffer<char, 256>& out) {
  const std::string_view text(path);
  std::size_t at = 0;
  if (!text.empty() && text[0] == '/') {
    out.Append('/');
    at = 1;
  }
  CaseResolution result = CaseResolution::kAsWritten;
  std::string variant;
  while (at < text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string_view level = text.substr(at, slash - at);
    const std::size_t before = out.size();
    out.Append(level);
    if (!level.empty() && level != "." && level != ".." && !Exists(out.c_str())) {
      out.Shrink(before);
      const Scan scan = FindVariant(out.c_str(), level, variant);
      if (scan == Scan::kFailed) return CaseResolution::kFailed;
      if (scan == Scan::kNone) {
        // Nothing of that name in any case: the rest stays as written.
        out.Append(text.substr(at));
        return result;
      }
      out.Append(variant);
      result = CaseResolution::kChanged;
    }
    if (slash < text.size()) out.Append('/');
    at = slash + 1;
  }
  return result;
}

}  // namespace zelfs::platform
