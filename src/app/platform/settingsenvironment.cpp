/*
 * Builds the settings environment from the given program folder, the current local time and the
 * system HTTP proxy.
 */
#include "platform/settingsenvironment.h"

#include <cstdlib>
#include <ctime>

namespace cvl {

TSettingsEnvironment CurrentSettingsEnvironment(const std::string& programFolder) {
  TSettingsEnvironment env;
  env.ProgramFolder = programFolder;
  env.Now = LocalDayTime(std::time(nullptr));
  const char* proxy = std::getenv("http_proxy");
  // The lowercase variable wins, and an empty value counts as unset.
  if (!proxy || !*proxy) proxy = std::getenv("HTTP_PROXY");
  if (proxy && *proxy) {
    env.SystemProxyServer = SystemProxyFromEnvironment(proxy);
    env.SystemProxyEnabled = !env.SystemProxyServer.empty();
  }
  return env;
}

}  // namespace cvl
