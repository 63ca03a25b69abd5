// Temporary folders; see temp_dir.h.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    ADD_FAILURE() << "no temporary folder: " << error.message();
    return;
  }
  std::random_device seed;
  std::mt19937 random(seed());
  // sizeof counts the terminating zero, so the 62 letters take indices 0 to sizeof - 2, that is
  // 61.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  // create_directory makes the folder only where nothing is: a name taken
  // by another run (or anyone else) is passed over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    // Six random letters follow the prefix; up to 100 names are tried.
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const fs::path candidate = base / name;
    if (fs::create_directory(candidate, error)) {
      // Replaces the folder's permissions with owner read, write and execute only.
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      path_ = candidate.string();
      return;
    }
  }
  // The error holds the last failure; path_ stays empty, so the destructor removes nothing.
  ADD_FAILURE() << "cannot make a temporary folder in " << base.string() << ": " << error.message();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // remove_all deletes the folder and everything in it; any error goes to ignored and is not
  // reported.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string file = File(name);
  // trunc replaces any earlier file of that name, and binary writes the bytes without newline
  // translation.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed write is only a nonfatal test failure, and the path is still returned.
  EXPECT_TRUE(out.good()) << "cannot write " << file;
  return file;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  // The text's characters are copied byte for byte into the vector overload.
  return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}
