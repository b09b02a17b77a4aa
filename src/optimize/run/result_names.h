// Results of one run never replace each other or a file the run reads: a
// result whose path is already taken gets a numbered name ("intro_opt-2.swf").
#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// "out/intro_opt.swf", 2 → "out/intro_opt-2.swf"; a name without an extension gets "-2" at its end.
std::string NumberedName(std::string_view path, int number);

// The paths to write, in queue order: each planned path when no earlier result
// and no file of `inputs` holds it, else its first free numbered form. Paths are
// compared by `key` (the canonical form); `inputs` holds keys. An entry is left
// empty when no free name was found.
std::vector<std::string> NumberClashingOutputs(std::span<const std::string> planned,
                                               const std::set<std::string>& inputs,
                                               const std::function<std::string(const std::string&)>& key);

}  // namespace kv
