// How well AI Cut-out keeps its subject: every subject of tests/support/CutoutScenes (a shaded
// ball, a striped cushion, a person, an animal) is pasted onto each photograph given, twice, at
// sizes and places that vary from picture to picture, and cut out by the program's masker (its
// module, as the document program loads it). Prints the intersection over union of each cut-out
// with the pasted silhouette, the share of the silhouette it keeps and the time it took, then the
// median, the lowest and how many fell under 0.6, and the least share kept; then whether flat
// pictures are refused as having no subject. Run by bench/cutout.
//
// A photograph named with --own-subject holds a subject of its own (a flower in front of its
// background, say): a cut-out of it with a subject pasted beside or over it has no single right
// answer, since what the photograph holds is rightly kept too: there the share kept tells whether
// the pasted subject was kept whole. Its pictures are printed and summed up apart from the
// others, and the goal holds for the others.
//
//   bench_cutout [--own-subject PHOTO]... PHOTO...
#include "common/Files.h"
#include "common/Numbers.h"
#include "document/services/pictures/Img.h"
#include "platform/masker/ForegroundMasker.h"
#include "tests/support/CutoutScenes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vd;
using test::Subject;

// Photographs are cut out at a camera's everyday size, not at their wallpaper size.
constexpr int kPhotoSide = 1024;

std::optional<files::Picture> photograph(const std::filesystem::path& file) {
  auto bytes = readFile(file);
  if (!bytes) return std::nullopt;
  auto picture = files::Img::cg(*bytes);
  if (!picture || picture->premultiplied) return std::nullopt;
  return files::Img::scaled(*picture, kPhotoSide);
}

platform::MaskImage maskImage(const test::Scene& scene) { return {scene.width, scene.height, scene.rgba}; }

struct Result {
  std::string name;
  double iou;
  double kept;
};

// The median, the lowest and the count under 0.6 of `results`, as one line.
std::string summary(const std::vector<Result>& results) {
  if (results.empty()) return "none";
  std::vector<double> scores;
  for (const Result& r : results) scores.push_back(r.iou);
  std::sort(scores.begin(), scores.end());
  const size_t n = scores.size();
  const double median = n % 2 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
  const auto lowest = std::min_element(results.begin(), results.end(), [](auto& a, auto& b) { return a.iou < b.iou; });
  const auto under = std::count_if(scores.begin(), scores.end(), [](double v) { return v < 0.6; });
  const auto least = std::min_element(results.begin(), results.end(), [](auto& a, auto& b) { return a.kept < b.kept; });
  return std::to_string(n) + " pictures: median IoU " + formatFixed(median, 3) + " (goal 0.85), lowest " +
         formatFixed(lowest->iou, 3) + " (" + lowest->name + "; goal 0.6), " + std::to_string(under) +
         " under 0.6; least share of the subject kept " + formatFixed(least->kept, 3) + " (" + least->name + ")";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> photos;
  std::set<std::string> ownSubject;
  for (int i = 1; i < argc; ++i) {
    const bool marked = std::string(argv[i]) == "--own-subject" && i + 1 < argc;
    if (marked) ownSubject.insert(argv[++i]);
    photos.push_back(argv[i]);
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: bench_cutout [--own-subject PHOTO]... PHOTO...\n");
    return 2;
  }
  auto masker = platform::ForegroundMasker::current();
  const Subject subjects[] = {Subject::ball, Subject::textured, Subject::person, Subject::animal};
  // Two rounds of centres across the picture and heights, so that each subject meets each
  // photograph at two places.
  const double across[2][3] = {{0.42, 0.5, 0.58}, {0.36, 0.47, 0.62}};
  const double tall[2][2] = {{0.75, 0.85}, {0.6, 0.8}};

  std::vector<Result> plain, own;
  double seconds = 0;
  std::printf("%-16s %-9s %6s %6s %7s\n", "photograph", "subject", "IoU", "kept", "ms");
  for (size_t p = 1; p <= photos.size(); ++p) {
    const std::string& file = photos[p - 1];
    auto photo = photograph(file);
    if (!photo) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    const bool hasOwn = ownSubject.count(file) != 0;
    const std::string name = std::filesystem::path(file).stem().string();
    std::vector<uint8_t> ground(photo->rgba.begin(), photo->rgba.end());
    for (int round = 0; round < 2; ++round)
      for (size_t s = 0; s < 4; ++s) {
        test::Placement where{across[round][(p + s) % 3], 0.5, tall[round][(p * 3 + s) % 2]};
        test::Scene scene = test::paste(subjects[s], where, photo->width, photo->height, ground);
        auto start = std::chrono::steady_clock::now();
        platform::MaskOutcome outcome = masker->cutOut(maskImage(scene));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        if (!outcome.error.empty()) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), outcome.error.c_str());
          return 1;
        }
        double score = outcome.image ? test::iou(scene, outcome.image->rgba) : 0;
        double kept = outcome.image ? test::keptShare(scene, outcome.image->rgba) : 0;
        (hasOwn ? own : plain).push_back({name + "/" + test::subjectName(subjects[s]), score, kept});
        std::printf("%-16s %-9s %6s %6s %7s%s%s\n", name.c_str(), test::subjectName(subjects[s]),
                    formatFixed(score, 3).c_str(), formatFixed(kept, 3).c_str(), formatFixed(took * 1000, 0).c_str(),
                    hasOwn ? "  (own subject)" : "", outcome.noSubject ? "  no subject found" : "");
      }
  }

  std::vector<Result> all = plain;
  all.insert(all.end(), own.begin(), own.end());
  std::printf("\nphotographs without a subject of their own, %s\n", summary(plain).c_str());
  std::printf("photographs with one, %s\n", summary(own).c_str());
  std::printf("all, %s; %s ms a picture\n", summary(all).c_str(),
              formatFixed(seconds * 1000 / double(all.size()), 0).c_str());

  // Flat pictures: one colour, and one colour with a camera's grain.
  const uint32_t w = 800, h = 600;
  std::vector<uint8_t> flat(size_t(w) * h * 4), grainy(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int k = 0; k < 4; ++k) {
      flat[i * 4 + k] = k == 3 ? 255 : uint8_t(90 + 40 * k);
      grainy[i * 4 + k] = k == 3 ? 255 : uint8_t(90 + 40 * k + (i * 2654435761u >> 28) % 7);
    }
  int refused = 0;
  for (const auto* pixels : {&flat, &grainy}) refused += masker->cutOut({w, h, *pixels}).noSubject ? 1 : 0;
  std::printf("flat pictures refused as having no subject: %d of 2\n", refused);
  return 0;
}
