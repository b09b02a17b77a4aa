/*
 * Holds the English texts of the interface panels as constant tables and turns them into the XML
 * text that the panels load. PanelCaptions picks the table of a panel and passes it to
 * CaptionsText for the item lists or to HelpText for the help topics. Both run each text through
 * the caller's translate function first and escape the result afterwards, so a translation may
 * contain characters such as '&'. CaptionsEnglishTexts walks the same tables, so a text added to
 * one of them also reaches the translation table.
 */
#include "gui/captions_files.h"

#include "core/markup_escape.h"

namespace kv {

namespace {

// The items of an entry are told apart only by their position once joined, so new ones must not be
// put in the middle. The empty ninth item of "captions" holds its place: the end of that line
// reads "Video;Other;;No".
const std::vector<CaptionEntry> kResult = {
    {"captions", {"Shapes", "Morphs", "Fonts", "Actions", "Images", "Sounds", "Video", "Other", "", "No"}},
    {"complete",
     {"FILE OPTIMIZED SUCCESSFULLY", "Original size", "Optimized size", "Optimization time", "errors",
      "warnings"}},
    {"preview",
     {"PREVIEW RESULTS", "Original size", "Optimized size", "Optimization time", "errors", "warnings"}},
    {"details",
     {"Click here to view detailed information", "Details", "Switch to original info",
      "Switch to optimized info"}},
    {"buttons", {"Show me the file", "Run SWF", "Ok, let me do this"}},
    {"zlib", {"No ZLib", "ZLib compressed"}},
    {"review", {"Actual size without ZLib", "Size on disk"}},
};

// Same form as the result table. An entry with a single item is written without any ';'.
const std::vector<CaptionEntry> kBatchRun = {
    {"progress", {"OPTIMIZING", "Total progress", "Current file"}},
    {"complete", {"OPTIMIZATION COMPLETE"}},
    {"cancel", {"OPTIMIZATION CANCELLED"}},
    {"error", {"OPTIMIZATION ERROR"}},
    {"titles", {"Total files", "Average ratio", "Total time", "Error files", "(view log)"}},
};

// Element names repeat here, so the entries form an ordered list and not a map: five "item"
// elements come out in this order, then two "logo_text" elements.
const std::vector<CaptionEntry> kTutorial = {
    {"item", {"Please, select the movie on top"}},
    {"item", {"Please, select target folder on top"}},
    {"item", {"Please, select desirable filename"}},
    {"item",
     {"Then, you can choose compression level: Best, Good, Basic or manually select options of custom "
      "compression"}},
    {"item", {"Finally, click on Preview or Compress"}},
    {"logo_text", {"Welcome to Kelvara 2.0"}},
    {"logo_text", {"your best source of numerous options to compress SWF movies"}},
};

// Topics of one chapter must stand next to each other, with the chapter number as the first field.
// HelpText compares neighbours only, so a topic of chapter 1 placed after chapter 2 would open a
// further chapter. A ';' inside a text is part of the text itself; nothing is joined here.
constexpr HelpTopic kHelp[] = {
    {0, "Optimize zero objects",
     "If an object has several points which are close to each other, they will be optimized to one. Close "
     "points "
     "will be deleted. This algorithm works with objects, fonts and shape styles."},
    {0, "ZLib compression",
     "Use ZLib compression to reduce the size of the movie whenever it is possible. ZLib is supported since "
     "Flash "
     "MX, so if your movie is intended for older versions, select 'Mandatory uncompress'."},
    {1, "Images compression ratio",
     "Compression ratio will resize original image to smaller size (use slider) and then zoom it back. It "
     "may lead "
     "to poorer quality, but much smaller size of the movie."},
    {1, "JPEG quality",
     "Quality option lets you make original image much smaller, but save the resolution. Attention, this may "
     "lead "
     "to losses in quality (as shown in a sample)."},
    {1, "Metadata / Force to JPEG",
     "Delete metadata: Images in a movie may contain metadata like author details, date, time, etc. You can "
     "delete "
     "this info to make SWF smaller.;Force JPEG: If an image is stored in PNG, BMP or GIF format, you may "
     "save more "
     "space by enabling mandatory conversion into JPEG."},
    {2, "Delete unnecessary points",
     "With 60% ratio most of the intermediate points are removed, and the curve looks like this;With 20% "
     "ratio 2 "
     "intermediate points are replaced with 1, and the curve looks like this;If you set the ratio to 0% the "
     "curve "
     "won't change"},
    {2, "Compress shapes & morphs",
     "Rescaling algorithm is used here. It reduces all of object's points to minimal matrix, which saves "
     "space and "
     "size, and then stretches the object to its original size."},
    {2, "Delete invisible shapes",
     "In case there are overlapping objects, this algorithm will delete those points which are invisible in "
     "the "
     "lower object."},
    {3, "Bitrate optimization",
     "Bitrate represents the level of stream compression specifying the bandwidth required for playback. "
     "Smaller "
     "bitrate saves space and size, but lowers the sound quality."},
    {3, "Frequency",
     "The higher the frequency is, the better the quality will be. But note, as the original frequency is "
     "unknown, setting a higher value may result in compressed file becoming bigger than the original. This "
     "is an option to experiment with."},
    {3, "Force, optimize, convert",
     "Note: compressed sounds will be saved in MP3 format.\r\nOptimize streaming sounds: enable optimization "
     "of "
     "streaming sounds, otherwise only event sounds are compressed. Convert to mono: if there's a stereo "
     "sound in "
     "the movie, converting it to mono will make the file smaller."},
    {4, "Video bitrate",
     "Bitrate represents the level of stream compression specifying the bandwidth required for playback. "
     "Smaller "
     "bitrate saves space and size, but lowers the video quality."},
    {4, "Video compression ratio",
     "Compression ratio will resize original video to smaller dimensions (use slider) and then zoom it back. "
     "It "
     "may lead to poorer quality, but much smaller size of the SWF."},
};

}  // namespace

// The spans returned here and below view tables that live as long as the program, so callers may
// keep them but cannot change them.
std::span<const CaptionEntry> ResultCaptions() {
  return kResult;
}
std::span<const CaptionEntry> BatchRunCaptions() {
  return kBatchRun;
}
std::span<const CaptionEntry> TutorialCaptions() {
  return kTutorial;
}
std::span<const HelpTopic> HelpTopics() {
  return kHelp;
}

// Writes one line per entry, in table order, with CRLF line ends. Element names go in unescaped,
// so they must be valid XML names.
std::string CaptionsText(std::span<const CaptionEntry> entries, const TranslateText& translate) {
  std::string out = "<text>\r\n";
  for (const auto& e : entries) {
    std::string joined;
    // Translates item by item, then joins: "Total progress" and "Current file" become "Total
    // progress;Current file". A ';' within a translation would read as one more separator. The
    // empty item goes through translate too, which keeps the number of separators right.
    for (size_t i = 0; i < e.items.size(); ++i) joined += (i ? ";" : "") + translate(e.items[i]);
    // The joined text is escaped as a whole, after translation, so '&' and '<' from a language
    // file cannot break the element.
    out += "<" + std::string(e.element) + ">" + EscapeMarkup(joined, Markup::kXml) + "</" +
           std::string(e.element) + ">\r\n";
  }
  return out + "</text>";
}

// Builds the chapters from the flat topic list in one pass; the chapter numbers themselves are not
// written.
std::string HelpText(std::span<const HelpTopic> topics, const TranslateText& translate) {
  std::string out = "<help>\r\n";
  if (topics.empty()) return out;
  out += "<chapter>\r\n";
  for (size_t i = 0; i < topics.size(); ++i) {
    // A change of number closes one chapter and opens the next. With the numbers 0, 0, 1 the break
    // comes before the third topic; the help table has the numbers 0 to 4 and so gives five
    // chapters.
    if (i > 0 && topics[i].chapter != topics[i - 1].chapter) out += "</chapter>\r\n<chapter>\r\n";
    // The title stands in an attribute between double quotes and the text in the element body;
    // both are escaped after translation.
    out += "     <topic title=\"" + EscapeMarkup(translate(topics[i].title), Markup::kXml) + "\">" +
           EscapeMarkup(translate(topics[i].text), Markup::kXml) + "</topic>\r\n";
  }
  return out + "</chapter>\r\n</help>";
}

// The switch has no default, so a compiler that checks enum switches can report a panel added to
// CaptionsPanel but not handled here.
std::string PanelCaptions(CaptionsPanel panel, const TranslateText& translate) {
  switch (panel) {
    case CaptionsPanel::kResult:
      return CaptionsText(kResult, translate);
    case CaptionsPanel::kHelp:
      return HelpText(kHelp, translate);
    case CaptionsPanel::kBatchRun:
      return CaptionsText(kBatchRun, translate);
    case CaptionsPanel::kTutorial:
      return CaptionsText(kTutorial, translate);
  }
  // Reached only with a value outside the enumerators.
  return {};
}

// The views point at string literals and stay valid. A text used twice, such as "Original size",
// is returned twice.
std::vector<std::string_view> CaptionsEnglishTexts() {
  std::vector<std::string_view> out;
  // Goes over pointers, so the tables are not copied. Empty items only hold a place and have
  // nothing to translate, so they are left out.
  for (const auto* list : {&kResult, &kBatchRun, &kTutorial})
    for (const auto& e : *list)
      for (const auto item : e.items)
        if (!item.empty()) out.push_back(item);
  // Chapter numbers hold no text; title and text are separate keys, as HelpText translates them
  // separately.
  for (const auto& t : kHelp) {
    out.push_back(t.title);
    out.push_back(t.text);
  }
  return out;
}

}  // namespace kv
