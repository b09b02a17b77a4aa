// kelvara presets [list | show NAME | export NAME FILE]: the built-in presets and
// the user's own, as the GUI would load them at start. Read-only except for the
// exported file, which is written whole or not at all.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_syntax.h"
#include "options/app_folders.h"
#include "options/option_manager.h"
#include "options/preset_file.h"
#include "options/settings_store.h"

namespace kv {

namespace {

// The command line asks nothing; store diagnostics go to standard error.
class StderrPrompter : public PresetPrompter {
 public:
  bool Confirm(PresetQuestion, std::string_view, std::string_view) override { return false; }
  void Notice(std::string_view line) override {
    // The view carries its own length and need not end in a null byte, so the length goes to
    // printf as the precision.
    std::fprintf(stderr, "kelvara presets: %.*s\n", static_cast<int>(line.size()), line.data());
  }
};

int List(const OptionManager& m) {
  std::printf("built-in presets:\n");
  for (const OptimizeProfile& p : m.BuiltInPresets()) std::printf("  %s\n", p.GetName().c_str());
  std::printf("user presets:\n");
  if (m.UserPresets().empty()) std::printf("  (none)\n");
  for (const OptimizeProfile& p : m.UserPresets()) std::printf("  %s\n", p.GetName().c_str());
  std::printf("selected at start: %s\n", m.Current().GetName().c_str());
  return 0;
}

int Show(const OptimizeProfile& p) {
  std::printf("%s (%s preset)\n", p.GetName().c_str(), p.GetType() == kProfileBuiltIn ? "built-in" : "user");
  // Options of kind kText are left out of the listing, so what show prints is not always the whole
  // preset.
  for (const auto& [key, value] : p.Options())
    if (value.Kind() != OptionKind::kText) std::printf("  %-32s %s\n", key.c_str(), value.ToString().c_str());
  std::printf("levels:\n");
  for (const auto& [key, level] : p.Levels()) std::printf("  %-32s %d\n", key.c_str(), level);
  return 0;
}

// Turns the result of the write into the command's exit code: 0 when the file was written, 1 with
// the reason on standard error when it was not.
int Export(const OptimizeProfile& p, const std::string& file) {
  std::string error;
  if (!WritePresetFile(p, file, error)) {
    std::fprintf(stderr, "kelvara presets: cannot write %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 0 on success, 1 for an unknown preset or an export that could not be written, and 2 with
// the usage text for a wrong command line.
int RunPresetsCommand(std::span<const std::string> arguments) {
  const CommandSyntax& command = *FindCommandSyntax("presets");
  std::string error;
  const auto parsed = ParseCommandArguments(command, arguments, error);
  if (!parsed) std::fprintf(stderr, "kelvara presets: %s\n", error.c_str());
  // A failed parse leaves args empty, which below looks just like a bare "presets". The !parsed
  // test in the condition is what keeps a bad command line from listing.
  const std::vector<std::string> args = parsed ? parsed->operands : std::vector<std::string>();
  const std::string_view action = args.empty() ? "list" : std::string_view(args[0]);
  // With no operands the action defaults to "list", so the count is taken as 1 to match that form.
  // "show Foo" gives 2, and "list Foo" also gives 2 and is refused.
  const size_t count = args.empty() ? 1 : args.size();
  if (!parsed || !((action == "list" && count == 1) || (action == "show" && count == 2) ||
                   (action == "export" && count == 3))) {
    std::fputs(ShortUsage(command).c_str(), stderr);
    return 2;
  }

  const AppFolders folders = AppFolders::FromEnvironment({});
  SettingsStore store(folders.SettingsFile());
  // A warning from loading the settings is printed but does not stop the command.
  if (const std::string warning = store.Load(); !warning.empty())
    std::fprintf(stderr, "%s\n", warning.c_str());
  StderrPrompter prompter;
  // The store and the prompter are declared before the manager that gets their addresses, so they
  // are destroyed after it.
  OptionManager manager(&store, folders.PresetsFolder(), &prompter);
  manager.LoadAllPresets();

  if (action == "list") return List(manager);
  // args[1] exists here: past the count check and the return for list, only show with two operands
  // and export with three remain.
  const OptimizeProfile* preset = manager.FindPreset(args[1]);
  if (preset == nullptr) {
    std::fprintf(stderr, "kelvara presets: no preset named \"%s\"\n", args[1].c_str());
    return 1;
  }
  if (action == "show") return Show(*preset);
  return Export(*preset, args[2]);
}

}  // namespace kv
