#include "optimize/run/result_names.h"

namespace kv {

namespace {

// More numbered names than any folder of results holds; past it the file fails.
constexpr int kLastNumber = 9999;

}  // namespace

std::string NumberedName(std::string_view path, int number) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot that starts the name (".swf") is no extension, nor one in a folder name.
  if (dot == std::string_view::npos || dot <= nameStart) dot = path.size();
  return std::string(path.substr(0, dot)) + "-" + std::to_string(number) + std::string(path.substr(dot));
}

std::vector<std::string> NumberClashingOutputs(std::span<const std::string> planned,
                                               const std::set<std::string>& inputs,
                                               const std::function<std::string(const std::string&)>& key) {
  std::set<std::string> taken = inputs;
  std::vector<std::string> out;
  out.reserve(planned.size());
  for (const auto& path : planned) {
    std::string chosen;
    if (!taken.contains(key(path))) {
      chosen = path;
    } else {
      for (int n = 2; n <= kLastNumber && chosen.empty(); ++n) {
        std::string candidate = NumberedName(path, n);
        if (!taken.contains(key(candidate))) chosen = std::move(candidate);
      }
    }
    if (!chosen.empty()) taken.insert(key(chosen));
    out.push_back(std::move(chosen));
  }
  return out;
}

}  // namespace kv
