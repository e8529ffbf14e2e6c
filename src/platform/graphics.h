#pragma once
// The graphics adapter as the kernel lists it. The web view's own answer is
// masked (it names a made-up adapter and processor count), so the report
// takes this one.

#include <filesystem>
#include <string>

namespace tesk::platform {

// "<driver>, PCI <vendor>:<device>" of the first render node under drm_root
// (the kernel's DRM class folder), or "software (no GPU)" when there is none:
// then every picture is drawn by the processor.
[[nodiscard]] std::string graphics_adapter_text(const std::filesystem::path& drm_root = "/sys/class/drm");

}  // namespace tesk::platform
