// Fuzz target: a listing's file name, through the index path rule and a whole build and save in a
// real folder. The index path always lies in the listing's folder; when it names the listing itself
// (the same path, or a link planted there that leads to the listing) nothing is written and the
// listing keeps its bytes; otherwise the saved index replaces whatever was at the index path (a link
// to another file included) and opens as Done, and no file but the index is left beside the listing.
//
// The first input byte chooses what is planted at the index path before the build: bit 0 a hard
// link to the listing, bit 1 a symbolic link to it, bit 2 a hard link to another file, bit 3 a
// symbolic link to another file (the lowest bit set wins); the rest is the file name, with "/" and
// zero bytes read as "_".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/index_file.h"
#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fylex_fuzz::Require;

// Two entries, at 0 and 13.
constexpr char kListing[] = "README.TXT a\nFILE.ZIP bcd\n";
constexpr char kOther[] = "another file, never written";
// Long enough for any name a listing has; the index path and the new file beside it add a few bytes.
constexpr std::size_t kLongestName = 200;

void RemoveFolder();

// The folder every input works in, made once, emptied before each input and removed at exit.
const std::string& Folder() {
  // Never destroyed, so that it outlives the exit handler that removes the folder.
  static const std::string* const folder = [] {
    char pattern[] = "/tmp/fylex-index-path-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    Require(made != nullptr, "a folder to work in");
    std::atexit(RemoveFolder);
    return new std::string(made);
  }();
  return *folder;
}

std::set<std::string> Names() {
  std::set<std::string> names;
  DIR* folder = ::opendir(Folder().c_str());
  Require(folder != nullptr, "the folder can be read");
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(folder);
  return names;
}

void Empty() {
  for (const std::string& name : Names()) ::unlink((Folder() + "/" + name).c_str());
}

void RemoveFolder() {
  Empty();
  ::rmdir(Folder().c_str());
  ::unlink((Folder() + "-other").c_str());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  Require(out.good(), "a file can be written in the folder");
}

std::string LittleEndianWords(std::initializer_list<std::int32_t> words) {
  std::string bytes;
  for (const std::int32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fylex_fuzz::FuzzInput input(data, size);
  const std::uint8_t plant = input.Byte();
  std::string name = input.Bytes(kLongestName);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return 0;

  Empty();
  const std::string listingPath = Folder() + "/" + name;
  WriteAll(listingPath, kListing);
  const std::string indexPath = ListingIndex::IndexPathFor(listingPath);
  Require(indexPath.compare(0, Folder().size() + 1, Folder() + "/") == 0 &&
              indexPath.find('/', Folder().size() + 1) == std::string::npos,
          "the index path " + indexPath + " lies in the listing's folder");
  Require(NamesTheSameFile(indexPath, listingPath) == (indexPath == listingPath),
          "with nothing planted only the same path names the listing");

  // Beside the folder, so that no listing name can be it.
  const std::string otherPath = Folder() + "-other";
  bool leadsToListing = indexPath == listingPath;
  const bool other = indexPath != listingPath && (plant & 12) != 0;
  if (other) WriteAll(otherPath, kOther);
  if (indexPath != listingPath) {
    if (plant & 1) {
      Require(::link(listingPath.c_str(), indexPath.c_str()) == 0, "a hard link can be planted");
      leadsToListing = true;
    } else if (plant & 2) {
      Require(::symlink(listingPath.c_str(), indexPath.c_str()) == 0, "a symbolic link can be planted");
      leadsToListing = true;
    } else if (plant & 4) {
      Require(::link(otherPath.c_str(), indexPath.c_str()) == 0, "a hard link can be planted");
    } else if (plant & 8) {
      Require(::symlink(otherPath.c_str(), indexPath.c_str()) == 0, "a symbolic link can be planted");
    }
  }
  const std::set<std::string> before = Names();

  ListingStream listing(listingPath);
  Require(listing.is_open(), "the listing opens");
  ListingIndex index;
  const ListingState opened = index.Open(indexPath, &listing, listingPath);
  Require(index.NamesListing() == leadsToListing, "Open sees whether the index path leads to the listing");
  Require(!leadsToListing || opened == Pending, "a listing that is its own index path has no index");
  while (!IsFinished(index.GetState())) index.BuildSlice(kLargeSlices);
  Require(index.GetCount() == 2 && index[0] == 0 && index[1] == 13, "the build finds both entries");
  const bool saved = index.Save();
  index.Close();

  Require(ReadAll(listingPath) == kListing, "the listing keeps its bytes");
  if (other) Require(ReadAll(otherPath) == kOther, "the file a link led to keeps its bytes");
  if (leadsToListing) {
    Require(!saved, "nothing is saved over the listing");
    Require(Names() == before, "no file is made or removed");
  } else {
    Require(saved, "the index is saved");
    Require(ReadAll(indexPath) == LittleEndianWords({26, 2, 0, 13}), "the index file holds the index");
    struct stat info;
    Require(::lstat(indexPath.c_str(), &info) == 0 && S_ISREG(info.st_mode), "the index path names a file");
    std::set<std::string> expected = before;
    expected.insert(indexPath.substr(Folder().size() + 1));
    Require(Names() == expected, "no file but the index is left beside the listing");
    ListingStream again(listingPath);
    ListingIndex reopened;
    Require(reopened.Open(indexPath, &again, listingPath) == Done, "the saved index opens as Done");
  }
  return 0;
}
