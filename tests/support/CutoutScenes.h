// Pictures with a known silhouette, for measuring a cut-out: a subject drawn over a ground, and
// which pixels the subject covers. The subjects are shaded, textured and shaped like a person or
// an animal, with a camera's grain, so that they stand out from a photograph the way a real
// subject does and not by being flat. Pure: grounds come in as pixels, nothing is read or written.
// The cut-out tests and bench/cutout share them.
#pragma once

#include <cstdint>
#include <vector>

namespace vd::test {

struct Scene {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;   // straight RGBA, opaque
  // One byte a pixel: 1 where the subject covers at least half of it, kUnscored where the ground
  // holds something that is rightly kept too (see setAside), 0 elsewhere.
  std::vector<uint8_t> truth;
};

constexpr uint8_t kUnscored = 2;

enum class Subject { ball, textured, person, animal };
const char* subjectName(Subject subject);

// Where a subject stands: its centre as shares of the picture's width and height, and its height
// as a share of the picture's height. A subject may run past the picture's edge.
struct Placement {
  double x = 0.5;
  double y = 0.5;
  double height = 0.6;
};

struct Colour {
  uint8_t r, g, b;
};

// Opaque grounds: a diagonal gradient between two colours (by default pale ones that no subject
// wears), and a fine, irregular pattern.
std::vector<uint8_t> gradientGround(uint32_t width, uint32_t height, Colour from = {240, 220, 190},
                                    Colour to = {150, 165, 185});
std::vector<uint8_t> texturedGround(uint32_t width, uint32_t height);
// Dark leaves with large, soft discs of orange and yellow before them: flowers far out of focus.
std::vector<uint8_t> blurredLightsGround(uint32_t width, uint32_t height);

// `ground` (opaque RGBA of width x height) with the subject drawn over it, edges anti-aliased.
Scene paste(Subject subject, Placement where, uint32_t width, uint32_t height, std::vector<uint8_t> ground);

// A point as shares of a picture's width and height.
struct Share {
  double x, y;
};

// Marks the pixels within `outlines` (polygons, a pixel in when its centre is) that the pasted
// subject does not cover as unscored: a thing the ground shows in front of its own background, a
// subject of its own that a cut-out rightly keeps, so that it counts neither for nor against.
void setAside(Scene& scene, const std::vector<std::vector<Share>>& outlines);

// Intersection over union of the cut-out's kept pixels (alpha at least 128) with the scene's
// subject, unscored pixels left out; 0 when the sizes differ.
double iou(const Scene& scene, const std::vector<uint8_t>& cutRGBA);
// The share of the scene's subject that the cut-out keeps, whatever else it keeps; 0 when the
// sizes differ.
double keptShare(const Scene& scene, const std::vector<uint8_t>& cutRGBA);

}  // namespace vd::test
