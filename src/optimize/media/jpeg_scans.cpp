#include "optimize/media/jpeg_scans.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

struct Band {
  uint8_t ss, se, ah, al;
};

// The ways one component's AC coefficients are sent: a spectral split or none,
// with or without successive approximation (whose refinement scans come last).
// The sixth is the luma layout of libjpeg's simple progression, the fifth its
// chroma layout.
struct AcLayoutDef {
  uint8_t count;
  Band bands[4];
};
constexpr AcLayoutDef kAcLayouts[] = {
    {1, {{1, 63, 0, 0}}},
    {2, {{1, 5, 0, 0}, {6, 63, 0, 0}}},
    {2, {{1, 2, 0, 0}, {3, 63, 0, 0}}},
    {2, {{1, 8, 0, 0}, {9, 63, 0, 0}}},
    {2, {{1, 63, 0, 1}, {1, 63, 1, 0}}},
    {4, {{1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {1, 63, 1, 0}}},
    {3, {{1, 8, 0, 1}, {9, 63, 0, 1}, {1, 63, 1, 0}}},
    {3, {{1, 2, 0, 1}, {3, 63, 0, 1}, {1, 63, 1, 0}}},
};

// The DC coefficients: in one scan of all components or one scan each, sent
// whole or with their lowest bit in a refinement scan after the AC scans.
struct DcLayoutDef {
  bool interleaved;
  bool refined;
};
constexpr DcLayoutDef kDcLayouts[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// The scripts encoded: the AC layout of the luma component and of the others,
// and the DC layout (one scan each where one scan of all is not allowed). The
// first is libjpeg's simple progression, so the result is never larger than it;
// the others hold the layouts that were cheapest most often on the images of
// the corpus. Every script costs a whole encoding: with all eight layouts tried
// each way (eight scripts) those images came out only 0.06 % smaller.
struct TrialDef {
  uint8_t luma;
  uint8_t chroma;
  uint8_t dc;
};
constexpr TrialDef kTrials[] = {{5, 4, 1}, {2, 0, 0}, {6, 2, 2}};

constexpr size_t kUnmeasured = std::numeric_limits<size_t>::max();

bool IsMarkerInData(uint8_t b) {
  return b != 0x00 && !(b >= 0xD0 && b <= 0xD7);  // stuffed zero and restart markers belong to the data
}

}  // namespace

std::vector<size_t> ScanSizes(std::span<const uint8_t> b) {
  constexpr uint8_t kDht = 0xC4, kSos = 0xDA, kEoi = 0xD9;
  std::vector<size_t> sizes;
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return {};
  size_t pos = 2;
  size_t tables = 0;
  while (pos + 1 < b.size()) {
    if (b[pos] != 0xFF) return {};
    const uint8_t marker = b[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == kEoi) return sizes;
    if (pos + 3 >= b.size()) return {};
    const size_t end = pos + 2 + (size_t{b[pos + 2]} << 8 | b[pos + 3]);
    if (end > b.size()) return {};
    if (marker == kDht) {
      tables += end - pos;
      pos = end;
      continue;
    }
    if (marker != kSos) {
      pos = end;
      continue;
    }
    size_t data = end;
    while (data + 1 < b.size() && !(b[data] == 0xFF && IsMarkerInData(b[data + 1]))) ++data;
    sizes.push_back(tables + (data - pos));
    tables = 0;
    pos = data;
  }
  return {};  // no end of image
}

JpegScanSearch::JpegScanSearch(int components, bool interleaveDc)
    : components_(std::clamp(components, 1, 4)), interleaveDc_(interleaveDc && components_ > 1) {
  dcCost_.assign(std::size(kDcLayouts), kUnmeasured);
  acCost_.assign(static_cast<size_t>(components_), std::vector<size_t>(std::size(kAcLayouts), kUnmeasured));
}

size_t JpegScanSearch::Trials() const {
  return std::size(kTrials);
}

size_t JpegScanSearch::DcChoice(size_t trial) const {
  const size_t d = kTrials[trial % std::size(kTrials)].dc;
  // Without an interleaved scan, each component's DC goes alone, refined or not as asked.
  return kDcLayouts[d].interleaved && !interleaveDc_ ? d + 2 : d;
}

size_t JpegScanSearch::AcChoice(size_t trial, size_t component) const {
  const TrialDef& t = kTrials[trial % std::size(kTrials)];
  return component == 0 ? t.luma : t.chroma;
}

JpegScanSearch::Part JpegScanSearch::DcLayout(size_t choice) const {
  const DcLayoutDef& def = kDcLayouts[choice];
  Part part;
  const auto add = [&](JpegScript& to, uint8_t ah, uint8_t al) {
    if (def.interleaved) {
      JpegScan scan{.count = static_cast<uint8_t>(components_), .ah = ah, .al = al};
      for (int c = 0; c < components_; ++c) scan.component[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
      to.push_back(scan);
    } else {
      for (int c = 0; c < components_; ++c)
        to.push_back({.count = 1, .component = {static_cast<uint8_t>(c)}, .ah = ah, .al = al});
    }
  };
  add(part.first, 0, def.refined ? 1 : 0);
  if (def.refined) add(part.refine, 1, 0);
  return part;
}

JpegScript JpegScanSearch::AcLayout(size_t l, uint8_t component) const {
  const AcLayoutDef& def = kAcLayouts[l % std::size(kAcLayouts)];
  JpegScript scans;
  for (uint8_t k = 0; k < def.count; ++k) {
    const Band& b = def.bands[k];
    scans.push_back({.count = 1, .component = {component}, .ss = b.ss, .se = b.se, .ah = b.ah, .al = b.al});
  }
  return scans;
}

JpegScript JpegScanSearch::Trial(size_t i) const {
  const Part dc = DcLayout(DcChoice(i));
  JpegScript script = dc.first;
  for (int c = 0; c < components_; ++c) {
    const JpegScript ac = AcLayout(AcChoice(i, static_cast<size_t>(c)), static_cast<uint8_t>(c));
    script.insert(script.end(), ac.begin(), ac.end());
  }
  script.insert(script.end(), dc.refine.begin(), dc.refine.end());
  return script;
}

bool JpegScanSearch::Measure(size_t i, std::span<const uint8_t> encoded) {
  const std::vector<size_t> sizes = ScanSizes(encoded);
  const Part dc = DcLayout(DcChoice(i));
  size_t scans = dc.first.size() + dc.refine.size();
  for (size_t c = 0; c < acCost_.size(); ++c) scans += kAcLayouts[AcChoice(i, c)].count;
  if (sizes.size() != scans) return false;
  size_t at = 0;
  const auto take = [&](size_t n) {
    size_t sum = 0;
    for (size_t k = 0; k < n; ++k) sum += sizes[at++];
    return sum;
  };
  size_t dcBytes = take(dc.first.size());
  for (size_t c = 0; c < acCost_.size(); ++c) {
    const size_t layout = AcChoice(i, c);
    size_t& cost = acCost_[c][layout];
    cost = std::min(cost, take(kAcLayouts[layout].count));
  }
  dcBytes += take(dc.refine.size());
  dcCost_[DcChoice(i)] = std::min(dcCost_[DcChoice(i)], dcBytes);
  return true;
}

JpegScript JpegScanSearch::Best() const {
  const auto cheapest = [](const std::vector<size_t>& costs) {
    return static_cast<size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
  };
  const Part dc = DcLayout(cheapest(dcCost_));
  JpegScript script = dc.first;
  for (size_t c = 0; c < acCost_.size(); ++c) {
    const JpegScript ac = AcLayout(cheapest(acCost_[c]), static_cast<uint8_t>(c));
    script.insert(script.end(), ac.begin(), ac.end());
  }
  script.insert(script.end(), dc.refine.begin(), dc.refine.end());
  return script;
}

size_t JpegScanSearch::BestScanBytes() const {
  size_t sum = *std::min_element(dcCost_.begin(), dcCost_.end());
  for (const auto& costs : acCost_) sum += *std::min_element(costs.begin(), costs.end());
  return sum;
}

}  // namespace kv
