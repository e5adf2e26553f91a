/// \file zelfs.hpp
/// \brief An optional C++17 layer over zelfs.h, header-only: nothing of it is
/// compiled into the library.
///
/// - Owners (Dir, File, Listing, Stub) release their handle, record or stub
///   exactly once, when they are destroyed, assigned over, or closed. They
///   are move-only; a moved-from owner is empty, and get() / release() give
///   the C handle for calls this header does not wrap.
/// - A Listing is walked with a range-for, giving each entry's name and full
///   name as std::string (the library's copies are released with
///   zelfsFreeString) and whether it is a directory.
/// - A call that can fail gives a Result<T>, which holds a T or the error
///   code (zelfsGetLastError) the failed call left, or a Status, which is ok
///   or holds the code. Read, Write and Tell give the C counts.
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
/// Path arguments are zero-terminated UTF-8, given as `const char*` or
/// `std::string` (CString), and not copied; ToSystemPath alone takes a
/// std::string_view, which it copies.
#ifndef ZELFS_HPP
#define ZELFS_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

/// The calling thread's error code (zelfsGetLastError).
inline std::int32_t LastError() noexcept { return zelfsGetLastError(); }

/// A short, static English text for any code; never null.
inline const char* ErrorText(std::int32_t code) noexcept { return zelfsGetErrorText(code); }

/// A failure and its code; converts to any Result<T> and to Status.
struct Error {
  std::int32_t code;
};

/// A T, or the code of the failure that left none. Observed as
/// std::optional is (bool, has_value, *, ->, value_or), plus error().
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : value_(std::move(value)) {}
  Result(Error error) noexcept : error_(error.code) {}

  bool has_value() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }

  /// The value; only when has_value(). From a temporary Result the value is
  /// moved out, so `for (auto& entry : *dir.List(""))` walks a listing that
  /// lives as long as the loop.
  T& operator*() & noexcept { return *value_; }
  const T& operator*() const& noexcept { return *value_; }
  T operator*() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(*value_); }
  T* operator->() noexcept { return &*value_; }
  const T* operator->() const noexcept { return &*value_; }

  template <class U>
  T value_or(U&& fallback) const& {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return value_ ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
  }

  /// The failure's code; ZELFS_OK when there is a value.
  std::int32_t error() const noexcept { return error_; }

 private:
  std::optional<T> value_;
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

 private:
  bool failed_ = false;
  std::int32_t error_ = ZELFS_OK;
};

/// A zero-terminated UTF-8 argument, borrowed from a `const char*` or a
/// `std::string` for the length of the call. A null pointer is passed on,
/// and the call fails with ZELFS_ERR_INVALID_ARGUMENT.
class CString {
 public:
  CString(const char* text) noexcept : text_(text) {}
  CString(const std::string& text) noexcept : text_(text.c_str()) {}
  const char* c_str() const noexcept { return text_; }

 private:
  const char* text_;
};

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
  static Result<File> Open(CString path, Mode mode) noexcept {
    OpenRecord* record = zelfsCreateFile(path.c_str(), static_cast<std::int32_t>(mode));
    if (!record) return detail::LastFailure();
    return File(record);
  }

  /// Bytes read; a short count at the end of the file, 0 on failure.
  std::int32_t Read(void* buffer, std::int32_t count) noexcept {
    return zelfsRead(get(), buffer, count);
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

/// One entry of a listing.
struct Entry {
  std::string name;      ///< "café.txt", "sub"
  std::string fullName;  ///< the listing's path and the name: "docs/café.txt", "docs/sub/"
  bool isDirectory = false;
};

/// An open listing record (zelfsCreateEnum, Dir::List), walked with a
/// range-for. Each walk starts afresh (zelfsReset); entries come in the
/// order the platform lists them.
class Listing : public detail::Owner<OpenRecord, detail::CloseRecord> {
 public:
  using Owner::Owner;

  /// Lists a system directory given with a trailing '/', or a container form
  /// "directory:path/inside/" (zelfsCreateEnum).
  static Result<Listing> Open(CString path) noexcept {
    OpenRecord* record = zelfsCreateEnum(path.c_str());
    if (!record) return detail::LastFailure();
    return Listing(record);
  }

  /// Steps through the listing: valid while the listing lives and no other
  /// walk of it has begun.
  class iterator {
   public:
    iterator() noexcept = default;
    const Entry& operator*() const noexcept { return entry_; }
    const Entry* operator->() const noexcept { return &entry_; }
    iterator& operator++() {
      Step();
      return *this;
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

/// An open system directory (zelfsOpenDir), closed by zelfsCloseDir when
/// destroyed. Files and listings opened through it do not keep it.
class Dir : public detail::Owner<DirHandle, detail::CloseDir> {
 public:
  using Owner::Owner;

  /// Opens an existing system directory; one trailing ':' is dropped.
  static Result<Dir> Open(CString path) noexcept {
    DirHandle* dir = zelfsOpenDir(path.c_str());
    if (!dir) return detail::LastFailure();
    return Dir(dir);
  }

  /// Opens a file by its path under the directory (zelfsCreateFileIndir).
  Result<File> OpenFile(CString path, Mode mode) const noexcept {
    OpenRecord* record = zelfsCreateFileIndir(get(), path.c_str(), static_cast<std::int32_t>(mode));
    if (!record) return detail::LastFailure();
    return File(record);
  }

  /// Lists a directory under it: "" is the root, others end in '/'
  /// (zelfsCreateEnumIndir). An entry's fullName lists the next level.
  Result<Listing> List(CString path = "") const noexcept {
    OpenRecord* record = zelfsCreateEnumIndir(get(), path.c_str());
    if (!record) return detail::LastFailure();
    return Listing(record);
  }

  /// Whether a system path (not joined to the directory) is an existing
  /// file (zelfsIsFileExist).
  Result<bool> IsFile(CString systemPath) const noexcept {
    zelfsBool exists = 0;
    if (!zelfsIsFileExist(get(), systemPath.c_str(), &exists)) return detail::LastFailure();
    return exists != 0;
  }
  /// As IsFile, for an existing directory (zelfsIsDirectoryExist).
  Result<bool> IsDirectory(CString systemPath) const noexcept {
    zelfsBool exists = 0;
    if (!zelfsIsDirectoryExist(get(), systemPath.c_str(), &exists)) return detail::LastFailure();
    return exists != 0;
  }
};

/// A file opened by virtual path (zelFSCreateStub), driven through the
/// record's functions; deleted by zelFSDeleteStub when destroyed. An empty
/// Stub reads and writes nothing and cannot seek.
class Stub : public detail::Owner<StreamStub, detail::DeleteStub> {
 public:
  using Owner::Owner;

  /// Opens "name:rest" (a path with no ':' means "app:" + path).
  static Result<Stub> Open(CString virtualPath, Mode mode) noexcept {
    StreamStub* stub = zelFSCreateStub(virtualPath.c_str(), static_cast<std::int32_t>(mode));
    if (!stub) return detail::LastFailure();
    return Stub(stub);
  }

  std::int32_t Read(void* buffer, std::int32_t count) noexcept {
    return get() ? get()->read(get()->stream, buffer, count) : 0;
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

/// Mounts an existing system directory under name ("app:"); the first mount
/// of a name stays (zelFSMountPath).
inline Status Mount(CString name, CString systemPath) noexcept {
  zelFSMountPath(name.c_str(), systemPath.c_str());
  const std::int32_t code = zelfsGetLastError();  // set either way
  return code == ZELFS_OK ? Status() : Status(Error{code});
}

/// Removes the mount of exactly name (zelFSUnmountPath).
inline Status Unmount(CString name) noexcept {
  zelFSUnmountPath(name.c_str());
  const std::int32_t code = zelfsGetLastError();  // set either way
  return code == ZELFS_OK ? Status() : Status(Error{code});
}

/// Creates one directory at a system path (zelFSCreateDirectory).
inline Status MakeDirectory(CString systemPath) noexcept {
  return detail::Checked(zelFSCreateDirectory(systemPath.c_str()) == 1);
}

/// The system path a virtual path "name:rest" resolves to
/// (zelFSZelToSyspath), in one call.
inline Result<std::string> ToSystemPath(std::string_view virtualPath) {
  std::string path;
  std::string result;
  std::int32_t length = 0;
  if (!detail::Allocated([&] { path.assign(virtualPath); })) return Error{ZELFS_ERR_OUT_OF_MEMORY};
  length = zelFSZelToSyspath(path.c_str(), nullptr, 0);
  if (length <= 0) return detail::LastFailure();
  if (!detail::Allocated([&] { result.resize(static_cast<std::size_t>(length)); }))
    return Error{ZELFS_ERR_OUT_OF_MEMORY};
  // Exactly length bytes: the copy has no terminator; the string has its own.
  if (zelFSZelToSyspath(path.c_str(), result.data(), length) != length)
    return detail::LastFailure();
  return result;
}

// ---- Changes, file facts and safe saves -----------------------------------
//
// Through a Dir or mount made with ZELFS_ALLOW_CHANGES; without the flag
// each change fails with ZELFS_ERR_NOT_SUPPORTED and touches nothing.

/// A path's facts: size, last write (ns since 1970), type, read-only.
using Info = zelfsInfo;

/// Opens an existing system directory with flags (zelfsOpenDirEx), such as
/// ZELFS_ALLOW_CHANGES.
inline Result<Dir> OpenDir(CString path, std::uint32_t flags) noexcept {
  DirHandle* dir = zelfsOpenDirEx(path.c_str(), flags);
  if (!dir) return detail::LastFailure();
  return Dir(dir);
}

/// Removes a file (zelfsDeleteFile).
inline Status DeleteFile(const Dir& dir, CString path) noexcept {
  return detail::Checked(zelfsDeleteFile(dir.get(), path.c_str()));
}
/// Removes an empty directory (zelfsDeleteDirectory).
inline Status DeleteDirectory(const Dir& dir, CString path) noexcept {
  return detail::Checked(zelfsDeleteDirectory(dir.get(), path.c_str()));
}
/// Renames a file or directory; replaces an existing file only when asked
/// (zelfsMoveFile).
inline Status Rename(const Dir& dir, CString source, CString target,
                     bool replace = false) noexcept {
  return detail::Checked(zelfsMoveFile(dir.get(), source.c_str(), target.c_str(),
                                       replace ? ZELFS_REPLACE_EXISTING : 0));
}
/// Copies a file's bytes; replaces an existing file only when asked
/// (zelfsCopyFile).
inline Status Copy(const Dir& dir, CString source, CString target, bool replace = false) noexcept {
  return detail::Checked(zelfsCopyFile(dir.get(), source.c_str(), target.c_str(),
                                       replace ? ZELFS_REPLACE_EXISTING : 0));
}
/// Sets an open file's size (zelfsResize).
inline Status Resize(File& file, std::int32_t size) noexcept {
  return detail::Checked(zelfsResize(file.get(), size));
}

/// The facts of a path under the directory (zelfsGetInfo).
inline Result<Info> GetInfo(const Dir& dir, CString path) noexcept {
  Info info{};
  if (!zelfsGetInfo(dir.get(), path.c_str(), &info)) return detail::LastFailure();
  return info;
}
/// The facts of an open file, what it wrote counted (zelfsGetFileInfo).
inline Result<Info> GetInfo(File& file) noexcept {
  Info info{};
  if (!zelfsGetFileInfo(file.get(), &info)) return detail::LastFailure();
  return info;
}
/// The facts of a virtual path (zelFSGetInfo).
inline Result<Info> GetInfo(CString virtualPath) noexcept {
  Info info{};
  if (!zelFSGetInfo(virtualPath.c_str(), &info)) return detail::LastFailure();
  return info;
}

/// Starts a safe save on the directory (zelfsBeginTrans).
inline Status BeginSave(const Dir& dir) noexcept {
  return detail::Checked(zelfsBeginTrans(dir.get()));
}
/// Puts every file of the save in place (zelfsCommitTrans).
inline Status CommitSave(const Dir& dir) noexcept {
  return detail::Checked(zelfsCommitTrans(dir.get()));
}

/// Removes the file or empty directory a virtual path names
/// (zelFSDeletePath).
inline Status DeletePath(CString virtualPath) noexcept {
  return detail::Checked(zelFSDeletePath(virtualPath.c_str()));
}
/// Renames one virtual path to another (zelFSRenamePath).
inline Status RenamePath(CString source, CString target, bool replace = false) noexcept {
  return detail::Checked(
      zelFSRenamePath(source.c_str(), target.c_str(), replace ? ZELFS_REPLACE_EXISTING : 0));
}

}  // namespace zelfs

#undef ZELFS_HPP_EXCEPTIONS

#endif /* ZELFS_HPP */
