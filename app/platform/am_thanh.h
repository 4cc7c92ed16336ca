#pragma once
// The alert chime of the platform: "chuong.wav" from the "assets" folder of the "data" folder
// beside the running executable, played asynchronously (the call returns at once).
// Windows: winmm PlaySoundW, looked up on first use. Linux: Qt Multimedia (QSoundEffect), on the
// UI thread. Standard library only, so the Windows form compiles without Qt.
#include <string>

namespace am_thanh {

// Starts the chime; false when it cannot be played (no file, no sound device, the system
// refused), so that the caller can sound the system alert instead.
bool phatChuong();

}  // namespace am_thanh

#ifndef _WIN32
namespace am_thanh {
// The chime file; empty: the one beside the executable.
void setFile(const std::string& path);
}  // namespace am_thanh
#endif
