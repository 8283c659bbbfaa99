// Modules: parts of a program that pull in large libraries (the window toolkit, OpenCV) and are
// loaded with dlopen the first time they are needed, so that starts which never need them do not
// pay for loading those libraries. They lie in lib/velkdravo beside the programs' bin/ folder, in
// the build folder and under an install prefix alike, and each has one entry point.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace vd::platform {

// <program folder>/../lib/velkdravo for the given program file.
std::filesystem::path moduleFolder(const std::filesystem::path& program);

struct ModuleEntry {
  void* entry = nullptr;  // the entry point's address, when the module loaded
  std::string problem;    // why it did not, naming the module's file (the loader's words)
};

// Why `file` cannot be loaded from the running program's module folder because it is not there
// (naming the file it looked for); empty when it is. Loads nothing, so a program can check at
// start for a module it loads only later.
std::string missingModule(const std::string& file);

// Loads `file` from the running program's module folder, bound at once so that a broken module
// fails here and not at its first call, and finds `entry` in it. The module stays loaded for the
// rest of the process. Any thread.
ModuleEntry loadModule(const std::string& file, const char* entry);

// The table of calls a module's entry point (`const Calls* entry()`) hands out, from the module
// loaded the first time any thread asks; null for good when it cannot be loaded. One module per
// `Calls` type.
template <class Calls>
const Calls* moduleCalls(const std::string& file, const char* entry) {
  static std::once_flag once;
  static const Calls* calls = nullptr;
  std::call_once(once, [&] {
    auto module = loadModule(file, entry);
    if (module.entry) calls = reinterpret_cast<const Calls* (*)()>(module.entry)();
  });
  return calls;
}

}  // namespace vd::platform
