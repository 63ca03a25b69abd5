// A folder of its own for a test's files (pictures it writes, a program's
// run folder, captured output), made empty in the system's temporary folder
// and removed with everything in it when the object goes.
//
//   TempDir dir("practice-e2e-");
//   const std::string picture = dir.Write("back.png", png::SolidRgb(8, 8, 255, 0, 0));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
 public:
  // The folder is named `prefix` and six random letters and digits. Fails
  // the current test when it cannot be made (path() is then empty).
  explicit TempDir(const std::string& prefix = "practice-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes the bytes to a file in the folder and returns its path; fails
  // the current test when they cannot be written.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};
