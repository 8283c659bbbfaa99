// How well AI Cut-out keeps its subject: every subject of tests/support/CutoutScenes (a shaded
// ball, a striped cushion, a person, an animal) is pasted onto each photograph given, twice, at
// sizes and places that vary from picture to picture, and cut out by the program's masker (its
// module, as the document program loads it). Prints the intersection over union of each cut-out
// with the pasted silhouette, the share of the silhouette it keeps and the time it took, then the
// median, the lowest and how many fell under 0.6, and the least share kept; then whether flat
// pictures are refused as having no subject. Run by bench/cutout.
//
// Some photographs show one thing before a background of its own (a flower, a drop's crown): a
// subject that a cut-out rightly keeps beside the pasted one. Where such a photograph is known
// (kOwnSubjects), that thing's outline is set aside from the score: it counts neither for nor
// against the cut-out, which is still scored on the pasted subject and on all the ground around
// both. Those pictures are also summed up apart, and scored once more with that thing as ground.
//
//   bench_cutout PHOTO...
#include "common/Files.h"
#include "common/Numbers.h"
#include "document/services/pictures/Img.h"
#include "platform/masker/ForegroundMasker.h"
#include "tests/support/CutoutScenes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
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

// The subjects of the photographs of mate-backgrounds that have one, outlined by eye on an
// 800 x 500 copy of each: a drop's crown; a marigold with its stem; the stem, the ladybird on it,
// the blade of grass below and the forget-me-nots in focus; a dandelion's two seeds and the head
// they left; a yellow flower before the dark.
using Outline = std::vector<std::pair<int, int>>;
const std::map<std::string, std::vector<Outline>> kOwnSubjects = {
    {"Aqua",
     {{{425, 260}, {435, 330}, {450, 395}, {500, 445}, {585, 445}, {645, 385}, {685, 320}, {675, 225}, {645, 205},
       {590, 190}, {520, 190}, {465, 210}}}},
    {"Garden",
     {{{285, 265}, {300, 300}, {360, 350}, {355, 400}, {420, 410}, {510, 400}, {520, 500}, {800, 500}, {800, 150},
       {760, 150}, {700, 180}, {660, 150}, {640, 95}, {610, 105}, {590, 140}, {560, 90}, {530, 105}, {500, 85},
       {470, 95}, {445, 115}, {390, 130}, {360, 165}, {400, 220}, {440, 240}, {330, 215}, {290, 240}}}},
    {"LadyBird",
     {{{165, 110}, {340, 175}, {520, 250}, {620, 295}, {800, 335}, {800, 450}, {610, 335}, {520, 295}, {340, 215},
       {165, 155}},
      {{155, 500}, {225, 420}, {295, 330}, {325, 235}, {345, 205}, {375, 255}, {375, 335}, {325, 425}, {285, 500}},
      {{510, 210}, {610, 210}, {610, 315}, {510, 315}},
      {{0, 0}, {205, 0}, {210, 140}, {165, 215}, {35, 215}, {0, 140}},
      {{585, 45}, {690, 35}, {800, 0}, {800, 150}, {785, 205}, {700, 235}, {635, 230}, {595, 140}}}},
    {"TwoWings",
     {{{255, 250}, {300, 340}, {330, 345}, {410, 295}, {470, 370}, {490, 440}, {455, 500}, {615, 500}, {605, 450},
       {565, 440}, {580, 350}, {620, 325}, {700, 315}, {765, 240}, {745, 195}, {640, 170}, {600, 140}, {540, 130},
       {500, 120}, {470, 165}, {400, 195}, {285, 200}}}},
    {"YellowFlower",
     {{{155, 260}, {165, 305}, {235, 370}, {185, 420}, {170, 500}, {800, 500}, {800, 0}, {535, 0}, {465, 15},
       {425, 40}, {305, 35}, {290, 75}, {320, 105}, {240, 120}, {240, 175}, {295, 235}, {195, 235}}}},
};

// A photograph's own subject as shares of its sides; none when it has none known.
std::vector<std::vector<test::Share>> ownSubject(const std::string& name) {
  std::vector<std::vector<test::Share>> shares;
  auto found = kOwnSubjects.find(name);
  if (found == kOwnSubjects.end()) return shares;
  for (const Outline& outline : found->second) {
    shares.emplace_back();
    for (auto [x, y] : outline) shares.back().push_back({x / 800.0, y / 500.0});
  }
  return shares;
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
  const std::vector<std::string> photos(argv + 1, argv + argc);
  if (photos.empty()) {
    std::fprintf(stderr, "usage: bench_cutout PHOTO...\n");
    return 2;
  }
  auto masker = platform::ForegroundMasker::current();
  const Subject subjects[] = {Subject::ball, Subject::textured, Subject::person, Subject::animal};
  // Two rounds of centres across the picture and heights, so that each subject meets each
  // photograph at two places.
  const double across[2][3] = {{0.42, 0.5, 0.58}, {0.36, 0.47, 0.62}};
  const double tall[2][2] = {{0.75, 0.85}, {0.6, 0.8}};

  std::vector<Result> plain, own, ownAsGround;
  double seconds = 0;
  std::printf("%-16s %-9s %6s %6s %7s\n", "photograph", "subject", "IoU", "kept", "ms");
  for (size_t p = 1; p <= photos.size(); ++p) {
    const std::string& file = photos[p - 1];
    auto photo = photograph(file);
    if (!photo) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    const std::string name = std::filesystem::path(file).stem().string();
    const auto outlines = ownSubject(name);
    const bool hasOwn = !outlines.empty();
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
        const std::string picture = name + "/" + test::subjectName(subjects[s]);
        const double asGround = outcome.image ? test::iou(scene, outcome.image->rgba) : 0;
        test::setAside(scene, outlines);
        const double score = outcome.image ? test::iou(scene, outcome.image->rgba) : 0;
        const double kept = outcome.image ? test::keptShare(scene, outcome.image->rgba) : 0;
        (hasOwn ? own : plain).push_back({picture, score, kept});
        if (hasOwn) ownAsGround.push_back({picture, asGround, kept});
        std::printf("%-16s %-9s %6s %6s %7s%s%s\n", name.c_str(), test::subjectName(subjects[s]),
                    formatFixed(score, 3).c_str(), formatFixed(kept, 3).c_str(), formatFixed(took * 1000, 0).c_str(),
                    hasOwn ? ("  (own subject set aside; as ground " + formatFixed(asGround, 3) + ")").c_str() : "",
                    outcome.noSubject ? "  no subject found" : "");
      }
  }

  std::vector<Result> all = plain;
  all.insert(all.end(), own.begin(), own.end());
  std::printf("\nphotographs without a subject of their own, %s\n", summary(plain).c_str());
  std::printf("photographs with one, set aside, %s\n", summary(own).c_str());
  std::printf("  the same with their own subject scored as ground, %s\n", summary(ownAsGround).c_str());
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
