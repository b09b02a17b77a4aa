// The one way an input movie is read from disk, for every command and the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

class CSWFStream;

// The most a stream holds; a movie's header counts its length in 32 bits.
inline constexpr uint64_t kLargestInputFile = 0xFFFFFFF0u;

// Reads the whole file into `stream` (a new one). Only a non-empty regular file of at most
// kLargestInputFile bytes is read: a FIFO, a device or a folder under the name
// is refused without waiting on it. False with `why` set to the reason, worded
// to follow "FILE: ".
bool LoadInputFile(const std::filesystem::path& path, CSWFStream& stream, std::string& why);

// The reason LoadInputFile would refuse the file, from its metadata alone (so a
// list of inputs is checked before any is read); empty when it would read it.
std::string InputFileProblem(const std::filesystem::path& path);

}  // namespace kv
