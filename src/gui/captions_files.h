// The captions files of the interface panels: the result panel, the batch run
// panel and the tutorial take "<text>" files of translated items, the settings
// help a "<help>" file of topics. Texts are XML-escaped, so a title such as
// "Compress shapes & morphs" keeps the file well formed.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

using TranslateText = std::function<std::string(std::string_view)>;

struct CaptionEntry {
  std::string_view element;
  std::vector<std::string_view> items;  // joined with ';' after translation
};

struct HelpTopic {
  int chapter;
  std::string_view title;
  std::string_view text;
};

enum class CaptionsPanel { kResult, kHelp, kBatchRun, kTutorial };

std::span<const CaptionEntry> ResultCaptions();
std::span<const CaptionEntry> BatchRunCaptions();
std::span<const CaptionEntry> TutorialCaptions();
std::span<const HelpTopic> HelpTopics();

std::string CaptionsText(std::span<const CaptionEntry> entries, const TranslateText& translate);
std::string HelpText(std::span<const HelpTopic> topics, const TranslateText& translate);
std::string PanelCaptions(CaptionsPanel panel, const TranslateText& translate);
// Every English text of the captions files, for the translation table.
std::vector<std::string_view> CaptionsEnglishTexts();

}  // namespace kv
