#include "optimize/media/image_step.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/swf_table.h"
#include "core/bitmaps.h"
#include "core/container_codec.h"
#include "core/control_tags.h"
#include "core/movie.h"
#include "core/tag_catalogue.h"
#include "core/text_format.h"
#include "optimize/media/bitmap_scale.h"
#include "optimize/media/define_bits_conversion.h"
#include "optimize/media/gif_codec.h"
#include "optimize/media/jpeg_codec.h"
#include "optimize/media/lossless_codec.h"
#include "optimize/media/png_codec.h"
#include "optimize/step_context.h"

namespace kv {

namespace {

// Holds zlib bytes as the packed form of a dump (written as they are).
void HoldPacked(CZDumpItem& dump, std::span<const uint8_t> packed, size_t inflatedSize) {
  dump.SetInflatedBytes({});
  dump.SetPacked(true);
  dump.SetBytes(packed);
  dump.SetExpectedSize(static_cast<int>(inflatedSize));
}

// The bytes a dump takes in the file.
uint64_t PackedSize(const CZDumpItem& dump, int zopfliIterations) {
  if (dump.IsPacked()) return dump.Bytes().size();
  std::vector<uint8_t> packed;
  return ZlibCompress(dump.Bytes(), zopfliIterations, packed) ? packed.size() : dump.Bytes().size();
}

// How the bitmap may be shrunk: the wanted factors, once LimitScale has narrowed them.
struct Shrink {
  bool wanted = false;
  double fx = 1;
  double fy = 1;
};

// What a re-encoding did to the bitmap's size: the factors the fills must follow.
struct Outcome {
  bool resized = false;
  double fx = 1;
  double fy = 1;
};

class ImageStep {
 public:
  ImageStep(CSWF& movie, CSWFTable& table, const ImageParams& params, int zopfliIterations,
            const ImageLog& log)
      : movie_(movie), table_(table), params_(params), zopfli_(zopfliIterations), log_(log) {}

  ImageStepStats Run() {
    const double k = 1 / (params_.ratio + 2);
    std::vector<uint8_t> done(65536, 0);
    const BitmapUses uses(movie_, table_);
    const CObjectList& bitmaps = table_.Bitmaps();
    // Tags that define the same id one after another share its fills: one shrink
    // factor cannot suit them all, so none of them is shrunk.
    std::vector<uint8_t> definitions(65536, 0);
    for (int i = 0; i < bitmaps.Count(); ++i)
      if (const auto* tag = static_cast<const CTag*>(bitmaps.Get(i)))
        definitions[CharacterId(*tag)] =
            static_cast<uint8_t>(std::min(definitions[CharacterId(*tag)] + 1, 2));
    if (!params_.keepMetadataTag) DropMetadata();
    PackSharedTables();
    for (int i = 0; i < bitmaps.Count(); ++i) {
      auto* tag = static_cast<CTag*>(bitmaps.Get(i));
      if (tag == nullptr) continue;
      const uint16_t id = CharacterId(*tag);
      const BitmapUse use = uses.For(id);
      if (!params_.lossy) {
        PackExactly(*tag, id, use);
        continue;
      }
      const std::optional<DisplayScale> scale = definitions[id] > 1 ? std::nullopt : MaxFillScale(use);
      Shrink shrink;
      if (params_.ratio > 0) {
        if (scale) {
          shrink.wanted = true;
          shrink.fx = scale->sx * k < 1.0 ? scale->sx * k : 0.99;
          shrink.fy = scale->sy * k < 1.0 ? scale->sy * k : 0.99;
        } else {
          Log(Format("Image %u: %s, so it keeps its size", id, WhyNoScale(use, definitions[id] > 1)));
        }
      }
      replaced_ = false;
      unchangedLogged_ = false;
      const Outcome outcome = Reencode(*tag, id, shrink);
      if (outcome.resized && params_.ratio > 0 && done[id] == 0) {
        CompensateFills(use, outcome.fx, outcome.fy);
        done[id] = 1;
      }
      // A new encoding is packed as tightly as this step packs; the others are
      // packed exactly where that is smaller.
      if (!replaced_) PackExactly(*tag, id, use);
    }
    PackJpeg4Tags();
    if (stats_.packed > 0)
      Log(Format("Images packed exactly (the same pixels): %d (%d as PNG), %llu bytes saved", stats_.packed,
                 stats_.asPng, static_cast<unsigned long long>(stats_.packedSaving)));
    if (stats_.images > 0)
      Log(Format(
          "Images: %d of %d encoded anew (%d resized, %d as JPEG), %d left as they were; %llu -> %llu bytes",
          stats_.replaced, stats_.images, stats_.resized, stats_.toJpeg, stats_.undecodable,
          static_cast<unsigned long long>(stats_.bytesBefore),
          static_cast<unsigned long long>(stats_.bytesAfter)));
    return stats_;
  }

 private:
  static uint16_t CharacterId(const CTag& tag) {
    switch (tag.GetClassId()) {
      case kClassDefineBitsTag:
        return static_cast<const CDefineBitsTag&>(tag).characterId;
      case kClassDefineBitsJPEG2Tag:
        return static_cast<const CDefineBitsJPEG2Tag&>(tag).characterId;
      case kClassDefineBitsJPEG3Tag:
        return static_cast<const CDefineBitsJPEG3Tag&>(tag).characterId;
      default:
        return static_cast<const CBitsLossLessTag&>(tag).characterId;
    }
  }

  static const char* WhyNoScale(const BitmapUse& use, bool definedAgain) {
    if (definedAgain) return "defined again";
    if (use.shownOtherwise) return "shown at its own size, not only through fills";
    if (use.matrices.empty()) return "drawn by no fill";
    return "its fills draw it at a zero scale";
  }

  Outcome Reencode(CTag& tag, uint16_t id, Shrink shrink) {
    switch (tag.GetClassId()) {
      case kClassDefineBitsJPEG2Tag:
        return Jpeg2(static_cast<CDefineBitsJPEG2Tag&>(tag), id, shrink);
      case kClassDefineBitsJPEG3Tag:
        return Jpeg3(static_cast<CDefineBitsJPEG3Tag&>(tag), id, shrink);
      case kClassDefineBitsLossLessTag:
      case kClassDefineBitsLossLess2Tag:
        return Lossless(static_cast<CBitsLossLessTag&>(tag), id, shrink);
      default:
        // DefineBits needs tables that no longer travel with it: left as it is.
        if (!hasTables_) Log(Format("Image %u left as it is: the movie has no JPEG tables for it", id));
        return {};
    }
  }

  void Log(const std::string& line) const {
    if (log_) log_(line);
  }

  void CountUnchanged(uint64_t bytes) {
    ++stats_.images;
    ++stats_.undecodable;
    stats_.bytesBefore += bytes;
    stats_.bytesAfter += bytes;
  }

  void Unchanged(uint16_t id, uint64_t bytes, const std::string& why) {
    CountUnchanged(bytes);
    Log(Format("Image %u left as it is: %s", id, why.c_str()));
    unchangedLogged_ = true;
  }

  void Counted(uint64_t before, uint64_t after) {
    ++stats_.images;
    stats_.bytesBefore += before;
    stats_.bytesAfter += after;
  }

  // Shrinks the picture by the factors narrowed by LimitScale. False (the picture
  // unchanged) when the size would not change or the scaler refuses it.
  bool ShrinkImage(Image32& image, uint16_t id, const Shrink& wanted, Outcome& outcome) {
    if (!wanted.wanted) return false;
    double fx = wanted.fx;
    double fy = wanted.fy;
    LimitScale(image.width, image.height, fx, fy);
    const int w = NearestSize(image.width * fx);
    const int h = NearestSize(image.height * fy);
    if (w <= 0 || h <= 0 || (w == image.width && h == image.height)) return false;
    Image32 smaller;
    if (!Resample(image, w, h, smaller)) {
      Log(Format("Image %u: %d x %d pixels could not be resampled to %d x %d; it keeps its size", id,
                 image.width, image.height, w, h));
      return false;
    }
    // The fills follow the size the bitmap really got.
    outcome.resized = true;
    outcome.fx = static_cast<double>(w) / image.width;
    outcome.fy = static_cast<double>(h) / image.height;
    image = std::move(smaller);
    return true;
  }

  // Decodes the JPEG bytes of a JPEG2 or JPEG3 tag; false with a log line.
  bool DecodeTagJpeg(const CJPEGDataWithTableItem& data, uint16_t id, uint64_t bytes, Image32& image,
                     JpegMetadata& metadata) {
    const EmbeddedImageInfo info = data.Inspect();
    if (info.format == EmbeddedImageFormat::kPng) {
      // Never encoded lossily; the exact packing below may make it smaller.
      CountUnchanged(bytes);
      return false;
    }
    if (info.format == EmbeddedImageFormat::kGif) {
      Unchanged(id, bytes, "it holds a GIF image");
      return false;
    }
    std::string error;
    if (!DecodeJpeg(data.Decodable(), image, metadata, error)) {
      Unchanged(id, bytes, "the JPEG data does not decode (" + error + ")");
      return false;
    }
    return true;
  }

  Outcome Jpeg2(CDefineBitsJPEG2Tag& tag, uint16_t id, const Shrink& shrink) {
    const uint64_t before = tag.Jpeg().Bytes().size();
    Image32 image;
    JpegMetadata metadata;
    if (!DecodeTagJpeg(tag.Jpeg(), id, before, image, metadata)) return {};
    Outcome outcome;
    ShrinkImage(image, id, shrink, outcome);
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(image, params_.jpegQuality, metadata, params_.keepMetadata, jpeg)) {
      Unchanged(id, before, "the JPEG encoder failed");
      return {};
    }
    if (jpeg.size() >= before) {
      Counted(before, before);
      return {};
    }
    tag.Jpeg().SetBytes(jpeg);
    Counted(before, jpeg.size());
    Replaced(outcome);
    return outcome;
  }

  Outcome Jpeg3(CDefineBitsJPEG3Tag& tag, uint16_t id, const Shrink& shrink) {
    const uint64_t jpegBefore = tag.Jpeg().Bytes().size();
    const uint64_t alphaBefore = PackedSize(tag.Alpha(), zopfli_);
    const uint64_t before = jpegBefore + alphaBefore;
    Image32 image;
    JpegMetadata metadata;
    if (!DecodeTagJpeg(tag.Jpeg(), id, before, image, metadata)) return {};
    std::vector<uint8_t> plane;
    if (!tag.AlphaPlane(plane) || plane.size() != image.pixels.size()) {
      Unchanged(id, before, "its alpha data does not inflate to one byte per pixel");
      return {};
    }
    InstallAlpha(image, plane);
    Outcome outcome;
    ShrinkImage(image, id, shrink, outcome);
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(image, params_.jpegQuality, metadata, params_.keepMetadata, jpeg)) {
      Unchanged(id, before, "the JPEG encoder failed");
      return {};
    }
    if (jpeg.size() >= jpegBefore) {
      Counted(before, before);
      return {};
    }
    const std::vector<uint8_t> alpha = ExtractAlpha(image);
    std::vector<uint8_t> packed;
    if (!ZlibCompress(alpha, zopfli_, packed)) {
      Unchanged(id, before, "its alpha data could not be compressed");
      return {};
    }
    tag.Jpeg().SetBytes(jpeg);
    uint64_t alphaAfter = alphaBefore;
    // The same alpha plane is packed again only when that is smaller.
    if (outcome.resized || packed.size() < alphaBefore) {
      HoldPacked(tag.Alpha(), packed, alpha.size());
      alphaAfter = packed.size();
    }
    Counted(before, jpeg.size() + alphaAfter);
    Replaced(outcome);
    return outcome;
  }

  Outcome Lossless(CBitsLossLessTag& tag, uint16_t id, Shrink shrink) {
    CBitsLossLessItem& record = tag.Bitmap();
    const bool withAlpha = record.HasAlpha();
    const uint64_t before = PackedSize(record.Data(), zopfli_);
    LosslessPixels pixels;
    std::string error;
    if (!DecodeLossless(record, pixels, error)) {
      Unchanged(id, before, error);
      return {};
    }
    const uint8_t format = record.format;
    // Colour-mapped images with alpha are never resized.
    if (withAlpha && format == CBitsLossLessItem::kColorMapped8) shrink.wanted = false;
    Outcome outcome;
    if (shrink.wanted) {
      Image32 image = pixels.As32();
      Outcome resized;
      if (ShrinkImage(image, id, shrink, resized)) {
        if (!pixels.paletted) {
          pixels.direct = std::move(image);
          outcome = resized;
        } else if (Image8 indexed; ToImage8(image, withAlpha, indexed)) {
          pixels.indexed = std::move(indexed);
          outcome = resized;
        } else {
          Log(Format("Image %u: no palette could be chosen for the smaller picture; it keeps its size", id));
        }
      }
    }
    if (params_.forceJpeg) {
      const bool keepAlpha =
          withAlpha && (format == CBitsLossLessItem::kColorMapped8 || format == CBitsLossLessItem::kRgb32);
      const std::optional<uint64_t> after =
          keepAlpha ? ReplaceWithJpeg3(tag, pixels.As32()) : ReplaceWithJpeg2(tag, pixels.As32());
      if (!after) {
        Unchanged(id, before, "it could not be encoded as JPEG");
        return {};
      }
      ++stats_.toJpeg;
      Counted(before, *after);
      Replaced(outcome);
      return outcome;
    }
    const std::vector<uint8_t> raw = EncodeLossless(format, withAlpha, pixels);
    std::vector<uint8_t> packed;
    if (!ZlibCompress(raw, zopfli_, packed)) {
      Unchanged(id, before, "its pixels could not be compressed");
      return {};
    }
    // A bitmap of the same size keeps its old encoding unless the new one is smaller.
    if (!outcome.resized && packed.size() >= before) {
      Counted(before, before);
      return {};
    }
    record.format = format;
    record.width = static_cast<uint16_t>(pixels.Width());
    record.height = static_cast<uint16_t>(pixels.Height());
    record.colorTableSize = format == CBitsLossLessItem::kColorMapped8 ? 255 : 0;
    HoldPacked(record.Data(), packed, raw.size());
    Counted(before, packed.size());
    Replaced(outcome);
    return outcome;
  }

  // The exact packings: each replaces the old bytes only when smaller and when
  // the decoded pixels are the same.
  void PackExactly(CTag& tag, uint16_t id, const BitmapUse& use) {
    switch (tag.GetClassId()) {
      case kClassDefineBitsJPEG2Tag:
        // An image made self-contained from the shared tables is packed already.
        if (std::find(selfContained_.begin(), selfContained_.end(), &tag) != selfContained_.end()) break;
        PackJpeg(static_cast<CDefineBitsJPEG2Tag&>(tag).Jpeg(), id);
        break;
      case kClassDefineBitsJPEG3Tag:
        PackJpeg(static_cast<CDefineBitsJPEG3Tag&>(tag).Jpeg(), id);
        PackAlpha(static_cast<CDefineBitsJPEG3Tag&>(tag).Alpha(), id);
        break;
      case kClassDefineBitsLossLessTag:
      case kClassDefineBitsLossLess2Tag:
        PackLossless(static_cast<CBitsLossLessTag&>(tag).Bitmap(), id);
        if (params_.losslessToPng) PackAsPng(static_cast<CBitsLossLessTag&>(tag), use);
        break;
      default:
        break;
    }
  }

  // An opaque lossless bitmap as a PNG of the same pixels inside a DefineBitsJPEG2,
  // when that takes fewer bytes. Scripts get an opaque BitmapData from a JPEG2 and
  // a transparent one from a DefineBitsLossless2 (its `transparent` flag, the alpha
  // setPixel32 keeps), so a Lossless2 goes only when no script can name it.
  void PackAsPng(CBitsLossLessTag& tag, const BitmapUse& use) {
    if (movie_.Header().GetVersion() < kImageFileVersion) return;
    CBitsLossLessItem& record = tag.Bitmap();
    const bool withAlpha = record.HasAlpha();
    if (withAlpha && use.shownOtherwise) return;
    LosslessPixels pixels;
    std::string error;
    if (!DecodeLossless(record, pixels, error)) return;  // logged by the packing before
    Image32 image = pixels.As32();
    if (withAlpha) {
      if (std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return AlphaOf(p) != 255; }))
        return;
    } else {
      // Without alpha the spare byte of a pixel is not shown: the pixels are opaque.
      for (uint32_t& p : image.pixels) p |= 0xFF000000u;
    }
    // The tag bodies apart from the character id: format, size and table length
    // against the PNG bytes alone.
    const uint64_t header = record.format == CBitsLossLessItem::kColorMapped8 ? 6 : 5;
    const uint64_t before = header + record.Data().Bytes().size();
    std::vector<uint8_t> png;
    if (!PngSmallerThan(image, before, png)) return;
    // The container deflates the tags again, and a loosely packed record shrinks
    // there more than a PNG does.
    if (QuickZlibSize(png) >= QuickZlibSize(record.Data().Bytes())) return;
    auto jpeg2 = std::make_unique<CDefineBitsJPEG2Tag>(&movie_, tag.GetLevel());
    jpeg2->SetTagCode(kTagDefineBitsJPEG2);
    jpeg2->characterId = tag.characterId;
    jpeg2->Jpeg().SetBytes(png);
    if (!ReplaceTag(movie_, table_, tag, std::move(jpeg2))) return;
    ++stats_.asPng;
    Packed(before, png.size());
  }

  void Packed(uint64_t before, uint64_t after) {
    ++stats_.packed;
    stats_.packedSaving += before - after;
  }

  // A PNG payload written again, or a GIF one as a PNG, with the same pixels.
  using PngRepack = bool (*)(std::span<const uint8_t>, std::vector<uint8_t>&, std::string&);
  void PackAsSmallerPng(CJPEGDataWithTableItem& data, uint16_t id, PngRepack repack, const char* kind) {
    std::vector<uint8_t> png;
    std::string error;
    if (!repack(data.Bytes(), png, error)) {
      if (!error.empty()) Log(Format("Image %u: %s left as it is: %s", id, kind, error.c_str()));
      return;
    }
    const uint64_t before = data.Bytes().size();
    data.SetBytes(png);
    Packed(before, png.size());
  }

  // Progressive JPEG is read by every player that reads images as whole files;
  // below that version only when the user asks for it.
  bool MayBeProgressive() const {
    return params_.jpegProgressive || movie_.Header().GetVersion() >= kImageFileVersion;
  }

  void PackJpeg(CJPEGDataWithTableItem& data, uint16_t id) {
    const EmbeddedImageFormat format = data.Inspect().format;
    if (format == EmbeddedImageFormat::kPng) return PackAsSmallerPng(data, id, SmallerPng, "PNG");
    if (format == EmbeddedImageFormat::kGif) return PackAsSmallerPng(data, id, PngOfGif, "GIF");
    if (format != EmbeddedImageFormat::kJpeg) return;
    const std::vector<uint8_t> decodable = data.Decodable();
    std::vector<uint8_t> jpeg;
    std::string error;
    if (!TranscodeJpeg(decodable, MayBeProgressive(), jpeg, error)) {
      Log(Format("Image %u: JPEG left as it is: %s", id, error.c_str()));
      return;
    }
    const uint64_t before = data.Bytes().size();
    if (jpeg.size() >= before) return;
    Image32 old, now;
    JpegMetadata metadata;
    if (!DecodeJpeg(decodable, old, metadata, error) || !DecodeJpeg(jpeg, now, metadata, error) ||
        old.width != now.width || old.height != now.height || old.pixels != now.pixels) {
      Log(Format("Image %u: the JPEG packed again does not give the same pixels; left as it is", id));
      return;
    }
    data.SetBytes(jpeg);
    Packed(before, jpeg.size());
  }

  // DefineBitsJPEG4 (SWF 10: id, alpha offset, deblocking, image, zlib alpha) is
  // kept as raw bytes by the reader; its image and alpha are packed exactly as
  // those of a JPEG3, the deblocking value kept.
  void PackJpeg4Tags() {
    CObjectList& tags = movie_.Tags().Elements();
    for (int i = 0; i < tags.Count(); ++i) {
      auto* tag = As<CUnKnownTag>(tags.Get(i));
      if (tag != nullptr && tag->GetTagCode() == kTagDefineBitsJPEG4) PackJpeg4(tag->Body());
    }
  }

  void PackJpeg4(CDumpItem& body) {
    const std::span<const uint8_t> bytes = body.Bytes();
    constexpr size_t kHeader = 8;
    if (bytes.size() < kHeader) return;
    const uint16_t id = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    const uint32_t imageSize = static_cast<uint32_t>(bytes[2] | bytes[3] << 8 | bytes[4] << 16) |
                               static_cast<uint32_t>(bytes[5]) << 24;
    if (imageSize > bytes.size() - kHeader) {
      Log(Format("Image %u: its image runs past the end of the tag; left as it is", id));
      return;
    }
    CJPEGDataWithTableItem image;
    image.SetBytes(bytes.subspan(kHeader, imageSize));
    CZDumpItem alpha;
    HoldPacked(alpha, bytes.subspan(kHeader + imageSize), 0);
    const size_t imageBefore = image.Bytes().size();
    const size_t alphaBefore = alpha.Bytes().size();
    PackJpeg(image, id);
    if (!alpha.IsEmpty()) PackAlpha(alpha, id);
    if (image.Bytes().size() == imageBefore && alpha.Bytes().size() == alphaBefore) return;
    std::vector<uint8_t> packed(bytes.begin(), bytes.begin() + kHeader);
    const uint32_t size = static_cast<uint32_t>(image.Bytes().size());
    for (int k = 0; k < 4; ++k) packed[2 + k] = static_cast<uint8_t>(size >> (8 * k));
    packed.insert(packed.end(), image.Bytes().begin(), image.Bytes().end());
    packed.insert(packed.end(), alpha.Bytes().begin(), alpha.Bytes().end());
    body.SetBytes(packed);
  }

  void PackAlpha(CZDumpItem& alpha, uint16_t id) {
    if (!alpha.IsPacked() || alpha.IsEmpty()) return;
    std::vector<uint8_t> plane;
    if (!InflateZlib(alpha.Bytes(), kMaxInflatedBytes, &plane).complete) {
      Log(Format("Image %u: its alpha data does not inflate; left as it is", id));
      return;
    }
    // Data left to the container needs no deflating; a smaller deflated form
    // would only make leaving it harder.
    if (LeaveToTheContainer(alpha, plane, id)) return;
    std::vector<uint8_t> packed;
    const uint64_t before = alpha.Bytes().size();
    // As for lossless data: a quick encoding far larger than the old one rules out a gain.
    if (QuickZlibSize(plane) <= before + before / 8 &&
        ZlibCompress(plane, zopfli_, packed, kDeflateBitmaps) && packed.size() < before) {
      HoldPacked(alpha, packed, plane.size());
      Packed(before, packed.size());
    }
  }

  void PackLossless(CBitsLossLessItem& record, uint16_t id) {
    if (!record.Data().IsPacked()) return;  // encoded by this step already
    // As for alpha planes: the pixels left to the container as they are need no
    // deflating. Otherwise only another format could still be left to it.
    std::vector<uint8_t> pixels;
    if (lzmaBody_ && record.Pixels(pixels) && LeaveToTheContainer(record.Data(), pixels, id)) return;
    const uint64_t before = record.Data().Bytes().size();
    const uint8_t format = record.format;
    LosslessPacking packing;
    std::string error;
    if (SmallerLosslessPacking(record, zopfli_, before, packing, error)) {
      record.format = packing.format;
      record.colorTableSize = packing.colorTableSize;
      HoldPacked(record.Data(), packing.packed, packing.raw.size());
      Packed(before, packing.packed.size());
      if (packing.format != format) LeaveToTheContainer(record.Data(), packing.raw, id);
    } else if (!error.empty() && !unchangedLogged_) {
      Log(Format("Image %u left as it is: %s", id, error.c_str()));
    }
  }

  // In a movie the container packs with LZMA, data deflated inside a tag is data
  // LZMA cannot pack again, while the bytes themselves it packs far better, and
  // with the rest of the movie in view: the tag then holds them in stored zlib
  // blocks, when a quick LZMA encoding of them alone is already clearly smaller
  // than the deflated form.
  // True when the data is left to the container now.
  bool LeaveToTheContainer(CZDumpItem& dump, std::span<const uint8_t> raw, uint16_t id) {
    if (!lzmaBody_ || raw.empty()) return false;
    // The container packs what it is left with LZMA's strongest search, at about
    // a megabyte a second: a movie leaves it 16 megabytes at most, and only
    // where the gain is worth the time. The quick encoding's gain is a low bound
    // (the strongest one on as3.swf's bitmap: 20 KB where the quick one sees 7).
    constexpr size_t kGainPerByte = 256;  // at least a byte saved for this many packed again
    constexpr size_t kMostLeft = size_t{16} << 20;
    if (raw.size() > kMostLeft - leftBytes_) return false;
    const uint64_t packed = dump.Bytes().size();
    const size_t lzma = QuickLzmaSize(raw);
    if (lzma == 0 || lzma >= packed || packed - lzma < raw.size() / kGainPerByte) return false;
    std::vector<uint8_t> stored;
    if (!ZlibStored(raw, stored)) return false;
    HoldPacked(dump, stored, raw.size());
    leftBytes_ += raw.size();
    ++stats_.leftToContainer;
    Log(Format("Image %u: %zu bytes of data left to the LZMA container (deflated: %llu, a quick LZMA: %zu)",
               id, raw.size(), static_cast<unsigned long long>(packed), lzma));
    return true;
  }

  // Images that share the movie's JPEGTables cannot get tables of their own
  // while they stay DefineBits: all of them become self-contained DefineBitsJPEG2
  // images with tables made for each, and the shared tables go, but only when
  // every one of them gives the same pixels and together they take fewer bytes.
  void PackSharedTables() {
    CObjectList& tags = movie_.Tags().Elements();
    int tablesAt = -1;
    int tablesTags = 0;
    for (int i = 0; i < tags.Count(); ++i)
      if (As<CJPEGTablesTag>(tags.Get(i)) != nullptr) {
        tablesAt = i;
        ++tablesTags;
      }
    hasTables_ = tablesTags > 0;
    if (movie_.Header().GetVersion() < 2) return;  // DefineBitsJPEG2 came with SWF 2
    // With several tables tags, which one an image takes is not certain: left alone.
    if (tablesTags != 1) return;
    const CSWFObject* tablesTag = tags.Get(tablesAt);
    const std::span<const uint8_t> tables = static_cast<const CJPEGTablesTag*>(tablesTag)->Jpeg().Bytes();
    uint64_t before = tables.size();
    uint64_t after = 0;
    std::vector<std::pair<CDefineBitsTag*, std::vector<uint8_t>>> images;
    for (int i = 0; i < tags.Count(); ++i) {
      auto* bits = As<CDefineBitsTag>(tags.Get(i));
      if (bits == nullptr) continue;
      const std::vector<uint8_t> joined = DecodableJpeg(JoinJpegTables(tables, bits->Jpeg().Bytes()));
      std::vector<uint8_t> jpeg;
      std::string error;
      Image32 old, now;
      JpegMetadata metadata;
      if (!TranscodeJpeg(joined, MayBeProgressive(), jpeg, error) ||
          !DecodeJpeg(joined, old, metadata, error) || !DecodeJpeg(jpeg, now, metadata, error) ||
          old.width != now.width || old.height != now.height || old.pixels != now.pixels) {
        Log(
            Format("Image %u: its JPEG with the shared tables cannot be packed exactly (%s); the images that "
                   "share the tables are left as they are",
                   bits->characterId, error.empty() ? "other pixels" : error.c_str()));
        return;
      }
      // A DefineBitsJPEG2 tag carries its image in the same place as DefineBits.
      before += bits->Jpeg().Bytes().size();
      after += jpeg.size();
      images.emplace_back(bits, std::move(jpeg));
    }
    if (images.empty() || after >= before) return;
    for (auto& [bits, jpeg] : images) {
      auto jpeg2 = std::make_unique<CDefineBitsJPEG2Tag>(&movie_, 255);
      jpeg2->SetTagCode(kTagDefineBitsJPEG2);
      jpeg2->characterId = bits->characterId;
      jpeg2->Jpeg().SetBytes(jpeg);
      const CTag* made = jpeg2.get();
      if (!ReplaceTag(movie_, table_, *bits, std::move(jpeg2))) return;
      selfContained_.push_back(made);
    }
    tags.RemoveAt(tags.IndexOf(tablesTag));
    stats_.packed += static_cast<int>(images.size());
    stats_.packedSaving += before - after;
    Log(Format("Images with shared JPEG tables: %zu made self-contained, %llu -> %llu bytes", images.size(),
               static_cast<unsigned long long>(before), static_cast<unsigned long long>(after)));
  }

  // The Metadata tag (an XMP description of the movie) shows nothing.
  void DropMetadata() {
    CObjectList& tags = movie_.Tags().Elements();
    int dropped = 0;
    for (int i = tags.Count() - 1; i >= 0; --i) {
      CSWFObject* tag = tags.Get(i);
      if (tag == nullptr) continue;
      if (tag->GetClassId() == kClassMetadataTag) {
        tags.RemoveAt(i);
        ++dropped;
      } else if (auto* attributes = As<CFileAttributesTag>(tag)) {
        attributes->hasMetadata = false;
      }
    }
    if (dropped > 0) Log(Format("Metadata: %d tag%s removed", dropped, dropped == 1 ? "" : "s"));
  }

  void Replaced(const Outcome& outcome) {
    replaced_ = true;
    ++stats_.replaced;
    if (outcome.resized) ++stats_.resized;
  }

  // The JPEG image bytes of a lossless bitmap's pixels, or empty.
  std::vector<uint8_t> JpegOf(const Image32& image) const {
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(image, params_.jpegQuality, JpegMetadata{}, false, jpeg)) jpeg.clear();
    return jpeg;
  }

  // The lossless tag becomes a DefineBitsJPEG2; the bytes it now takes, or empty.
  std::optional<uint64_t> ReplaceWithJpeg2(CBitsLossLessTag& tag, const Image32& image) {
    std::vector<uint8_t> jpeg = JpegOf(image);
    if (jpeg.empty()) return std::nullopt;
    auto jpeg2 = std::make_unique<CDefineBitsJPEG2Tag>(&movie_, tag.GetLevel());
    jpeg2->SetTagCode(kTagDefineBitsJPEG2);
    jpeg2->characterId = tag.characterId;
    jpeg2->Jpeg().SetBytes(jpeg);
    if (!ReplaceTag(movie_, table_, tag, std::move(jpeg2))) return std::nullopt;
    return jpeg.size();
  }

  // The lossless tag becomes a DefineBitsJPEG3 that keeps the alpha channel.
  std::optional<uint64_t> ReplaceWithJpeg3(CBitsLossLessTag& tag, const Image32& image) {
    std::vector<uint8_t> jpeg = JpegOf(image);
    const std::vector<uint8_t> alpha = ExtractAlpha(image);
    std::vector<uint8_t> packed;
    if (jpeg.empty() || !ZlibCompress(alpha, zopfli_, packed)) return std::nullopt;
    auto jpeg3 = std::make_unique<CDefineBitsJPEG3Tag>(&movie_, tag.GetLevel());
    jpeg3->SetTagCode(kTagDefineBitsJPEG3);
    jpeg3->characterId = tag.characterId;
    jpeg3->Jpeg().SetBytes(jpeg);
    HoldPacked(jpeg3->Alpha(), packed, alpha.size());
    if (!ReplaceTag(movie_, table_, tag, std::move(jpeg3))) return std::nullopt;
    return jpeg.size() + packed.size();
  }

  CSWF& movie_;
  CSWFTable& table_;
  const ImageParams& params_;
  int zopfli_;
  const ImageLog& log_;
  ImageStepStats stats_;
  bool replaced_ = false;         // the bitmap being looked at got a new encoding
  bool unchangedLogged_ = false;  // and the log said already why it was left as it is
  bool hasTables_ = false;        // the movie holds a JPEGTables tag
  // The movie will be written as LZMA (ZWS): the container is set before this step.
  const bool lzmaBody_ = movie_.Header().GetContainer() == Container::kLzma;
  size_t leftBytes_ = 0;                    // data left to the LZMA container so far
  std::vector<const CTag*> selfContained_;  // DefineBitsJPEG2 tags made from the shared tables
};

}  // namespace

bool ReplaceTag(CSWF& movie, CSWFTable& table, CTag& old, std::unique_ptr<CTag> replacement) {
  CObjectList& tags = movie.Tags().Elements();
  const int at = tags.IndexOf(&old);
  if (at < 0 || replacement == nullptr) return false;
  table.ReplaceDefinition(&old, replacement.get());
  tags.Set(at, replacement.release());
  return true;
}

ImageStepStats OptimizeImages(CSWF& movie, const ImageParams& params, int zopfliIterations,
                              const ImageLog& log) {
  CSWFTable* table = GetTable(movie);
  if (table == nullptr) return {};
  return ImageStep(movie, *table, params, zopfliIterations, log).Run();
}

void MergeJpegTables(StepContext& context) {
  ConvertDefineBitsToDefineBitsJpeg2(context.movie);
}

void OptimizeImagesAction(StepContext& context) {
  OptimizeImages(context.movie, context.params.images, context.params.zopfliIterations, context.log);
}

}  // namespace kv
