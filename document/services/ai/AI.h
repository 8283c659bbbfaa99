// The AI picture features and the facts every AI feature shares.
//
// AI Enhance enlarges a picture four times with Velk Mendo's engine program and its upscaler
// model, one engine process per job. AI Cut-out keeps the foreground subject of a picture and
// makes everything else transparent through the platform's segmentation (OpenCV); it needs no
// engine.
//
// Velk Mendo, which is not part of this project, is looked for in one install folder:
// /opt/velk-mendo, or the folder the user names under the setting "VelkMendoFolder" in the
// program's preferences. Its engine is bin/velm-gen there, its model catalogue the folder
// "catalog" and its models for every user the folder "models". The test switch QIV_TEST_ENGINE
// names a stand-in engine program instead.
// Both jobs run on a background queue and report only through their ticket: at most progress
// while they run, then exactly one result. status() tells the page which AI features can run.
#pragma once

#include "common/Json.h"
#include "document/services/pictures/Img.h"
#include "platform/MachineProbe.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vd::files::AI {

inline constexpr const char* kMendoFolder = "/opt/velk-mendo";
inline constexpr const char* kMendoFolderSetting = "VelkMendoFolder";

// Velk Mendo's install folder, read afresh on each call.
std::filesystem::path mendoFolder();
// The engine program.
std::filesystem::path engine();
// Whether the engine program can run on this machine, asked afresh each time.
bool engineRuns();
// Why the engine cannot serve a feature: what is missing and where it was looked for, as a
// sentence that begins with `lead` ("AI Enhance uses"); nothing when the engine can run here.
std::optional<std::string> engineProblem(const std::string& lead);
// The scratch root, ~/Library/Caches/Velk Dravo (made only when a job needs it).
std::filesystem::path work();
// Graphics memory in use and allowed, when the machine tells.
std::optional<platform::GpuMemory> gpu();

// Velk Mendo's models folder in the user's Library, and the one for every user of the machine
// (in its install folder).
std::filesystem::path userModels();
std::filesystem::path sharedModels();
// The folders searched for the models of `kind` ("upscale", "text-to-image"), in order: the
// user's, then the shared one. Where the edition downloads models, the user's is the download
// service's folder, which a test switch may move; elsewhere it is always userModels().
std::vector<std::filesystem::path> modelFolders(const std::string& kind);

// The upscaler's model file, from the first model folder whose model.json lists it with its
// exact size.
std::optional<std::filesystem::path> model();
// The first reason why AI Enhance cannot run, as a sentence for the user.
std::optional<std::string> upscaleProblem();
// The picture over opaque white, without transparency.
std::optional<Picture> flatten(const Picture& picture);

// Queue an AI Enhance or AI Cut-out job for the ticket and return at once.
void upscale(std::string bytes, std::string ticket);
void cutout(std::string bytes, std::string ticket);
// The jobs themselves, on the calling thread; each finishes the ticket exactly once.
void runUpscale(const std::string& bytes, const std::string& ticket);
void runCutout(const std::string& bytes, const std::string& ticket);

// The AI status record for the page: "upscale", "cutout" and "draw".
Json status();

// For the program's quit: ends every engine still running, with whatever it started, and removes
// the scratch folders of the jobs that were still running.
void quit();

// A JSON number as a whole number: truncated towards zero, and clamped to 64 bits first, so a
// value such as 1e300 converts safely.
int64_t wholeNumber(double value);

}  // namespace vd::files::AI
