// Small movies assembled byte by byte for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// A tag record: short form unless the body needs the long one or `forceLong`.
Bytes TagRecord(uint16_t code, const Bytes& body, bool forceLong = false);

struct MovieLayout {
  char signature = 'F';
  uint8_t version = 6;
  uint16_t frameCount = 1;
  Bytes rect = {0x00};  // RECT with NBits 0
  uint16_t rate = 0x0C00;
  Bytes tags;             // tag records, End included when wanted
  int storedLength = -1;  // -1: the true uncompressed length
};

// An FWS movie (or CWS when the signature is 'C', body zlib-compressed).
Bytes MakeMovie(const MovieLayout& layout);

// Collects core-message lines and codes for assertions.

}  // namespace kv::test
