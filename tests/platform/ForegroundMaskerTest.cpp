#include "platform/masker/ForegroundMasker.h"
#include "tests/support/CutoutScenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vd::platform {
namespace {

using test::Subject;

// Shaded, striped and person-shaped subjects are kept whole (not a band or a patch of them),
// and so is each of two subjects. The system's masker, loaded from its module.
TEST(ForegroundMasker, KeepsWholeSubjects) {
  const uint32_t w = 640, h = 400;
  test::Scene first = test::paste(Subject::ball, {0.28, 0.5, 0.5}, w, h, test::gradientGround(w, h));
  test::Scene both = test::paste(Subject::ball, {0.72, 0.5, 0.4}, w, h, first.rgba);
  for (size_t i = 0; i < both.truth.size(); ++i) both.truth[i] |= first.truth[i];
  struct Case {
    const char* name;
    test::Scene scene;
  };
  const Case cases[] = {
      {"a shaded ball on a gradient", test::paste(Subject::ball, {0.5, 0.5, 0.6}, w, h, test::gradientGround(w, h))},
      {"a striped subject on grass", test::paste(Subject::textured, {0.45, 0.5, 0.7}, w, h, test::texturedGround(w, h))},
      {"a person on grass", test::paste(Subject::person, {0.5, 0.5, 0.8}, w, h, test::texturedGround(w, h))},
      {"two balls", both},
      // Its shirt stands out from the reds around it by its outline alone.
      {"a person on the shirt's reds",
       test::paste(Subject::person, {0.5, 0.5, 0.8}, w, h, test::gradientGround(w, h, {225, 85, 45}, {165, 50, 30}))},
  };
  for (const Case& c : cases) {
    MaskOutcome outcome = ForegroundMasker::current()->cutOut({w, h, c.scene.rgba});
    ASSERT_TRUE(outcome.image) << c.name << ": " << outcome.error;
    EXPECT_GE(test::iou(c.scene, outcome.image->rgba), 0.9) << c.name;
  }
}

// Ground far out of focus is left out even where it stands out from the picture's edge as much as
// the subject does and touches it: bright, blurred flowers behind a sharp subject, and behind and
// between two sharp subjects that stand close enough to be taken for one.
TEST(ForegroundMasker, LeavesOutBlurredGroundBesideTheSubject) {
  const uint32_t w = 640, h = 400;
  struct Case {
    std::string name;
    test::Scene scene;
  };
  std::vector<Case> cases;
  for (Subject subject : {Subject::person, Subject::textured, Subject::ball})
    cases.push_back({test::subjectName(subject),
                     test::paste(subject, {0.5, 0.5, 0.7}, w, h, test::blurredLightsGround(w, h))});
  test::Scene person = test::paste(Subject::person, {0.5, 0.5, 0.7}, w, h, test::blurredLightsGround(w, h));
  test::Scene pair = test::paste(Subject::ball, {0.73, 0.35, 0.35}, w, h, person.rgba);
  for (size_t i = 0; i < pair.truth.size(); ++i) pair.truth[i] |= person.truth[i];
  cases.push_back({"a person and a ball", std::move(pair)});
  for (const Case& c : cases) {
    MaskOutcome outcome = ForegroundMasker::current()->cutOut({w, h, c.scene.rgba});
    ASSERT_TRUE(outcome.image) << c.name << ": " << outcome.error;
    EXPECT_GE(test::iou(c.scene, outcome.image->rgba), 0.9) << c.name;
  }
}

// One picture gives the same cut-out each time, whatever was cut out before it.
TEST(ForegroundMasker, RepeatsItsCutOut) {
  const uint32_t w = 640, h = 400;
  const test::Scene scene = test::paste(Subject::animal, {0.5, 0.5, 0.7}, w, h, test::gradientGround(w, h));
  const test::Scene other = test::paste(Subject::ball, {0.3, 0.5, 0.5}, w, h, test::texturedGround(w, h));
  auto masker = ForegroundMasker::current();
  MaskOutcome first = masker->cutOut({w, h, scene.rgba});
  masker->cutOut({w, h, other.rgba});
  MaskOutcome again = masker->cutOut({w, h, scene.rgba});
  ASSERT_TRUE(first.image && again.image);
  EXPECT_EQ(first.image->rgba, again.image->rgba);
}

}  // namespace
}  // namespace vd::platform
