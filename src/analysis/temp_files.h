// The process temporary folder: one private folder Kv2-NNNN under $TMPDIR (or
// /tmp) that holds every temporary file of the process (projector copies,
// preview results, scratch files) and is removed with its contents when the
// object is destroyed. The application keeps one for the life of the process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TempFiles {
 public:
  // Folder numbers tried under each base, Kv2-0000 to Kv2-1999.
  static constexpr int kFolderNumbers = 2000;

  // Searches the bases of DefaultBases().
  TempFiles();
  // Searches the given bases in order; for each, the first Kv2-NNNN that can be
  // newly made (mode 0700) becomes the folder. An existing folder is never taken.
  explicit TempFiles(std::vector<std::filesystem::path> bases);
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  // Removes the folder and everything in it (links inside are removed, not followed).
  ~TempFiles();

  // $TMPDIR when it is set and not empty, then /tmp.
  static std::vector<std::filesystem::path> DefaultBases();

  // The base that gave the folder, and the folder (absolute); both empty when
  // no folder could be made.
  const std::filesystem::path& Base() const { return base_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // A new empty file kv2XXXXXX.tmp in the folder (made with mkstemps, mode
  // 0600); empty when there is no folder or the file cannot be made. Keeps no
  // state, so a run thread may call it.
  std::filesystem::path NewTempFilePath() const;
  // Empties the previous scratch file (it stays until the folder goes) and
  // returns a new one, remembered as the scratch file.
  std::filesystem::path NextScratchFile();
  const std::filesystem::path& ScratchFile() const { return scratch_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path folder_;
  std::filesystem::path scratch_;
};

}  // namespace kv
