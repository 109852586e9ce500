#include "base/cvlsettings.h"

namespace cvl {

TCVLSettings& CVLSettings() {
  static TCVLSettings settings;
  return settings;
}

}  // namespace cvl
