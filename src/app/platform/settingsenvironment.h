#pragma once
// What the program's start reads from this process's environment for the settings.
#include <string>

#include "base/cvlsettings.h"

namespace cvl {

// The program folder as given, the clock, and the system's proxy from http_proxy (or
// HTTP_PROXY).
TSettingsEnvironment CurrentSettingsEnvironment(const std::string& programFolder);

}  // namespace cvl
