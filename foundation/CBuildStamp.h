// Version and build stamp shown in titles and the log banner.
#pragma once

namespace CBuildStamp {
constexpr const char* kProductName = "Corvinadex";
constexpr const char* kClassName = "CORVINADEX";
constexpr const char* kVersion = "1.013";
constexpr const char* kFirmwareVersion = "1.0.0.0";
// The compiler's forms: "Jan  8 2025" and "10:33:03". Stamped in one translation unit, so
// every caller (titles, log banner) shows the same moment.
const char* BuildDate();
const char* BuildTime();
}  // namespace CBuildStamp
