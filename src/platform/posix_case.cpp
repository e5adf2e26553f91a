// Windows name matching without regard to case, for handles and mounts that
// ask for it: names compare equal when their UTF-16 units do after each unit
// is mapped to its simple uppercase (the table scripts/gen-case-table.py
// makes), as NTFS compares them. A path is resolved level by level: a level
// that exists as written is taken as it is, and only a missing one is looked
// for in its directory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "platform/posix_text.h"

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

// A name's UTF-16 units, as the library's conversion makes them.
void ToUnits(std::string_view name, SmallBuffer<char16_t, 256>& units) {
  if (name.empty()) return;
  const int bytes = static_cast<int>(name.size());
  const int written = Utf8ToUtf16(name.data(), bytes, units.Grow(name.size()), bytes);
  units.Shrink(static_cast<std::size_t>(written));
}

// A directory's entry whose name matches name without regard to case: the
// exact name if present, otherwise the first such name in byte order.
bool FindVariant(const char* directory, std::string_view name, std::string& found) {
  DIR* dir = opendir(*directory ? directory : ".");
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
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
  closedir(dir);
  return any;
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
  SmallBuffer<char16_t, 256> left, right;
  ToUnits(a, left);
  ToUnits(b, right);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const char16_t x = left.c_str()[i], y = right.c_str()[i];
    if (x != y && Upper(x) != Upper(y)) return false;
  }
  return true;
}

bool ResolveCase(const char* path, SmallBuffer<char, 256>& out) {
  const std::string_view text(path);
  std::size_t at = 0;
  if (!text.empty() && text[0] == '/') {
    out.Append('/');
    at = 1;
  }
  bool changed = false;
  std::string variant;
  while (at < text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string_view level = text.substr(at, slash - at);
    const std::size_t before = out.size();
    out.Append(level);
    if (!level.empty() && level != "." && level != ".." && !Exists(out.c_str())) {
      out.Shrink(before);
      if (!FindVariant(out.c_str(), level, variant)) {
        // Nothing of that name in any case: the rest stays as written.
        out.Append(text.substr(at));
        return changed;
      }
      out.Append(variant);
      changed = true;
    }
    if (slash < text.size()) out.Append('/');
    at = slash + 1;
  }
  return changed;
}

}  // namespace zelfs::platform
