// The program's settings that last from one run to the next: named strings in sections, kept in
// the desktop's configuration folder ($XDG_CONFIG_HOME, or ~/.config, then the application's name
// in lower case, then its name and ".conf").
//
// The folder is looked up on every call, so a changed XDG_CONFIG_HOME takes effect at once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/window_types.h"

// The value of `key` in `section`, or `fallback` when there is none.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& fallback);
// Sets `key` in `section` to `value` and writes the file at once; an empty value removes the key.
// FALSE when the file cannot be written.
BOOL WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
// The values of `keys` in `section`, in their order ("" for a key that has none), read at once.
std::vector<std::string> GetProfileStrings(const std::string& section, const std::vector<std::string>& keys);
// Sets each key of `values` in `section` (an empty value removes the key) and writes the file once.
// FALSE when the file cannot be written.
BOOL WriteProfileStrings(const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values);
// The path of the settings file.
std::string GetProfileFileName();
