// Everything the module carries beside its code: the splash bitmap, the configuration dialog's
// template, and the module description under which screen-saver lists show the program.
#include <cstddef>

#include "platform/resource.h"
#include "resources/configure_dialog.h"
#include "resources/resource_ids.h"

extern const unsigned char kSplashBmp[];
extern const size_t kSplashBmpSize;

// The module description: a length byte, the text, the 16-bit ordinal; a zero length ends the
// table. It sits in a section of its own so standard binary tools can read it.
__attribute__((section(".nrestab"), used, retain)) const unsigned char kNonResidentNameTable[] = {
    20, 'S', 'C', 'R', 'N', 'S', 'A', 'V', 'E', ' ', ':', 'V', 'o', 'r', 't', 'i', 'g', 'l', 'a', 'd', 'e',
    199, 0,
    0};

// What to do on a machine where the saver has no display to show on.
constexpr char kNoDisplayAdvice[] =
    "record a tour instead with: vortiglade-record --size 640x480 --out tour";

// Where control.ini lives when WINDIR is not set: ${XDG_CONFIG_HOME:-$HOME/.config}/vortiglade.
constexpr char kSettingsFolder[] = "vortiglade";

std::span<const platform::Resource> ProgramResources() {
  static const platform::Resource resources[] = {
      {platform::ResourceType::String, platform::kNoDisplayAdvice, 0, kNoDisplayAdvice, sizeof kNoDisplayAdvice - 1},
      {platform::ResourceType::String, platform::kSettingsFolder, 0, kSettingsFolder, sizeof kSettingsFolder - 1},
      {platform::ResourceType::Bitmap, nullptr, IDB_SPLASH, kSplashBmp, kSplashBmpSize},
      {platform::ResourceType::Dialog, IDD_CONFIGURE, 0, &kConfigureDialog, sizeof(DialogTemplate)},
  };
  return resources;
}
