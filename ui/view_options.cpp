// ViewOptions in the settings file: the section "View", keys "Wrap lines", "80 columns" and "PC
// screen colours", each "1" or "0".
#include "ui/view_options.h"

#include <string>

#include "toolkit/profile.h"

namespace {

constexpr const char* kSection = "View";
constexpr const char* kWrapLinesKey = "Wrap lines";
constexpr const char* kEightyColumnsKey = "80 columns";
constexpr const char* kPcScreenColoursKey = "PC screen colours";

// Just the exact values "1" and "0" count; a missing key or a value such as "yes" gives the
// fallback.
bool Choice(const char* key, bool fallback) {
  const std::string value = GetProfileString(kSection, key, "");
  if (value == "1") return true;
  if (value == "0") return false;
  return fallback;
}

// The one copy that both accessors below share, made with the members' initial values on the first
// call.
ViewOptions& Current() {
  static ViewOptions options;
  return options;
}

}  // namespace

// Each fallback is the member's own initial value, so one bad key leaves the others as read. The
// shared current options are not touched.
ViewOptions ViewOptions::Load() {
  ViewOptions options;
  options.WrapLines = Choice(kWrapLinesKey, options.WrapLines);
  options.EightyColumns = Choice(kEightyColumnsKey, options.EightyColumns);
  options.PcScreenColours = Choice(kPcScreenColoursKey, options.PcScreenColours);
  return options;
}

bool ViewOptions::Save() const {
  return WriteProfileStrings(kSection, {{kWrapLinesKey, WrapLines ? "1" : "0"},
                                        {kEightyColumnsKey, EightyColumns ? "1" : "0"},
                                        {kPcScreenColoursKey, PcScreenColours ? "1" : "0"}}) != FALSE;
}

const ViewOptions& CurrentViewOptions() { return Current(); }

// Changes the copy in memory alone; Save writes the settings file. References from
// CurrentViewOptions see the new values.
void SetCurrentViewOptions(const ViewOptions& options) { Current() = options; }
