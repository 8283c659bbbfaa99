// Bringing PowerPoint to the front. On Linux there is no PowerPoint, so there is never one to
// bring (the workspace lists none), and POST /front still answers.
#pragma once

namespace vd::files::Front {

// PowerPoint's bundle identifier.
inline constexpr const char* PPT = "com.microsoft.Powerpoint";

// Whether an application with PPT runs.
bool running();

// Main thread: activates a running PowerPoint; 0.4 s later, when it is still not in front,
// asks once more. Nothing when it does not run.
void powerPoint();

}  // namespace vd::files::Front
