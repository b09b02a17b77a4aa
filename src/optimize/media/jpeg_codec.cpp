#include "optimize/media/jpeg_codec.h"

// jpeglib.h needs the standard types first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// libjpeg reports fatal errors through a callback that must not return; it jumps
// back to the caller's setjmp. No object with a destructor lives between the
// setjmp and the library calls of the functions below.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool warned;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (level −1) are kept, the first one's text too; trace messages are dropped.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (!e->warned) (*cinfo->err->format_message)(cinfo, e->message);
  e->warned = true;
  ++cinfo->err->num_warnings;
}

void InitErrors(ErrorManager& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
  e.message[0] = '\0';
  e.warned = false;
}

constexpr uint8_t kExifId[] = {'E', 'x', 'i', 'f', 0, 0};

bool IsExif(const jpeg_saved_marker_ptr m) {
  return m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExifId &&
         std::memcmp(m->data, kExifId, sizeof kExifId) == 0;
}

// The decoding itself, kept free of objects with destructors (see ErrorManager).
// Returns 0 on success, 1 after a library error, 2 for a picture too large to hold.
int DecodeInto(jpeg_decompress_struct& cinfo, ErrorManager& errors, std::span<const uint8_t> bytes,
               Image32& image, JpegMetadata& metadata) {
  if (setjmp(errors.jump) != 0) return 1;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
  if (pixels == 0 || pixels > kMaxImagePixels) return 2;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
    if (IsExif(m)) metadata.exif.emplace_back(m->data, m->data + m->data_length);
  if (cinfo.saw_JFIF_marker) {
    metadata.densityUnit = cinfo.density_unit;
    metadata.xDensity = cinfo.X_density;
    metadata.yDensity = cinfo.Y_density;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.pixels.resize(pixels);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(image.pixels.data() +
                                              static_cast<size_t>(cinfo.output_scanline) * image.width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return 0;
}

int EncodeInto(jpeg_compress_struct& cinfo, ErrorManager& errors, const Image32& image, int quality,
               const JpegMetadata& metadata, bool withExif, unsigned char** buffer, unsigned long* size) {
  if (setjmp(errors.jump) != 0) return 1;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&cinfo);
  if (quality != 0) jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  cinfo.optimize_coding = TRUE;
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = metadata.densityUnit;
  cinfo.X_density = metadata.xDensity;
  cinfo.Y_density = metadata.yDensity;
  jpeg_start_compress(&cinfo, TRUE);
  if (withExif)
    for (const auto& segment : metadata.exif)
      if (segment.size() <= 65533)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes rows without const; it does not write to them.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(image.pixels.data()) +
                                              static_cast<size_t>(cinfo.next_scanline) * image.width);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return 0;
}

// The segments players read besides the image itself: JFIF (APP0) and Adobe's
// APP14, whose transform flag decides whether three components are YCbCr or RGB.
// Comments, EXIF, XMP, ICC profiles and the other application segments are
// never read by a player.
bool IsKeptSegment(const jpeg_saved_marker_ptr m) {
  static constexpr uint8_t kAdobeId[] = {'A', 'd', 'o', 'b', 'e'};
  if (m->marker == JPEG_APP0) return true;
  return m->marker == JPEG_APP0 + 14 && m->data_length >= sizeof kAdobeId &&
         std::memcmp(m->data, kAdobeId, sizeof kAdobeId) == 0;
}

// Both halves of a transcoding share one error manager, as jpegtran's do.
int TranscodeInto(jpeg_decompress_struct& src, jpeg_compress_struct& dst, ErrorManager& errors,
                  std::span<const uint8_t> bytes, bool progressive, unsigned char** buffer,
                  unsigned long* size) {
  if (setjmp(errors.jump) != 0) return 1;
  jpeg_create_decompress(&src);
  jpeg_create_compress(&dst);
  jpeg_mem_src(&src, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&src, JPEG_APP0, 0xFFFF);
  jpeg_save_markers(&src, JPEG_APP0 + 14, 0xFFFF);
  jpeg_read_header(&src, TRUE);
  const uint64_t pixels = uint64_t{src.image_width} * src.image_height;
  if (pixels == 0 || pixels > kMaxImagePixels) return 2;
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  if (errors.warned) return 1;
  jpeg_copy_critical_parameters(&src, &dst);
  dst.optimize_coding = TRUE;
  // The kept segments are copied as they stand, so every decoder takes the same
  // colour space from them as from the source; the library writes none of its own.
  dst.write_JFIF_header = FALSE;
  dst.write_Adobe_marker = FALSE;
  if (progressive) jpeg_simple_progression(&dst);
  jpeg_mem_dest(&dst, buffer, size);
  jpeg_write_coefficients(&dst, coefficients);
  for (jpeg_saved_marker_ptr m = src.marker_list; m != nullptr; m = m->next)
    if (IsKeptSegment(m)) jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
  jpeg_finish_compress(&dst);
  jpeg_finish_decompress(&src);
  return 0;
}

}  // namespace

bool TranscodeJpeg(std::span<const uint8_t> bytes, bool progressive, std::vector<uint8_t>& out,
                   std::string& error) {
  out.clear();
  error.clear();
  if (bytes.empty()) {
    error = "no image data";
    return false;
  }
  jpeg_decompress_struct src{};
  jpeg_compress_struct dst{};
  ErrorManager errors{};
  InitErrors(errors);
  src.err = &errors.pub;
  dst.err = &errors.pub;
  // The library allocates and grows the buffer and keeps `buffer` current.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int rc = TranscodeInto(src, dst, errors, bytes, progressive, &buffer, &size);
  jpeg_destroy_compress(&dst);
  jpeg_destroy_decompress(&src);
  const bool ok = rc == 0 && !errors.warned && buffer != nullptr && size > 0;
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok)
    error = rc == 2                     ? "the picture is too large"
            : errors.message[0] != '\0' ? errors.message
                                        : "the image does not decode";
  return ok;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, Image32& image, JpegMetadata& metadata, std::string& error) {
  image = Image32{};
  metadata = JpegMetadata{};
  error.clear();
  if (bytes.empty()) {
    error = "no image data";
    return false;
  }
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  InitErrors(errors);
  cinfo.err = &errors.pub;
  const int rc = DecodeInto(cinfo, errors, bytes, image, metadata);
  jpeg_destroy_decompress(&cinfo);
  if (rc == 0 && !errors.warned && image.Valid()) return true;
  if (rc == 2)
    error = "the picture is too large";
  else
    error = errors.message[0] != '\0' ? errors.message : "the image does not decode";
  image = Image32{};
  metadata = JpegMetadata{};
  return false;
}

bool EncodeJpeg(const Image32& image, int quality, const JpegMetadata& metadata, bool withExif,
                std::vector<uint8_t>& out) {
  out.clear();
  if (!image.Valid() || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) return false;
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  InitErrors(errors);
  cinfo.err = &errors.pub;
  // Room for any encoding of the picture, so the library never moves the buffer
  // (a move during a failed encode would leave us a stale pointer).
  unsigned long size = static_cast<unsigned long>(image.pixels.size()) * 4 + 131072;
  auto* buffer = static_cast<unsigned char*>(std::malloc(size));
  if (buffer == nullptr) return false;
  const int rc = EncodeInto(cinfo, errors, image, quality, metadata, withExif, &buffer, &size);
  jpeg_destroy_compress(&cinfo);
  if (rc == 0 && buffer != nullptr) out.assign(buffer, buffer + size);
  std::free(buffer);
  return rc == 0 && !out.empty();
}

}  // namespace kv
