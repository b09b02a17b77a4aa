// src/gui, the GUI: the local web server, its two workspaces and their panels, the
// settings pages, the folder chooser and the player check.
//
// `kelvara gui`: the application behind the page. It owns the settings, the
// presets, the run and the web server, answers the page's requests and turns
// what the run reports into events for every open page.
#pragma once

#include <span>
#include <string>

namespace kv {

int RunGuiCommand(std::span<const std::string> args);

}  // namespace kv
