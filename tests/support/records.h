// Shared by the tests that reach the exports: what the library hands out
// (directory handles, file and listing records, stubs) is held in the C++
// header's owners (zelfs::Dir, File, Listing, Stub), so that a failed
// assertion, which leaves the test at once, still closes it; and the open /
// read / write / close steps the tests repeat, made through the C exports.
//
//   zelfs::Dir dir(zelfsOpenDir(tmp.path().c_str()));
//   ASSERT_TRUE(dir);
//   zelfs::File file(zelfsCreateFileIndir(dir.get(), "café.bin", 4));
//   ASSERT_TRUE(file);
//   EXPECT_EQ(WriteText(file.get(), "0123"), 4);
//   EXPECT_TRUE(file.Close());  // where the close's result is checked
//
// A listing record goes in a zelfs::Listing, a stub in a zelfs::Stub.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zelfs.h"
#include "zelfs.hpp"

namespace zelfs_test {

/// Closes what an owner holds now, as the end of its scope would, and leaves
/// it empty: for tests where the order of closes matters.
template <class Owner>
void CloseNow(Owner& owner) {
  owner = Owner();
}

/// Whether an open gave something; it is closed again at once.
inline bool Opened(OpenRecord* record) { return static_cast<bool>(zelfs::File(record)); }
inline bool Opened(StreamStub* stub) { return static_cast<bool>(zelfs::Stub(stub)); }
inline bool Opened(DirHandle* dir) { return static_cast<bool>(zelfs::Dir(dir)); }

/// Bytes written by one zelfsWrite, or through the stub's write function.
inline int32_t WriteText(OpenRecord* file, std::string_view text) {
  return zelfsWrite(file, text.data(), static_cast<int32_t>(text.size()));
}
inline int32_t WriteText(StreamStub* stub, std::string_view text) {
  return stub->write(stub->stream, text.data(), static_cast<int32_t>(text.size()));
}

/// What one zelfsRead of count bytes gives.
inline std::string ReadCount(OpenRecord* file, int32_t count) {
  std::string text(static_cast<std::size_t>(count), '\0');
  const int32_t got = zelfsRead(file, text.data(), count);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

/// Everything from the position to the end, in pieces of 7 bytes (so reads
/// cross the stream's buffer), through zelfsRead or the stub's read.
template <class Read>
std::string ReadPieces(Read&& read) {
  std::string text;
  char piece[7];
  for (;;) {
    const int32_t got = read(piece, static_cast<int32_t>(sizeof piece));
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  return text;
}
inline std::string ReadRest(OpenRecord* file) {
  return ReadPieces([&](char* piece, int32_t count) { return zelfsRead(file, piece, count); });
}
inline std::string ReadRest(StreamStub* stub) {
  return ReadPieces(
      [&](char* piece, int32_t count) { return stub->read(stub->stream, piece, count); });
}

/// The file at rel under dir, whole, through a record opened "rb"; nothing
/// when it does not open.
inline std::optional<std::string> ReadThrough(DirHandle* dir, const std::string& rel) {
  const zelfs::File file(zelfsCreateFileIndir(dir, rel.c_str(), 0));
  if (!file) return std::nullopt;
  return ReadRest(file.get());
}

/// Writes text to rel under dir through a record opened in mode ("wb"
/// unless told), closed with the checked close: true when it opened, took
/// every byte and lost none at the close.
inline bool WriteThrough(DirHandle* dir, const std::string& rel, std::string_view text,
                         int32_t mode = 1) {
  zelfs::File file(zelfsCreateFileIndir(dir, rel.c_str(), mode));
  if (!file) return false;
  const bool written =
      text.empty() || WriteText(file.get(), text) == static_cast<int32_t>(text.size());
  return static_cast<bool>(file.Close()) && written;
}

/// The names, or the full names, of a listing's entries from where its
/// walk stands to its end, sorted.
inline std::vector<std::string> Names(OpenRecord* listing, bool full = false) {
  std::vector<std::string> names;
  while (zelfsMoveNext(listing)) {
    char* name = nullptr;
    if (!(full ? zelfsGetFullName : zelfsGetName)(listing, &name)) break;
    names.push_back(name);
    zelfsFreeString(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelfs_test
