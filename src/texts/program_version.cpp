#include "texts/program_version.h"

// jpeglib.h needs the standard types first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <lame/lame.h>
#include <libdeflate.h>
#include <libimagequant.h>
#include <lzma.h>
#include <openssl/crypto.h>
#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>

#include "options/app_folders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace kv {

namespace {

std::string AvVersion(unsigned v) {
  return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) + "." +
         std::to_string(AV_VERSION_MICRO(v));
}

// libjpeg-turbo has no version call (its message table names the emulated libjpeg 6b):
// the version of the headers, which the package's shared library matches.
std::string JpegVersion() {
  constexpr int v = LIBJPEG_TURBO_VERSION_NUMBER;  // major * 1000000 + minor * 1000 + patch
  return std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." +
         std::to_string(v % 1000) + " (headers)";
}

// liq_version() is major * 10000 + minor * 100 + patch.
std::string ImagequantVersion() {
  const int v = liq_version();
  return std::to_string(v / 10000) + "." + std::to_string(v / 100 % 100) + "." + std::to_string(v % 100);
}

// giflib has no version call either: the version of its headers.
std::string GifVersion() {
  return std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
         std::to_string(GIFLIB_RELEASE) + " (headers)";
}

}  // namespace

std::vector<LibraryVersion> LibraryVersions() {
  return {
      {"zlib", zlibVersion()},
      {"libdeflate", LIBDEFLATE_VERSION_STRING " (headers)"},
      {"libjpeg-turbo", JpegVersion()},
      {"libpng", png_get_libpng_ver(nullptr)},
      {"giflib", GifVersion()},
      {"libavcodec", AvVersion(avcodec_version())},
      {"libavutil", AvVersion(avutil_version())},
      {"libswscale", AvVersion(swscale_version())},
      {"LAME", get_lame_short_version()},
      {"libimagequant", ImagequantVersion()},
      {"liblzma", lzma_version_string()},
      {"OpenSSL", OpenSSL_version(OPENSSL_VERSION_STRING)},
  };
}

std::string_view ProgramVersion() {
  return KELVARA_VERSION;
}

std::string_view ProgramBuild() {
  return KELVARA_BUILD;
}

std::string VersionText() {
  std::string out = "kelvara " + std::string(ProgramVersion()) + "\n";
  out += "build " + std::string(ProgramBuild()) + "\n";
  const std::filesystem::path data = ProgramDataFolder();
  out += "data folder " + (data.empty() ? std::string("(not found)") : data.string()) + "\n";
  out += "libraries:\n";
  for (const auto& l : LibraryVersions()) {
    out += "  " + l.name;
    out.append(l.name.size() < 15 ? 15 - l.name.size() : 1, ' ');
    out += l.version + "\n";
  }
  return out;
}

}  // namespace kv
