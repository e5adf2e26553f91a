// The record exports: open files and listings inside a host's directory
// handle or straight from a path, use them, and close them.
#include <memory>
#include <string>

#include "backend/dir_file_system.h"
#include "error/error.h"
#include "handles/container_path.h"
#include "handles/open_record.h"
#include "path/path.h"

using zelfs::FileEnum;
using zelfs::FileStream;
using zelfs::Guarded;

namespace {

// A record holds a stream or a listing; a record of the other kind than an
// export expects gives that export's failure result.
FileStream* Stream(OpenRecord* record) {
  FileStream* stream = record ? zelfs::AsStream(record->object.get()) : nullptr;
  return stream ? stream : zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
}

FileEnum* Listing(OpenRecord* record) {
  FileEnum* listing = record ? zelfs::AsListing(record->object.get()) : nullptr;
  return listing ? listing : zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
}

zelfsBool ToBool(bool value) { return value ? 1 : 0; }

// The record is made before the object is handed over: if that allocation
// fails, the object (and its open file) goes with the unique_ptr.
OpenRecord* Borrowing(std::unique_ptr<zelfs::BackEndObject> object) {
  if (!object) return nullptr;
  auto record = new OpenRecord;
  record->object = std::move(object);
  return record;
}

// Opens the container of a path as a handle the record will own, and the
// object inside it with open.
template <typename Open>
OpenRecord* Owning(const char* path, Open open) {
  return Guarded<OpenRecord*>(nullptr, [&]() -> OpenRecord* {
    if (!path || !*path) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
    std::string container, inner;
    if (!zelfs::SplitContainerPath(path, container, inner)) return nullptr;
    auto dir = std::make_unique<DirHandle>();
    dir->path = std::move(container);
    dir->fs = zelfs::OpenDirFileSystem(dir->path.c_str());
    if (!dir->fs) return nullptr;
    std::unique_ptr<zelfs::BackEndObject> object =
        open(dir->fs.get(), inner.c_str(), dir->path.back());
    if (!object) return nullptr;
    auto record = std::make_unique<OpenRecord>();
    record->object = std::move(object);
    record->ownedDir = std::move(dir);
    return record.release();
  });
}

// In a mode that creates nothing, a plain path most often names an existing
// file: it is opened as it is, and split at its last '/' only once it has
// opened. Null, with no code set, when it did not open that way.
OpenRecord* OpenExisting(const char* path, std::int32_t mode) {
  std::string text(path);
  zelfs::NormalizeSlashes(text);
  const std::size_t slash = text.rfind('/');
  // A path ending in '/' names a directory: the long way says what is there.
  if (slash == std::string::npos || slash + 1 == text.size()) return nullptr;
  auto dir = std::make_unique<DirHandle>();
  auto record = std::make_unique<OpenRecord>();
  record->object = zelfs::OpenExistingFile(text, slash, mode, dir->fs);
  if (!record->object) return nullptr;
  text.resize(slash + 1);
  dir->path = std::move(text);
  record->ownedDir = std::move(dir);
  return record.release();
}

// Runs an operation on the record's stream or listing; a null record or one
// of the other kind gives failure.
template <typename Result, typename Operation>
Result OnRecordStream(OpenRecord* record, Result failure, Operation operation) {
  return Guarded(failure, [&] {
    FileStream* stream = Stream(record);
    return stream ? operation(*stream) : failure;
  });
}

template <typename Result, typename Operation>
Result OnRecordListing(OpenRecord* record, Result failure, Operation operation) {
  return Guarded(failure, [&] {
    FileEnum* listing = Listing(record);
    return listing ? operation(*listing) : failure;
  });
}

// Releases what a record holds. Checked, a stream is closed first and its
// answer (was anything written lost?) is the result; unchecked, the
// destructor closes it and the thread's code is left alone.
bool Release(OpenRecord* record, bool checked) {
  bool kept = true;
  if (FileStream* stream = checked ? zelfs::AsStream(record->object.get()) : nullptr)
    kept = stream->Close();
  record->object.reset();
  delete record;  // and the handle it owns, after its object
  return kept;
}

}  // namespace

extern "C" {

OpenRecord* ZELFS_CALL zelfsCreateFileIndir(DirHandle* dir, const char* path, int32_t mode) {
  return Guarded<OpenRecord*>(nullptr, [=]() -> OpenRecord* {
    if (!dir || !path || !*path) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
    return Borrowing(zelfs::OpenBackEndFile(dir->fs.get(), path, mode));
  });
}

OpenRecord* ZELFS_CALL zelfsCreateFile(const char* path, int32_t mode) {
  // The quick way sets no code when it gives up; the long way says why.
  const std::int32_t before = zelfs::platform::ThreadError();
  OpenRecord* existing = Guarded<OpenRecord*>(
      nullptr, [=] { return path && *path ? OpenExisting(path, mode) : nullptr; });
  if (existing) return existing;
  zelfs::platform::SetThreadError(before);
  return Owning(
      path,
      [mode](zelfs::FileSystem* fs, const char* inner,
             char separator) -> std::unique_ptr<zelfs::BackEndObject> {
        // An existing path split at '/' with nothing after it is a directory.
        if (!*inner && separator == '/') return zelfs::Fail(ZELFS_ERR_IS_A_DIRECTORY, nullptr);
        return std::unique_ptr<zelfs::BackEndObject>(zelfs::OpenBackEndFile(fs, inner, mode));
      });
}

OpenRecord* ZELFS_CALL zelfsCreateEnumIndir(DirHandle* dir, const char* path) {
  return Guarded<OpenRecord*>(nullptr, [=]() -> OpenRecord* {
    if (!dir || !path) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
    return Borrowing(zelfs::OpenBackEndEnum(dir->fs.get(), path));
  });
}

OpenRecord* ZELFS_CALL zelfsCreateEnum(const char* path) {
  return Owning(path, [](zelfs::FileSystem* fs, const char* inner, char) {
    return std::unique_ptr<zelfs::BackEndObject>(zelfs::OpenBackEndEnum(fs, inner));
  });
}

// The object goes first; then a handle the record owns, back-end first.
// Closing frees memory and closes a file: nothing in it throws.
void ZELFS_CALL zelfsCloseFile(OpenRecord* record) {
  Guarded([record] {
    if (record) Release(record, false);
  });
}

zelfsBool ZELFS_CALL zelfsCloseFileChecked(OpenRecord* record) {
  return Guarded(zelfsBool{0}, [record] {
    if (!record) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0});
    return ToBool(Release(record, true));
  });
}

// One routine closes both kinds of record. Where the code is not
// position-independent (the Windows DLL) GCC infers that zelfsCloseFile never
// throws and warns that the alias does not say so; it is the same code, so the
// warning is moot. (Clang takes a nothrow attribute here as contradicting the
// function's declared throwing behaviour, so it cannot simply be added.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-attributes"
#endif
void ZELFS_CALL zelfsCloseEnum(OpenRecord* record) __attribute__((alias("zelfsCloseFile")));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

int32_t ZELFS_CALL zelfsRead(OpenRecord* record, void* buffer, int32_t count) {
  return OnRecordStream(record, 0, [=](FileStream& stream) { return stream.Read(buffer, count); });
}

int32_t ZELFS_CALL zelfsWrite(OpenRecord* record, const void* buffer, int32_t count) {
  return OnRecordStream(record, 0, [=](FileStream& stream) { return stream.Write(buffer, count); });
}

int32_t ZELFS_CALL zelfsTell(OpenRecord* record) {
  return OnRecordStream(record, 0, [](FileStream& stream) { return stream.Tell(); });
}

int32_t ZELFS_CALL zelfsSeek(OpenRecord* record, int32_t offset, int32_t origin) {
  return OnRecordStream(record, -1,
                        [=](FileStream& stream) { return stream.Seek(offset, origin); });
}

// Reports the end-of-file indicator, not the C library's error indicator.
zelfsBool ZELFS_CALL zelfsError(OpenRecord* record) {
  return OnRecordStream(record, zelfsBool{0},
                        [](FileStream& stream) { return ToBool(stream.Eof() != 0); });
}

zelfsBool ZELFS_CALL zelfsResize(OpenRecord* record, int32_t size) {
  return OnRecordStream(record, zelfsBool{0},
                        [=](FileStream& stream) { return ToBool(stream.Resize(size)); });
}

zelfsBool ZELFS_CALL zelfsGetFileInfo(OpenRecord* record, zelfsInfo* info) {
  if (!info) return zelfs::Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0});
  return OnRecordStream(record, zelfsBool{0}, [info](FileStream& stream) {
    zelfsInfo facts;
    if (!stream.GetInfo(facts)) return zelfsBool{0};
    *info = facts;
    return zelfsBool{1};
  });
}

zelfsBool ZELFS_CALL zelfsFlushFile(OpenRecord* record) {
  return OnRecordStream(record, zelfsBool{0},
                        [](FileStream& stream) { return ToBool(stream.Flush()); });
}

zelfsBool ZELFS_CALL zelfsMoveNext(OpenRecord* record) {
  return OnRecordListing(record, zelfsBool{0},
                         [](FileEnum& listing) { return ToBool(listing.MoveNext()); });
}

void ZELFS_CALL zelfsReset(OpenRecord* record) {
  OnRecordListing(record, 0, [](FileEnum& listing) {
    listing.Reset();
    return 0;
  });
}

zelfsBool ZELFS_CALL zelfsGetName(OpenRecord* record, char** name) {
  return OnRecordListing(record, zelfsBool{0},
                         [=](FileEnum& listing) { return ToBool(listing.GetName(name)); });
}

zelfsBool ZELFS_CALL zelfsGetFullName(OpenRecord* record, char** name) {
  return OnRecordListing(record, zelfsBool{0},
                         [=](FileEnum& listing) { return ToBool(listing.GetFullName(name)); });
}

zelfsBool ZELFS_CALL zelfsIsDirectory(OpenRecord* record) {
  return OnRecordListing(record, zelfsBool{0},
                         [](FileEnum& listing) { return ToBool(listing.IsDirectory()); });
}

// Names are made with new[]: hosts that cannot delete[] them (C, or another
// runtime's heap) hand them back here.
void ZELFS_CALL zelfsFreeString(char* text) { delete[] text; }

}  // extern "C"
