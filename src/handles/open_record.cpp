// The record exports: open files and listings inside a host's directory
// handle or straight from a path, use them, and close them.
#include <memory>
#include <string>

#include "handles/container_path.h"
#include "handles/dir_handle.h"
#include "path/path.h"

using zelfs::FileEnum;
using zelfs::FileStream;

namespace zelfs {

bool SplitContainerPath(const char* path, std::string& container, std::string& inner) {
  std::string text(path);
  NormalizeSlashes(text);
  // An existing entry is its parent directory and its name; anything else is
  // read as "directory:path/inside".
  char separator = IsDirectoryPath(text) || IsFilePath(text) ? '/' : ':';
  std::size_t split = text.rfind(separator);
  if (split == std::string::npos) return false;
  container.assign(text, 0, split + 1);
  inner.assign(text, split + 1, std::string::npos);
  return true;
}

}  // namespace zelfs

namespace {

// A record holds a stream or a listing; a record of the other kind than an
// export expects gives that export's failure result.
FileStream* Stream(OpenRecord* record) {
  if (!record || record->object->kind() != zelfs::BackEndObject::Kind::kStream) return nullptr;
  return static_cast<FileStream*>(record->object.get());
}

FileEnum* Listing(OpenRecord* record) {
  if (!record || record->object->kind() != zelfs::BackEndObject::Kind::kListing) return nullptr;
  return static_cast<FileEnum*>(record->object.get());
}

zelfsBool ToBool(bool value) { return value ? 1 : 0; }

OpenRecord* Borrowing(DirHandle* dir, std::unique_ptr<zelfs::BackEndObject> object) {
  if (!object) return nullptr;
  auto record = new OpenRecord;
  record->dir = dir;
  record->object = std::move(object);
  record->ownsDir = false;
  return record;
}

// Opens the container of a path as a handle the record will own, and the
// object inside it with open.
template <typename Open>
OpenRecord* Owning(const char* path, Open open) {
  if (!path || !*path) return nullptr;
  std::string container, inner;
  if (!zelfs::SplitContainerPath(path, container, inner)) return nullptr;
  auto dir = std::make_unique<DirHandle>();
  dir->path = std::move(container);
  dir->fs = zelfs::OpenDirFileSystem(dir->path.c_str());
  if (!dir->fs) return nullptr;
  std::unique_ptr<zelfs::BackEndObject> object = open(dir->fs.get(), inner.c_str());
  if (!object) return nullptr;
  auto record = new OpenRecord;
  record->dir = dir.release();
  record->object = std::move(object);
  record->ownsDir = true;
  return record;
}

}  // namespace

extern "C" {

OpenRecord* ZELFS_CALL zelfsCreateFileIndir(DirHandle* dir, const char* path, int32_t mode) {
  if (!dir || !path || !*path) return nullptr;
  return Borrowing(dir, zelfs::OpenBackEndFile(dir->fs.get(), path, mode));
}

OpenRecord* ZELFS_CALL zelfsCreateFile(const char* path, int32_t mode) {
  return Owning(path, [mode](zelfs::FileSystem* fs, const char* inner) {
    return std::unique_ptr<zelfs::BackEndObject>(zelfs::OpenBackEndFile(fs, inner, mode));
  });
}

OpenRecord* ZELFS_CALL zelfsCreateEnumIndir(DirHandle* dir, const char* path) {
  if (!dir || !path) return nullptr;
  return Borrowing(dir, zelfs::OpenBackEndEnum(dir->fs.get(), path));
}

OpenRecord* ZELFS_CALL zelfsCreateEnum(const char* path) {
  return Owning(path, [](zelfs::FileSystem* fs, const char* inner) {
    return std::unique_ptr<zelfs::BackEndObject>(zelfs::OpenBackEndEnum(fs, inner));
  });
}

// The object goes first; then a handle the record owns, back-end first.
void ZELFS_CALL zelfsCloseFile(OpenRecord* record) {
  if (!record) return;
  record->object.reset();
  if (record->ownsDir) delete record->dir;
  delete record;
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
  FileStream* stream = Stream(record);
  return stream ? stream->Read(buffer, count) : 0;
}

int32_t ZELFS_CALL zelfsWrite(OpenRecord* record, const void* buffer, int32_t count) {
  FileStream* stream = Stream(record);
  return stream ? stream->Write(buffer, count) : 0;
}

int32_t ZELFS_CALL zelfsTell(OpenRecord* record) {
  FileStream* stream = Stream(record);
  return stream ? stream->Tell() : 0;
}

int32_t ZELFS_CALL zelfsSeek(OpenRecord* record, int32_t offset, int32_t origin) {
  FileStream* stream = Stream(record);
  return stream ? stream->Seek(offset, origin) : -1;
}

// Reports the end-of-file indicator, not the C library's error indicator.
zelfsBool ZELFS_CALL zelfsError(OpenRecord* record) {
  FileStream* stream = Stream(record);
  return stream ? ToBool(stream->Eof() != 0) : 0;
}

zelfsBool ZELFS_CALL zelfsResize(OpenRecord* record, int32_t size) {
  FileStream* stream = Stream(record);
  return stream ? ToBool(stream->Resize(size)) : 0;
}

zelfsBool ZELFS_CALL zelfsMoveNext(OpenRecord* record) {
  FileEnum* listing = Listing(record);
  return listing ? ToBool(listing->MoveNext()) : 0;
}

void ZELFS_CALL zelfsReset(OpenRecord* record) {
  if (FileEnum* listing = Listing(record)) listing->Reset();
}

zelfsBool ZELFS_CALL zelfsGetName(OpenRecord* record, char** name) {
  FileEnum* listing = Listing(record);
  return listing ? ToBool(listing->GetName(name)) : 0;
}

zelfsBool ZELFS_CALL zelfsGetFullName(OpenRecord* record, char** name) {
  FileEnum* listing = Listing(record);
  return listing ? ToBool(listing->GetFullName(name)) : 0;
}

zelfsBool ZELFS_CALL zelfsIsDirectory(OpenRecord* record) {
  FileEnum* listing = Listing(record);
  return listing ? ToBool(listing->IsDirectory()) : 0;
}

// Names are made with new[]: hosts that cannot delete[] them (C, or another
// runtime's heap) hand them back here.
void ZELFS_CALL zelfsFreeString(char* text) { delete[] text; }

}  // extern "C"
