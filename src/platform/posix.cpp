// The seam on POSIX systems: our own code answering the library's questions
// the way the Windows calls do, over stat, mkdir, stdio and readdir. It
// follows the host's file system (case-sensitive names, the kernel's '..');
// it matches Windows where the library's behaviour depends on the answer.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "path/small_buffer.h"
#include "platform/platform.h"
#include "zelfs.h"

namespace zelfs::platform {
namespace {

using NativePath = SmallBuffer<char, 256>;

constexpr char16_t kReplacement = 0xFFFD;

// The thread's error code: a plain int, so reading or setting it never
// allocates.
thread_local std::int32_t threadError = ZELFS_OK;

// Converts a zero-terminated UTF-16 path into the UTF-8 the system calls take.
void ToNative(const char16_t* path, NativePath& out) {
  std::size_t units = std::char_traits<char16_t>::length(path);
  if (units == 0) return;
  char* bytes = out.Grow(3 * units);
  int written = Utf16ToUtf8(path, static_cast<int>(units), bytes, static_cast<int>(3 * units));
  out.Shrink(static_cast<std::size_t>(written));
}

// The well-formed ranges of the Unicode standard for a sequence starting
// with lead (80 or above): how many continuation bytes follow, and the range
// of the first (later ones are always 80..BF). False for a byte that starts
// no sequence.
bool LeadRange(unsigned lead, int& need, unsigned& low, unsigned& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  return true;
}

bool IsWellFormedUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // ASCII eight bytes at a time, then byte by byte up to the next other.
    while (size - i >= 8) {
      std::uint64_t block;
      std::memcpy(&block, bytes + i, 8);
      if (block & 0x8080808080808080u) break;
      i += 8;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    if (i == size) break;
    int need;
    unsigned low, high;
    if (!LeadRange(bytes[i], need, low, high) || size - i <= static_cast<std::size_t>(need))
      return false;
    for (int k = 1; k <= need; ++k, low = 0x80, high = 0xBF) {
      if (bytes[i + k] < low || bytes[i + k] > high) return false;
    }
    i += static_cast<std::size_t>(need) + 1;
  }
  return true;
}

// True for a name of ASCII bytes with no backslash, most names, tested
// eight bytes at a time: no byte has its high bit set, and none equals '\\'
// (a zero byte in the word XORed with backslashes).
bool IsPlainName(std::string_view name) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  constexpr std::uint64_t kBackslashes = 0x5C5C5C5C5C5C5C5Cu;
  const char* at = name.data();
  std::size_t left = name.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    const std::uint64_t flipped = word ^ kBackslashes;
    if ((word | ((flipped - kOnes) & ~flipped)) & kHighs) return false;
  }
  for (; left > 0; ++at, --left) {
    if (static_cast<unsigned char>(*at) >= 0x80 || *at == '\\') return false;
  }
  return true;
}

std::uint32_t AttributesOf(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? kDirectoryAttribute : kNormalFileAttribute;
}

// Windows name matching: '*' is any run, '?' one character; a pattern
// ending in ".*" also matches the name without that part, so "x.*" matches
// "x" and "*.*" matches every name, dotted or not. Case-sensitive, as the
// file system here is.
bool Glob(const char* pattern, const char* patternEnd, const char* name, const char* nameEnd) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (name != nameEnd) {
    if (pattern != patternEnd && *pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (pattern != patternEnd && *pattern == '?') {
      ++pattern;
      ++name;
      while (name != nameEnd && (static_cast<unsigned char>(*name) & 0xC0) == 0x80) ++name;
    } else if (pattern != patternEnd && *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (pattern != patternEnd && *pattern == '*') ++pattern;
  return pattern == patternEnd;
}

bool MatchName(const std::string& pattern, const char* name) {
  const char* nameEnd = name + std::strlen(name);
  const char* begin = pattern.data();
  const char* end = begin + pattern.size();
  if (pattern.size() >= 2 && end[-2] == '.' && end[-1] == '*' &&
      Glob(begin, end - 2, name, nameEnd))
    return true;
  return Glob(begin, end, name, nameEnd);
}

struct Listing {
  DIR* dir = nullptr;
  std::string dirPath;  // ends in '/', for stat of entries without a type
  std::string pattern;
  bool matchAll = false;
  bool done = false;
  ~Listing() {
    if (dir) closedir(dir);
  }
};

// Reads entries until one matches; false at the end.
bool Fetch(Listing& listing, FindEntry& entry) {
  if (listing.done) return false;
  while (dirent* found = readdir(listing.dir)) {
    if (!listing.matchAll && !MatchName(listing.pattern, found->d_name)) continue;
    // A name handed back is read as UTF-8 with '\\' as '/': a name that is
    // not well-formed, or holds a backslash, would name another entry (and a
    // writing open would truncate that one), so it is not handed out.
    const std::string_view name(found->d_name);
    if (!IsPlainName(name) &&
        (name.find('\\') != std::string_view::npos || !IsWellFormedUtf8(name)))
      continue;
    std::uint32_t attributes;
    if (found->d_type == DT_DIR) {
      attributes = kDirectoryAttribute;
    } else if (found->d_type != DT_UNKNOWN && found->d_type != DT_LNK) {
      attributes = kNormalFileAttribute;
    } else {
      // No type from the directory, or a link to follow: a dangling link is
      // left out, as Windows leaves it out.
      std::string full = listing.dirPath + found->d_name;
      struct stat info;
      if (stat(full.c_str(), &info) != 0) continue;
      attributes = AttributesOf(info);
    }
    entry.attributes = attributes;
    entry.name.assign(name.data(), name.size());
    return true;
  }
  listing.done = true;
  return false;
}

}  // namespace

std::int32_t ThreadError() noexcept { return threadError; }

void SetThreadError(std::int32_t code) noexcept { threadError = code; }

// ENOTDIR is a level of the path that is not a directory: Windows calls that
// a path not found, and so do we, so both platforms give one code.
std::int32_t ErrorFromErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ZELFS_ERR_NOT_FOUND;
    case EISDIR:
      return ZELFS_ERR_IS_A_DIRECTORY;
    case EEXIST:
    case ENOTEMPTY:
      return ZELFS_ERR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ZELFS_ERR_PERMISSION_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ZELFS_ERR_NO_SPACE;
    case ENAMETOOLONG:
    case EOVERFLOW:
      return ZELFS_ERR_TOO_LONG;
    case ENOMEM:
      return ZELFS_ERR_OUT_OF_MEMORY;
    case EINVAL:
    case EBADF:
      return ZELFS_ERR_INVALID_ARGUMENT;
    case ENOTSUP:
    case ENOSYS:
      return ZELFS_ERR_NOT_SUPPORTED;
    default:
      return ZELFS_ERR_IO;
  }
}

std::int32_t LastFailure() noexcept { return ErrorFromErrno(errno); }

int Utf8ToUtf16(const char* in, int inBytes, char16_t* out, int outCapacity) noexcept {
  if (inBytes <= 0 || outCapacity <= 0) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  int written = 0;
  auto emit = [&](char16_t unit) {
    if (written == outCapacity) return false;
    out[written++] = unit;
    return true;
  };
  int i = 0;
  while (i < inBytes) {
    unsigned lead = bytes[i];
    if (lead < 0x80) {  // most path text: one unit, no decoding
      // Eight ASCII bytes at a time while they last.
      while (inBytes - i >= 8 && outCapacity - written >= 8) {
        std::uint64_t block;
        std::memcpy(&block, bytes + i, 8);
        if (block & 0x8080808080808080u) break;
        for (int k = 0; k < 8; ++k) out[written + k] = bytes[i + k];
        i += 8;
        written += 8;
      }
      for (; i < inBytes && bytes[i] < 0x80; ++i) {
        if (written == outCapacity) return 0;
        out[written++] = static_cast<char16_t>(bytes[i]);
      }
      continue;
    }
    // A sequence broken off at any byte is one maximal subpart, one U+FFFD.
    int need;
    unsigned low, high;
    if (!LeadRange(lead, need, low, high)) {
      if (!emit(kReplacement)) return 0;
      ++i;
      continue;
    }
    std::uint32_t codePoint = lead & (0x3Fu >> need);
    int next = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++next) {
      if (next >= inBytes || bytes[next] < low || bytes[next] > high) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (bytes[next] & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    i = next;
    if (!complete) {
      if (!emit(kReplacement)) return 0;
    } else if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      if (!emit(static_cast<char16_t>(0xD800 + (codePoint >> 10))) ||
          !emit(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))))
        return 0;
    } else if (!emit(static_cast<char16_t>(codePoint))) {
      return 0;
    }
  }
  return written;
}

int Utf16ToUtf8(const char16_t* in, int inUnits, char* out, int outCapacity) noexcept {
  if (inUnits <= 0 || outCapacity <= 0) return 0;
  int written = 0;
  for (int i = 0; i < inUnits; ++i) {
    std::uint32_t codePoint = in[i];
    if (codePoint < 0x80) {  // most path text: one byte, no decoding
      // Four ASCII units at a time while they last.
      while (inUnits - i >= 4 && outCapacity - written >= 4) {
        std::uint64_t block;
        std::memcpy(&block, in + i, 8);
        if (block & 0xFF80FF80FF80FF80u) break;
        for (int k = 0; k < 4; ++k) out[written + k] = static_cast<char>(in[i + k]);
        i += 4;
        written += 4;
      }
      for (; i < inUnits && in[i] < 0x80; ++i) {
        if (written == outCapacity) return 0;
        out[written++] = static_cast<char>(in[i]);
      }
      if (i == inUnits) break;
      codePoint = in[i];
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < inUnits && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      codePoint = kReplacement;  // a lone surrogate
    }
    const int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    if (length > outCapacity - written) return 0;
    char* bytes = out + written;
    written += length;
    // The lead byte carries the length; each continuation byte six bits.
    static constexpr unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int k = length - 1; k > 0; --k) {
      bytes[k] = static_cast<char>(0x80 | (codePoint & 0x3F));
      codePoint >>= 6;
    }
    bytes[0] = static_cast<char>(kLead[length] | codePoint);
  }
  return written;
}

std::uint32_t GetFileAttributes(const char16_t* path) {
  NativePath native;
  ToNative(path, native);
  struct stat info;
  if (native.empty()) {
    errno = ENOENT;
    return kInvalidAttributes;
  }
  if (stat(native.c_str(), &info) != 0) return kInvalidAttributes;
  return AttributesOf(info);
}

bool GetFileAttributesAsIs(std::string_view path, std::uint32_t& attributes) {
  if (!IsWellFormedUtf8(path)) return false;
  NativePath native(path);  // stat reads up to the first zero, as the conversion does
  struct stat info;
  if (native.empty()) errno = ENOENT;
  attributes =
      native.empty() || stat(native.c_str(), &info) != 0 ? kInvalidAttributes : AttributesOf(info);
  return true;
}

bool CreateDirectory(const char16_t* path) {
  NativePath native;
  ToNative(path, native);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return mkdir(native.c_str(), 0777) == 0;
}

std::FILE* OpenFile(const char16_t* path, const char16_t* mode, StreamBuffer& buffer) {
  NativePath native;
  ToNative(path, native);
  if (native.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // The mode texts are ASCII; "e" keeps the descriptor out of the host's
  // child processes.
  char narrowMode[8];
  std::size_t length = 0;
  for (; mode[length] != 0 && length < sizeof narrowMode - 2; ++length)
    narrowMode[length] = static_cast<char>(mode[length]);
  narrowMode[length++] = 'e';
  narrowMode[length] = 0;

  std::FILE* file = std::fopen(native.c_str(), narrowMode);
  if (!file) return nullptr;
  // glibc opens a directory for reading; Windows refuses it in every mode.
  // Checking the open descriptor leaves no window between test and open.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    const int cause = S_ISDIR(info.st_mode) ? EISDIR : errno;
    std::fclose(file);
    errno = cause;
    return nullptr;
  }
  // Handing stdio its buffer spares the fstat it would make at the first
  // read or write to size one. Without memory for it, stdio finds its own:
  // the open stands, and no descriptor is left behind by a throw.
  std::size_t size = info.st_blksize > 0 ? static_cast<std::size_t>(info.st_blksize) : BUFSIZ;
  buffer.reset(new (std::nothrow) char[size]);
  if (buffer) setvbuf(file, buffer.get(), _IOFBF, size);
  return file;
}

int FlushFile(std::FILE* file) noexcept { return std::fflush(file); }

int CloseFile(std::FILE* file) noexcept { return std::fclose(file); }

std::int64_t TellFile(std::FILE* file) noexcept { return static_cast<std::int64_t>(ftello(file)); }

int SeekFileTo(std::FILE* file, std::int64_t position) noexcept {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : -1;
}

FindHandle FindFirst(const char* pattern, FindEntry& entry) {
  const char* slash = std::strrchr(pattern, '/');
  std::string dirPath = slash ? std::string(pattern, static_cast<std::size_t>(slash - pattern) + 1)
                              : std::string("./");
  const char* namePattern = slash ? slash + 1 : pattern;
  if (*namePattern == 0) {  // "dir/" names no entry
    errno = ENOENT;
    return kNoFind;
  }

  // Everything that can throw comes before the directory is opened; the
  // listing closes it however this ends.
  auto listing = std::make_unique<Listing>();
  listing->pattern = namePattern;
  listing->matchAll = listing->pattern == "*" || listing->pattern == "*.*";
  listing->dirPath = std::move(dirPath);
  listing->dir = opendir(listing->dirPath.c_str());
  if (!listing->dir) return kNoFind;
  if (!Fetch(*listing, entry)) {
    errno = ENOENT;  // nothing matches, as _findfirst says
    return kNoFind;
  }
  return reinterpret_cast<FindHandle>(listing.release());
}

bool FindNext(FindHandle find, FindEntry& entry) {
  if (find == kNoFind) return false;
  return Fetch(*reinterpret_cast<Listing*>(find), entry);
}

void FindClose(FindHandle find) {
  if (find != kNoFind) delete reinterpret_cast<Listing*>(find);
}

}  // namespace zelfs::platform
