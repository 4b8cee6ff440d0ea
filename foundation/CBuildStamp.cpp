#include "CBuildStamp.h"

namespace CBuildStamp {
const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }
}  // namespace CBuildStamp
