#include "optimize/media/jpeg_codec.h"

// jpeglib.h needs the standard types first.
#include <jpeglib.h>
// After jpeglib.h: the error codes and ERREXIT.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "optimize/media/jpeg_scans.h"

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

// Where an encoding goes: a buffer grown with realloc, owned by whoever holds
// the struct (freed by them whatever happened, since a failed encoding jumps out
// of the library half-way).
struct MemoryDestination {
  jpeg_destination_mgr pub;
  unsigned char* data;
  size_t capacity;
  size_t size;
};

MemoryDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<MemoryDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  constexpr size_t kFirst = 64 << 10;
  if (d.data == nullptr) {
    d.data = static_cast<unsigned char*>(std::malloc(kFirst));
    if (d.data == nullptr) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d.capacity = kFirst;
  }
  d.pub.next_output_byte = d.data;
  d.pub.free_in_buffer = d.capacity;
}

boolean EmptyDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  auto* grown = static_cast<unsigned char*>(std::realloc(d.data, d.capacity * 2));
  if (grown == nullptr) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d.data = grown;
  d.pub.next_output_byte = d.data + d.capacity;
  d.pub.free_in_buffer = d.capacity;
  d.capacity *= 2;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = DestinationOf(cinfo);
  d.size = d.capacity - d.pub.free_in_buffer;
}

MemoryDestination NewDestination() {
  MemoryDestination d{};
  d.pub.init_destination = InitDestination;
  d.pub.empty_output_buffer = EmptyDestination;
  d.pub.term_destination = TermDestination;
  return d;
}

// Both halves of a transcoding share one error manager, as jpegtran's do.
// Returns 0 with the coefficients read, 1 after a library error or warning,
// 2 for a picture too large to hold.
int ReadCoefficients(jpeg_decompress_struct& src, jpeg_compress_struct& dst, ErrorManager& errors,
                     std::span<const uint8_t> bytes, jvirt_barray_ptr*& coefficients) {
  if (setjmp(errors.jump) != 0) return 1;
  jpeg_create_decompress(&src);
  jpeg_create_compress(&dst);
  jpeg_mem_src(&src, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&src, JPEG_APP0, 0xFFFF);
  jpeg_save_markers(&src, JPEG_APP0 + 14, 0xFFFF);
  jpeg_read_header(&src, TRUE);
  const uint64_t pixels = uint64_t{src.image_width} * src.image_height;
  if (pixels == 0 || pixels > kMaxImagePixels) return 2;
  coefficients = jpeg_read_coefficients(&src);
  return errors.warned ? 1 : 0;
}

// One encoding of the coefficients read: sequential without `scans`, else with
// that progressive script. 0 on success, 1 after a library error.
int WriteCoefficients(jpeg_decompress_struct& src, jpeg_compress_struct& dst, ErrorManager& errors,
                      jvirt_barray_ptr* coefficients, const jpeg_scan_info* scans, int scanCount,
                      MemoryDestination& out) {
  if (setjmp(errors.jump) != 0) return 1;
  jpeg_copy_critical_parameters(&src, &dst);
  dst.optimize_coding = TRUE;
  // The kept segments are copied as they stand, so every decoder takes the same
  // colour space from them as from the source; the library writes none of its own.
  dst.write_JFIF_header = FALSE;
  dst.write_Adobe_marker = FALSE;
  if (scanCount > 0) {
    dst.scan_info = scans;
    dst.num_scans = scanCount;
  }
  dst.dest = &out.pub;
  jpeg_write_coefficients(&dst, coefficients);
  for (jpeg_saved_marker_ptr m = src.marker_list; m != nullptr; m = m->next)
    if (IsKeptSegment(m)) jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
  jpeg_finish_compress(&dst);
  dst.dest = nullptr;
  return 0;
}

// The library's limit on the blocks of one unit of an interleaved scan.
constexpr int kMaxBlocksInUnit = 10;

// The coefficients read once, encoded as often as the search asks.
class Transcoder {
 public:
  explicit Transcoder(std::span<const uint8_t> bytes) {
    InitErrors(errors_);
    src_.err = &errors_.pub;
    dst_.err = &errors_.pub;
    status_ = ReadCoefficients(src_, dst_, errors_, bytes, coefficients_);
  }
  ~Transcoder() {
    std::free(best_.data);
    jpeg_destroy_compress(&dst_);
    jpeg_destroy_decompress(&src_);
  }
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  bool Read() const { return status_ == 0; }
  int Status() const { return status_; }
  const char* Message() const { return errors_.message; }
  int Components() const { return src_.num_components; }
  bool CanInterleave() const {
    int blocks = 0;
    for (int c = 0; c < src_.num_components; ++c)
      blocks += src_.comp_info[c].h_samp_factor * src_.comp_info[c].v_samp_factor;
    return src_.num_components <= MAX_COMPS_IN_SCAN && blocks <= kMaxBlocksInUnit;
  }

  // Encodes with the script (sequential when null), keeps the result when it is
  // the smallest so far, and hands the encoding to `measure` first.
  template <class Measure>
  bool Encode(const JpegScript* script, Measure&& measure) {
    std::vector<jpeg_scan_info> scans;
    if (script != nullptr)
      for (const JpegScan& s : *script) {
        jpeg_scan_info info{};
        info.comps_in_scan = s.count;
        for (size_t k = 0; k < s.count; ++k) info.component_index[k] = s.component[k];
        info.Ss = s.ss;
        info.Se = s.se;
        info.Ah = s.ah;
        info.Al = s.al;
        scans.push_back(info);
      }
    MemoryDestination out = NewDestination();
    const int rc = WriteCoefficients(src_, dst_, errors_, coefficients_, scans.data(),
                                     static_cast<int>(scans.size()), out);
    const bool ok = rc == 0 && !errors_.warned && out.size > 0;
    if (!ok) {
      jpeg_abort_compress(&dst_);
      dst_.dest = nullptr;
    }
    if (ok) measure(std::span<const uint8_t>(out.data, out.size));
    if (ok && (best_.data == nullptr || out.size < best_.size)) std::swap(best_, out);
    std::free(out.data);
    return ok;
  }
  bool Encode(const JpegScript* script) {
    return Encode(script, [](std::span<const uint8_t>) {});
  }

  std::span<const uint8_t> Best() const { return {best_.data, best_.size}; }

 private:
  jpeg_decompress_struct src_{};
  jpeg_compress_struct dst_{};
  ErrorManager errors_{};
  jvirt_barray_ptr* coefficients_ = nullptr;
  int status_ = 1;
  MemoryDestination best_ = NewDestination();
};

}  // namespace

bool TranscodeJpeg(std::span<const uint8_t> bytes, bool mayBeProgressive, std::vector<uint8_t>& out,
                   std::string& error) {
  out.clear();
  error.clear();
  if (bytes.empty()) {
    error = "no image data";
    return false;
  }
  Transcoder transcoder(bytes);
  bool ok = transcoder.Read() && transcoder.Encode(nullptr);
  if (ok && mayBeProgressive && transcoder.Components() <= 4) {
    JpegScanSearch search(transcoder.Components(), transcoder.CanInterleave());
    bool measured = true;
    std::vector<JpegScript> tried;
    for (size_t i = 0; i < search.Trials() && measured; ++i) {
      tried.push_back(search.Trial(i));
      bool matched = false;
      measured = transcoder.Encode(&tried.back(), [&](std::span<const uint8_t> b) {
        matched = search.Measure(i, b);
      }) && matched;
    }
    // A combination that is one of the trials is encoded already.
    const JpegScript best = measured ? search.Best() : JpegScript{};
    if (measured && std::find(tried.begin(), tried.end(), best) == tried.end()) transcoder.Encode(&best);
  }
  if (ok) out.assign(transcoder.Best().begin(), transcoder.Best().end());
  ok = ok && !out.empty();
  if (!ok)
    error = transcoder.Status() == 2          ? "the picture is too large"
            : transcoder.Message()[0] != '\0' ? transcoder.Message()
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
