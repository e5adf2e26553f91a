/// \file zelfs.hpp
/// \brief An optional C++17 layer over zelfs.h, header-only: nothing of it is
/// compiled into the library.
///
/// - Owners (Dir, File, Listing, Stub) release their handle, record or stub
///   exactly once, when they are destroyed, assigned over, or closed. They
///   are move-only; a moved-from owner is empty, and get() / release() give
///   the C handle for calls this header does not wrap.
/// - A Listing is walked with a range-for or any standard algorithm (its
///   iterator is an input iterator; under C++20 a Listing is an input
///   range), giving each entry's name and full name as std::string (the
///   library's copies are released with zelfsFreeString) and whether it is a
///   directory. Dir::Walk goes down a whole tree.
/// - A call that can fail gives a Result<T>, which holds a T or the error
///   code (zelfsGetLastError) the failed call left, or a Status, which is ok
///   or holds the code; both give it as a std::error_code too (Category(),
///   Errc). Read, Write and Tell give the C counts.
/// - Dir's questions (IsFile, IsDirectory, Exists) and its opens, listings,
///   ReadFile and WriteFile take paths inside the directory.
///
/// A walk of a listing changes the thread's code (zelfsGetLastError) even
/// when it succeeds; every other call changes it only as the exports it
/// calls do.
///
/// Nothing here throws, and the host need not use exceptions. Names and paths
/// are copied into std::string with the host's operator new: when that throws
/// std::bad_alloc, the call fails with ZELFS_ERR_OUT_OF_MEMORY instead. (A
/// host built without exceptions ends on a failed allocation, as every
/// std::string does there.)
///
/// Path arguments are UTF-8, given as `const char*` or `std::string`
/// (borrowed for the call, zero-terminated), or as `std::string_view` or
/// `std::filesystem::path` (copied for the call); see PathArg.
#ifndef ZELFS_HPP
#define ZELFS_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<filesystem>)
#include <filesystem>
#define ZELFS_HPP_FILESYSTEM 1
#endif
#endif
#ifndef ZELFS_HPP_FILESYSTEM
#define ZELFS_HPP_FILESYSTEM 0
#endif

#include "zelfs.h"

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#define ZELFS_HPP_EXCEPTIONS 1
#else
#define ZELFS_HPP_EXCEPTIONS 0
#endif

namespace zelfs {

/// The open modes of zelfs.h (its "Open modes" comment).
enum class Mode : std::int32_t {
  kRead = 0,          ///< "rb": an existing file
  kWrite = 1,         ///< "wb": created or truncated; parents made
  kAppend = 2,        ///< "ab": created if missing; parents made
  kReadUpdate = 3,    ///< "rb+": an existing file, read and written
  kWriteUpdate = 4,   ///< "wb+": created or truncated, read and written
  kAppendUpdate = 5,  ///< "ab+": created if missing, read and appended
};

/// Where a seek counts from.
enum class Origin : std::int32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

/// Flags for Dir::Open and Mount (zelfsOpenDirEx, zelFSMountPathEx), to be
/// combined with |.
inline constexpr std::uint32_t kMatchCaseInsensitive = ZELFS_MATCH_CASE_INSENSITIVE;
inline constexpr std::uint32_t kConfineToRoot = ZELFS_CONFINE_TO_ROOT;

/// The calling thread's error code (zelfsGetLastError).
inline std::int32_t LastError() noexcept { return zelfsGetLastError(); }

/// A short, static English text for any code; never null.
inline const char* ErrorText(std::int32_t code) noexcept { return zelfsGetErrorText(code); }

/// The library's codes (zelfsErrorCode) as a std::error_code enum:
/// `ec == zelfs::Errc::kNotFound`.
enum class Errc : int {
  kOk = ZELFS_OK,
  kInvalidArgument = ZELFS_ERR_INVALID_ARGUMENT,
  kNotFound = ZELFS_ERR_NOT_FOUND,
  kNotADirectory = ZELFS_ERR_NOT_A_DIRECTORY,
  kIsADirectory = ZELFS_ERR_IS_A_DIRECTORY,
  kAlreadyExists = ZELFS_ERR_ALREADY_EXISTS,
  kPermissionDenied = ZELFS_ERR_PERMISSION_DENIED,
  kNoSpace = ZELFS_ERR_NO_SPACE,
  kNotSupported = ZELFS_ERR_NOT_SUPPORTED,
  kNotMounted = ZELFS_ERR_NOT_MOUNTED,
  kTooLong = ZELFS_ERR_TOO_LONG,
  kOutOfMemory = ZELFS_ERR_OUT_OF_MEMORY,
  kIo = ZELFS_ERR_IO,
  kOutsideRoot = ZELFS_ERR_OUTSIDE_ROOT,
};

namespace detail {

/// The category of the library's codes: named "zelfs", with the library's
/// texts, and equivalent to the portable conditions (std::errc) that say
/// the same, so `ec == std::errc::no_such_file_or_directory` holds for a
/// ZELFS_ERR_NOT_FOUND.
class ErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zelfs"; }
  std::string message(int code) const override { return zelfsGetErrorText(code); }
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (code) {
      case ZELFS_ERR_INVALID_ARGUMENT:
        return std::errc::invalid_argument;
      case ZELFS_ERR_NOT_FOUND:
        return std::errc::no_such_file_or_directory;
      case ZELFS_ERR_NOT_A_DIRECTORY:
        return std::errc::not_a_directory;
      case ZELFS_ERR_IS_A_DIRECTORY:
        return std::errc::is_a_directory;
      case ZELFS_ERR_ALREADY_EXISTS:
        return std::errc::file_exists;
      case ZELFS_ERR_PERMISSION_DENIED:
        return std::errc::permission_denied;
      case ZELFS_ERR_NO_SPACE:
        return std::errc::no_space_on_device;
      case ZELFS_ERR_NOT_SUPPORTED:
        return std::errc::operation_not_supported;
      case ZELFS_ERR_TOO_LONG:
        return std::errc::filename_too_long;
      case ZELFS_ERR_OUT_OF_MEMORY:
        return std::errc::not_enough_memory;
      case ZELFS_ERR_IO:
        return std::errc::io_error;
      case ZELFS_ERR_OUTSIDE_ROOT:
        return std::errc::operation_not_permitted;
      default:
        return std::error_condition(code, *this);  // ZELFS_OK, not mounted, unknown
    }
  }
};

}  // namespace detail

/// The one category of the library's codes in this program.
inline const std::error_category& Category() noexcept {
  static const detail::ErrorCategory category;
  return category;
}

/// A code as a std::error_code of Category(); ZELFS_OK is no error.
inline std::error_code MakeErrorCode(std::int32_t code) noexcept {
  return std::error_code(static_cast<int>(code), Category());
}

/// Found by std::error_code's constructor for Errc.
inline std::error_code make_error_code(Errc code) noexcept {
  return MakeErrorCode(static_cast<std::int32_t>(code));
}

/// A failure and its code; converts to any Result<T> and to Status.
struct Error {
  std::int32_t code;
};

/// A T, or the code of the failure that left none. Observed as
/// std::optional is (bool, has_value, *, ->, value, value_or), plus error()
/// and error_code().
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
      : value_(std::move(value)), ok_(true) {}
  Result(Error error) noexcept : error_(error.code) {}

  bool has_value() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return has_value(); }

  /// The value; only when has_value(). From a temporary Result the value is
  /// moved out, so `for (auto& entry : *dir.List(""))` walks a listing that
  /// lives as long as the loop.
  T& operator*() & noexcept { return *value_; }
  const T& operator*() const& noexcept { return *value_; }
  T operator*() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(*value_); }
  T* operator->() noexcept { return &*value_; }
  const T* operator->() const noexcept { return &*value_; }

  /// The value; when there is none, an empty T made for the asking (an
  /// empty owner, whose calls fail with ZELFS_ERR_INVALID_ARGUMENT; false;
  /// an empty string), never undefined behaviour and never an exception.
  /// has_value() and error() still tell the failure.
  T& value() & { return Held(); }
  const T& value() const& { return Held(); }
  T value() && { return std::move(Held()); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return ok_ ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
  }

  /// The failure's code; ZELFS_OK when there is a value.
  std::int32_t error() const noexcept { return error_; }
  /// The same as a std::error_code of Category(); false when there is a value.
  std::error_code error_code() const noexcept { return MakeErrorCode(error_); }

 private:
  T& Held() const {
    static_assert(std::is_default_constructible_v<T>, "value() needs an empty T");
    if (!value_) value_.emplace();
    return *value_;
  }

  mutable std::optional<T> value_;
  bool ok_ = false;
  std::int32_t error_ = ZELFS_OK;
};

/// Success, or the code of a failure.
class Status {
 public:
  Status() noexcept = default;
  Status(Error error) noexcept : failed_(true), error_(error.code) {}

  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }
  /// The failure's code; ZELFS_OK when ok().
  std::int32_t error() const noexcept { return error_; }
  /// The same as a std::error_code of Category(); false when ok().
  std::error_code error_code() const noexcept { return MakeErrorCode(error_); }

 private:
  bool failed_ = false;
  std::int32_t error_ = ZELFS_OK;
};

/// A UTF-8 path (or name) argument for the length of one call: borrowed
/// from a `const char*` or a `std::string`, which are zero-terminated;
/// copied from a `std::string_view` or a `std::filesystem::path` (on
/// Windows converted from its UTF-16). A copy that cannot be made (memory,
/// or a path with no UTF-8 form) makes the call fail with its code
/// (ZELFS_ERR_OUT_OF_MEMORY, ZELFS_ERR_INVALID_ARGUMENT) before it reaches
/// the library. A null pointer is passed on, and the call fails with
/// ZELFS_ERR_INVALID_ARGUMENT.
class PathArg {
 public:
  PathArg(const char* text) noexcept : text_(text) {}
  PathArg(const std::string& text) noexcept : text_(text.c_str()) {}
  PathArg(std::string_view text) noexcept {
    Copy([&] { copy_.assign(text.data(), text.size()); });
  }
#if ZELFS_HPP_FILESYSTEM
  PathArg(const std::filesystem::path& path) noexcept {
    Copy([&] {
#if defined(__cpp_char8_t) && __cpp_char8_t >= 201811L
      const auto utf8 = path.u8string();
      copy_.assign(reinterpret_cast<const char*>(utf8.data()), utf8.size());
#else
      copy_ = path.u8string();
#endif
    });
  }
#endif
  PathArg(const PathArg&) = delete;
  PathArg& operator=(const PathArg&) = delete;

  /// The zero-terminated text; null when the copy failed (error() says why).
  const char* c_str() const noexcept { return text_; }
  /// ZELFS_OK, or why the copy could not be made.
  std::int32_t error() const noexcept { return error_; }

 private:
  template <class Assign>
  void Copy(Assign&& assign) noexcept {
#if ZELFS_HPP_EXCEPTIONS
    try {
      assign();
    } catch (const std::bad_alloc&) {
      error_ = ZELFS_ERR_OUT_OF_MEMORY;
      return;
    } catch (...) {  // a std::filesystem::path that has no UTF-8 form
      error_ = ZELFS_ERR_INVALID_ARGUMENT;
      return;
    }
#else
    assign();
#endif
    text_ = copy_.c_str();
  }

  const char* text_ = nullptr;
  std::string copy_;
  std::int32_t error_ = ZELFS_OK;
};

/// The name the argument type had before it took views and paths.
using CString = PathArg;

namespace detail {

/// The failure a call that just failed left on this thread.
inline Error LastFailure() noexcept { return Error{zelfsGetLastError()}; }

inline Status Checked(bool ok) noexcept { return ok ? Status() : Status(LastFailure()); }

/// Runs copy, which allocates with the host's operator new; false when that
/// failed, so std::bad_alloc does not leave the header.
template <class Copy>
bool Allocated(Copy&& copy) {
#if ZELFS_HPP_EXCEPTIONS
  try {
    copy();
  } catch (const std::bad_alloc&) {
    return false;
  }
#else
  copy();
#endif
  return true;
}

/// Copies a name the library handed out into out, and releases the
/// library's copy whatever happens. False when the copy could not be made.
inline bool Take(char* name, std::string& out) {
  struct Release {
    char* text;
    ~Release() { zelfsFreeString(text); }
  } release{name};
  return Allocated([&] { out.assign(release.text); });
}

/// The bytes of a view as one write's count: at most INT32_MAX of them.
inline std::int32_t Count(std::string_view bytes) noexcept {
  constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(bytes.size() < kMax ? bytes.size() : kMax);
}

/// Why a path argument cannot be passed on; ZELFS_OK when it can.
inline std::int32_t Unusable(const PathArg& path) noexcept { return path.error(); }

/// Reads what is left of a file or stub into out, in chunks, until a short
/// read at its end. ZELFS_OK, or the code of a read that failed (a short
/// read before the end) or of a buffer that could not grow.
template <class Stream>
std::int32_t ReadRest(Stream& stream, std::string& out) {
  constexpr std::size_t kChunk = 64 * 1024;
  out.clear();
  for (;;) {
    const std::size_t size = out.size();
    if (!Allocated([&] { out.resize(size + kChunk); })) return ZELFS_ERR_OUT_OF_MEMORY;
    const std::int32_t got = stream.Read(&out[size], static_cast<std::int32_t>(kChunk));
    out.resize(size + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got == static_cast<std::int32_t>(kChunk)) continue;
    if (stream.AtEnd()) return ZELFS_OK;
    const std::int32_t code = zelfsGetLastError();
    return code != ZELFS_OK ? code : ZELFS_ERR_IO;
  }
}

struct CloseDir {
  void operator()(DirHandle* dir) const noexcept { zelfsCloseDir(dir); }
};
struct CloseRecord {
  void operator()(OpenRecord* record) const noexcept { zelfsCloseFile(record); }
};
struct DeleteStub {
  void operator()(StreamStub* stub) const noexcept { zelFSDeleteStub(stub); }
};

/// Owns one handle and releases it with Release exactly once.
template <class Handle, class Release>
class Owner {
 public:
  Owner() noexcept = default;
  /// Takes over a handle from the C exports (null makes an empty owner).
  explicit Owner(Handle* handle) noexcept : handle_(handle) {}
  ~Owner() { Release()(handle_); }
  Owner(Owner&& other) noexcept : handle_(other.release()) {}
  Owner& operator=(Owner&& other) noexcept {
    Handle* next = other.release();  // first: a self-move keeps the handle
    Release()(std::exchange(handle_, next));
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  /// The handle, still owned; null when empty.
  Handle* get() const noexcept { return handle_; }
  /// Gives the handle up: the caller releases it, and the owner is empty.
  [[nodiscard]] Handle* release() noexcept { return std::exchange(handle_, nullptr); }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  Handle* handle_ = nullptr;
};

}  // namespace detail

/// An open file record (zelfsCreateFile, zelfsCreateFileIndir). Closed by
/// zelfsCloseFile when destroyed; Close() closes it and says whether
/// anything written was lost.
class File : public detail::Owner<OpenRecord, detail::CloseRecord> {
 public:
  using Owner::Owner;

  /// Opens an existing system path, or a container form
  /// "directory:path/inside" (zelfsCreateFile).
  static Result<File> Open(PathArg path, Mode mode) noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    OpenRecord* record = zelfsCreateFile(path.c_str(), static_cast<std::int32_t>(mode));
    if (!record) return detail::LastFailure();
    return File(record);
  }

  /// Bytes read; a short count at the end of the file, 0 on failure.
  std::int32_t Read(void* buffer, std::int32_t count) noexcept {
    return zelfsRead(get(), buffer, count);
  }
  /// Everything from the position to the end of the file.
  Result<std::string> ReadAll() {
    std::string bytes;
    if (const std::int32_t code = detail::ReadRest(*this, bytes)) return Error{code};
    return bytes;
  }
  /// Bytes written; fewer than count on failure, with LastError() set.
  std::int32_t Write(const void* buffer, std::int32_t count) noexcept {
    return zelfsWrite(get(), buffer, count);
  }
  std::int32_t Write(std::string_view bytes) noexcept {
    return Write(bytes.data(), detail::Count(bytes));
  }
  /// The position; -1 past 2 GiB - 1.
  std::int32_t Tell() noexcept { return zelfsTell(get()); }
  Status Seek(std::int32_t offset, Origin origin = Origin::kBegin) noexcept {
    return detail::Checked(zelfsSeek(get(), offset, static_cast<std::int32_t>(origin)) == 0);
  }
  /// True once a read has hit the end of the file.
  bool AtEnd() noexcept { return zelfsError(get()) != 0; }
  /// Hands what was written so far to the system (zelfsFlushFile).
  [[nodiscard]] Status Flush() noexcept { return detail::Checked(zelfsFlushFile(get())); }
  /// Closes the file now (zelfsCloseFileChecked) and leaves the owner empty;
  /// ok when everything written reached the system.
  [[nodiscard]] Status Close() noexcept {
    return detail::Checked(zelfsCloseFileChecked(release()));
  }
};

/// One entry of a listing. Entries order and compare by fullName, which
/// names each one of a tree once (a directory's ends in '/').
struct Entry {
  std::string name;      ///< "café.txt", "sub"
  std::string fullName;  ///< the listing's path and the name: "docs/café.txt", "docs/sub/"
  bool isDirectory = false;

  friend bool operator==(const Entry& a, const Entry& b) noexcept {
    return a.fullName == b.fullName;
  }
  friend bool operator!=(const Entry& a, const Entry& b) noexcept { return !(a == b); }
  friend bool operator<(const Entry& a, const Entry& b) noexcept { return a.fullName < b.fullName; }
};

/// An open listing record (zelfsCreateEnum, Dir::List), walked with a
/// range-for or a standard algorithm, and under C++20 a std::ranges input
/// range. Each walk starts afresh (zelfsReset); entries come in the order
/// the platform lists them.
class Listing : public detail::Owner<OpenRecord, detail::CloseRecord> {
 public:
  using Owner::Owner;

  /// Lists a system directory given with a trailing '/', or a container form
  /// "directory:path/inside/" (zelfsCreateEnum).
  static Result<Listing> Open(PathArg path) noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    OpenRecord* record = zelfsCreateEnum(path.c_str());
    if (!record) return detail::LastFailure();
    return Listing(record);
  }

  /// Steps through the listing, an input iterator: one pass, valid while the
  /// listing lives and no other walk of it has begun; copies share the
  /// listing's position, as std::istream_iterator's do.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::input_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    iterator() noexcept = default;
    const Entry& operator*() const noexcept { return entry_; }
    const Entry* operator->() const noexcept { return &entry_; }
    iterator& operator++() {
      Step();
      return *this;
    }
    /// The entry it was at, kept by value (the listing moves on).
    struct Previous {
      Entry entry;
      const Entry& operator*() const noexcept { return entry; }
    };
    Previous operator++(int) {
      Previous previous{entry_};
      Step();
      return previous;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.listing_ == b.listing_;
    }
    friend bool operator!=(const iterator& a, const iterator& b) noexcept { return !(a == b); }

   private:
    friend class Listing;
    explicit iterator(Listing* listing) : listing_(listing) { Step(); }

    // Makes the next entry current, or becomes the end: at the end of the
    // listing, or when an entry's names could not be had (the listing's
    // error() says why).
    void Step() {
      if (!listing_) return;
      OpenRecord* record = listing_->get();
      // zelfsMoveNext gives false both at the end and when it fails, and only
      // a failure sets the code. So, as errno is cleared before readdir, the
      // code is first set to one that a step of a listing record never
      // leaves: a null record's.
      zelfsMoveNext(nullptr);
      if (!zelfsMoveNext(record)) {
        const std::int32_t code = zelfsGetLastError();
        if (code != ZELFS_ERR_INVALID_ARGUMENT) listing_->error_ = code;
        listing_ = nullptr;
        return;
      }
      const std::int32_t failure = Fill(record);
      if (failure != ZELFS_OK) {
        listing_->error_ = failure;
        listing_ = nullptr;
      }
    }
    // The current entry into entry_; the code when a name could not be had.
    std::int32_t Fill(OpenRecord* record) {
      char* text = nullptr;
      if (!zelfsGetName(record, &text)) return zelfsGetLastError();
      if (!detail::Take(text, entry_.name)) return ZELFS_ERR_OUT_OF_MEMORY;
      text = nullptr;
      if (!zelfsGetFullName(record, &text)) return zelfsGetLastError();
      if (!detail::Take(text, entry_.fullName)) return ZELFS_ERR_OUT_OF_MEMORY;
      entry_.isDirectory = zelfsIsDirectory(record) != 0;
      return ZELFS_OK;
    }

    Listing* listing_ = nullptr;
    Entry entry_;
  };
  using value_type = Entry;

  /// Starts the listing afresh and gives its first entry.
  iterator begin() {
    error_ = ZELFS_OK;
    if (!get()) {
      error_ = ZELFS_ERR_INVALID_ARGUMENT;
      return end();
    }
    zelfsReset(get());
    return iterator(this);
  }
  iterator end() noexcept { return iterator(); }

  /// ZELFS_OK when the last walk reached the end of the listing; otherwise
  /// the code of what ended it early: a step or an entry's name that failed
  /// in the library, a name that could not be copied, an empty owner.
  std::int32_t error() const noexcept { return error_; }

 private:
  std::int32_t error_ = ZELFS_OK;
};

/// An open system directory (zelfsOpenDir, zelfsOpenDirEx), closed by
/// zelfsCloseDir when destroyed. Files and listings opened through it do not
/// keep it. Every path it takes is inside it: "" is the directory itself.
class Dir : public detail::Owner<DirHandle, detail::CloseDir> {
 public:
  Dir() noexcept = default;
  /// Takes over a handle; the in-directory questions (IsFile, IsDirectory,
  /// Exists) need the directory's path too, and without it fail with
  /// ZELFS_ERR_INVALID_ARGUMENT.
  explicit Dir(DirHandle* dir, std::string root = std::string()) noexcept
      : Owner(dir), root_(std::move(root)) {}

  /// Opens an existing system directory, with flags (kMatchCaseInsensitive,
  /// kConfineToRoot; zelfsOpenDirEx); one trailing ':' is dropped.
  static Result<Dir> Open(PathArg path, std::uint32_t flags = 0) noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    DirHandle* handle = zelfsOpenDirEx(path.c_str(), flags);
    if (!handle) return detail::LastFailure();
    Dir dir(handle);
    if (!detail::Allocated([&] { dir.root_ = RootOf(path.c_str()); }))
      return Error{ZELFS_ERR_OUT_OF_MEMORY};
    return dir;
  }

  /// The directory's path as it was opened, with '/' separators and a
  /// trailing '/'; empty for a Dir made from a bare handle.
  const std::string& root() const noexcept { return root_; }

  /// Opens a file by its path under the directory (zelfsCreateFileIndir).
  Result<File> OpenFile(PathArg path, Mode mode) const noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    OpenRecord* record = zelfsCreateFileIndir(get(), path.c_str(), static_cast<std::int32_t>(mode));
    if (!record) return detail::LastFailure();
    return File(record);
  }

  /// Lists a directory under it: "" is the root, others end in '/'
  /// (zelfsCreateEnumIndir). An entry's fullName lists the next level.
  Result<Listing> List(PathArg path = "") const noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    OpenRecord* record = zelfsCreateEnumIndir(get(), path.c_str());
    if (!record) return detail::LastFailure();
    return Listing(record);
  }

  /// Whether a path inside the directory is an existing file. (Asked of
  /// zelfsIsFileExist with the directory's path joined before it, so it
  /// follows the handle's flags: case, confinement.)
  Result<bool> IsFile(PathArg path) const { return Ask(path, &zelfsIsFileExist); }
  /// As IsFile, for an existing directory; "" is the directory itself.
  Result<bool> IsDirectory(PathArg path) const { return Ask(path, &zelfsIsDirectoryExist); }
  /// Whether a path inside the directory names a file or a directory.
  Result<bool> Exists(PathArg path) const {
    Result<bool> file = Ask(path, &zelfsIsFileExist);
    if (!file || *file) return file;
    return Ask(path, &zelfsIsDirectoryExist);
  }

  /// Whether a system path (not joined to the directory) is an existing
  /// file (zelfsIsFileExist as it is).
  Result<bool> IsSystemFile(PathArg systemPath) const noexcept {
    if (const std::int32_t code = detail::Unusable(systemPath)) return Error{code};
    return Answer(zelfsIsFileExist, systemPath.c_str());
  }
  /// As IsSystemFile, for an existing directory (zelfsIsDirectoryExist).
  Result<bool> IsSystemDirectory(PathArg systemPath) const noexcept {
    if (const std::int32_t code = detail::Unusable(systemPath)) return Error{code};
    return Answer(zelfsIsDirectoryExist, systemPath.c_str());
  }

  /// The whole content of a file under the directory.
  Result<std::string> ReadFile(PathArg path) const {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    Result<File> file = OpenFile(path.c_str(), Mode::kRead);
    if (!file) return Error{file.error()};
    return file->ReadAll();
  }
  /// Makes a file under the directory (and its missing parents) hold bytes,
  /// truncating what it held; ok when they all reached the system.
  Status WriteFile(PathArg path, std::string_view bytes) const noexcept {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    Result<File> file = OpenFile(path.c_str(), Mode::kWrite);
    if (!file) return Error{file.error()};
    const std::int32_t count = detail::Count(bytes);
    const bool written = file->Write(bytes.data(), count) == count;
    const std::int32_t code = zelfsGetLastError();
    const Status closed = file->Close();
    if (!written) return Error{code != ZELFS_OK ? code : ZELFS_ERR_TOO_LONG};
    return closed;
  }

  /// Walks the tree under a directory of it ("" or ending in '/'): visit is
  /// called with each entry (a const Entry&), each directory's entries
  /// before those of the directories in it, and one listing open at a time.
  /// visit may return void, or a bool: false stops the walk (ok). The walk
  /// stops at the first listing that cannot be opened or walked, with its
  /// code. Directories are entered as the listing reports them (a link to
  /// one too); a loop of links ends the walk with the failure the system
  /// gives when the path holds too many links or grows too long.
  template <class Visit>
  Status Walk(PathArg path, Visit&& visit) const {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    std::vector<std::string> pending;
    if (!detail::Allocated([&] { pending.emplace_back(path.c_str()); }))
      return Error{ZELFS_ERR_OUT_OF_MEMORY};
    std::vector<std::string> below;
    while (!pending.empty()) {
      std::string next = std::move(pending.back());
      pending.pop_back();
      Result<Listing> listing = List(next);
      if (!listing) return Error{listing.error()};
      below.clear();
      for (const Entry& entry : *listing) {
        if constexpr (std::is_same_v<decltype(visit(entry)), bool>) {
          if (!visit(entry)) return Status();
        } else {
          visit(entry);
        }
        if (entry.isDirectory && !detail::Allocated([&] { below.push_back(entry.fullName); }))
          return Error{ZELFS_ERR_OUT_OF_MEMORY};
      }
      if (listing->error() != ZELFS_OK) return Error{listing->error()};
      // Last pushed is taken first: reversed, they are entered in listing order.
      if (!detail::Allocated([&] { pending.insert(pending.end(), below.rbegin(), below.rend()); }))
        return Error{ZELFS_ERR_OUT_OF_MEMORY};
    }
    return Status();
  }

 private:
  // The path as the library roots the handle: '/' separators, one trailing
  // ':' dropped; then a '/' to join paths after.
  static std::string RootOf(const char* path) {
    std::string root(path);
    for (char& c : root)
      if (c == '\\') c = '/';
    if (!root.empty() && root.back() == ':') root.pop_back();
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root;
  }

  using Question = zelfsBool(ZELFS_CALL*)(DirHandle*, const char*, zelfsBool*);

  Result<bool> Answer(Question question, const char* systemPath) const noexcept {
    zelfsBool exists = 0;
    if (!question(get(), systemPath, &exists)) return detail::LastFailure();
    return exists != 0;
  }

  Result<bool> Ask(const PathArg& path, Question question) const {
    if (const std::int32_t code = detail::Unusable(path)) return Error{code};
    if (!get() || root_.empty() || !path.c_str()) return Error{ZELFS_ERR_INVALID_ARGUMENT};
    std::string joined;
    if (!detail::Allocated([&] { joined.append(root_).append(path.c_str()); }))
      return Error{ZELFS_ERR_OUT_OF_MEMORY};
    return Answer(question, joined.c_str());
  }

  std::string root_;
};

/// A file opened by virtual path (zelFSCreateStub), driven through the
/// record's functions; deleted by zelFSDeleteStub when destroyed. An empty
/// Stub reads and writes nothing and cannot seek.
class Stub : public detail::Owner<StreamStub, detail::DeleteStub> {
 public:
  using Owner::Owner;

  /// Opens "name:rest" (a path with no ':' means "app:" + path).
  static Result<Stub> Open(PathArg virtualPath, Mode mode) noexcept {
    if (const std::int32_t code = detail::Unusable(virtualPath)) return Error{code};
    StreamStub* stub = zelFSCreateStub(virtualPath.c_str(), static_cast<std::int32_t>(mode));
    if (!stub) return detail::LastFailure();
    return Stub(stub);
  }

  std::int32_t Read(void* buffer, std::int32_t count) noexcept {
    return get() ? get()->read(get()->stream, buffer, count) : 0;
  }
  /// Everything from the position to the end of the file.
  Result<std::string> ReadAll() {
    if (!get()) return Error{ZELFS_ERR_INVALID_ARGUMENT};
    std::string bytes;
    if (const std::int32_t code = detail::ReadRest(*this, bytes)) return Error{code};
    return bytes;
  }
  std::int32_t Write(const void* buffer, std::int32_t count) noexcept {
    return get() ? get()->write(get()->stream, buffer, count) : 0;
  }
  std::int32_t Write(std::string_view bytes) noexcept {
    return Write(bytes.data(), detail::Count(bytes));
  }
  std::int32_t Tell() noexcept { return get() ? get()->tell(get()->stream) : 0; }
  Status Seek(std::int32_t offset, Origin origin = Origin::kBegin) noexcept {
    if (!get()) return Error{ZELFS_ERR_INVALID_ARGUMENT};
    return detail::Checked(get()->seek(get()->stream, offset, static_cast<std::int32_t>(origin)) ==
                           0);
  }
  bool AtEnd() noexcept { return get() && get()->eof(get()->stream) != 0; }
  [[nodiscard]] Status Flush() noexcept { return detail::Checked(zelFSFlushStub(get())); }
  /// Deletes the stub now (zelFSDeleteStubChecked) and leaves the owner
  /// empty; ok when everything written reached the system.
  [[nodiscard]] Status Close() noexcept {
    return detail::Checked(zelFSDeleteStubChecked(release()));
  }
};

/// Mounts an existing system directory under name ("app:"), with flags
/// (kMatchCaseInsensitive, kConfineToRoot; zelFSMountPathEx); the first
/// mount of a name stays.
inline Status Mount(PathArg name, PathArg systemPath, std::uint32_t flags = 0) noexcept {
  if (const std::int32_t code = detail::Unusable(name)) return Error{code};
  if (const std::int32_t code = detail::Unusable(systemPath)) return Error{code};
  zelFSMountPathEx(name.c_str(), systemPath.c_str(), flags);
  const std::int32_t code = zelfsGetLastError();  // set either way
  return code == ZELFS_OK ? Status() : Status(Error{code});
}

/// Removes the mount of exactly name (zelFSUnmountPath).
inline Status Unmount(PathArg name) noexcept {
  if (const std::int32_t code = detail::Unusable(name)) return Error{code};
  zelFSUnmountPath(name.c_str());
  const std::int32_t code = zelfsGetLastError();  // set either way
  return code == ZELFS_OK ? Status() : Status(Error{code});
}

/// Creates one directory at a system path (zelFSCreateDirectory).
inline Status MakeDirectory(PathArg systemPath) noexcept {
  if (const std::int32_t code = detail::Unusable(systemPath)) return Error{code};
  return detail::Checked(zelFSCreateDirectory(systemPath.c_str()) == 1);
}

/// The system path a virtual path "name:rest" resolves to
/// (zelFSZelToSyspath), in one call.
inline Result<std::string> ToSystemPath(PathArg virtualPath) {
  if (const std::int32_t code = detail::Unusable(virtualPath)) return Error{code};
  std::string result;
  const std::int32_t length = zelFSZelToSyspath(virtualPath.c_str(), nullptr, 0);
  if (length <= 0) return detail::LastFailure();
  if (!detail::Allocated([&] { result.resize(static_cast<std::size_t>(length)); }))
    return Error{ZELFS_ERR_OUT_OF_MEMORY};
  // Exactly length bytes: the copy has no terminator; the string has its own.
  if (zelFSZelToSyspath(virtualPath.c_str(), result.data(), length) != length)
    return detail::LastFailure();
  return result;
}

}  // namespace zelfs

/// Lets zelfs::Errc values compare with, and convert to, std::error_code.
namespace std {
template <>
struct is_error_code_enum<zelfs::Errc> : true_type {};
}  // namespace std

#undef ZELFS_HPP_EXCEPTIONS
#undef ZELFS_HPP_FILESYSTEM

#endif /* ZELFS_HPP */
