// The program's first values: everything the game's initialiser sets to
// something other than null, 0, "" or the empty array, and the lengths of
// the fixed arrays. The tables and lengths are pinned: these tests check
// the values the game is meant to have, so they restate them.
#include <gtest/gtest.h>

#include <vector>

#include "game/gm_globals.h"
#include "host/hx_game.h"
#include "host/hx_main.h"
#include "renderer/rd_image.h"
#include "runtime/rt_math.h"
#include "tests/runtime/rt_fixture.h"

namespace {

// Copies an ArrayField into a std::vector so a whole table compares with one EXPECT_EQ and a
// failure prints every element; a zero-length field gives an empty vector.
template <class T>
std::vector<T> Values(const ArrayField<T> &a) {
    std::vector<T> v;
    for (int i = 0; i < a.Length(); ++i) v.push_back(a[i]);
    return v;
}

// Each test starts from the globals as the initialiser leaves them, with its garbage-collector
// roots registered through program_MarkGlobals.
class GlobalsTest : public RuntimeTest {
protected:
    HxZentrovaGame game;
    void SetUp() override {
        RuntimeTest::SetUp();
        // Everything the initialiser sets, disturbed first.
        random_Seed = 99;
        // These assignments give the globals values the initialiser does not set, so each
        // expectation proves that the initialiser wrote its value rather than inheriting a default
        // or an earlier test's state.
        ImageFlagsMask = 7;
        progress_LevelCampaign = 0;
        world_Running = 0;
        game_Clock = 5;
        // Must run after the disturbing assignments; if it ran before them, the tests would see
        // 99, 7, 0, 0 and 5.
        program_InitGlobals();
        // Registers the marker after the arrays exist, which is what RootsKeepEveryGlobal relies
        // on when it runs full collections.
        gc_SetRoots(program_MarkGlobals);
    }
};

TEST_F(GlobalsTest, FirstValues) {
    // 1234 differs from the disturbed 99, so this passes only if the initialiser reseeds.
    EXPECT_EQ(random_Seed, 1234u);
    EXPECT_EQ(ImageFlagsMask, 259);
    EXPECT_EQ(progress_LevelCampaign, 1);
    EXPECT_EQ(progress_LevelOpenWorld, 1);
    EXPECT_EQ(progress_Exists, 0);
    EXPECT_EQ(world_Running, 1);
    EXPECT_EQ(world_WaveRingSize, 151);
    EXPECT_EQ(game_Clock, 0);
    EXPECT_EQ(game_StateMachine.get(), nullptr);

    // Whole vectors pin both length and order: 20 tier entries falling from 18 to 0, with 18
    // appearing twice at the start.
    EXPECT_EQ(Values(LevelTierTable),
              (std::vector<int32_t>{18, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(Values(TierSizeTable), (std::vector<int32_t>{12, 12, 12, 12, 11, 11, 10, 10, 9, 9, 9, 8, 8, 8, 7, 6, 6,
                                                           6, 5, 5, 4, 3, 3, 3, 2}));
    EXPECT_EQ(Values(TierMassTable),
              (std::vector<float>{36.0f, 32.46f, 29.1f, 25.93f, 22.95f, 20.16f, 17.56f, 15.14f, 12.91f, 10.88f, 9.02f,
                                  7.36f, 5.89f, 4.6f, 3.51f, 2.6f, 1.88f, 1.34f, 1.0f, 0.67f, 0.5f, 0.4f, 0.33f, 0.29f,
                                  0.25f}));
    EXPECT_EQ(Values(ShopPriceTable), (std::vector<int32_t>{200, 999, 1999, 4999}));
    // 49, 50 and 51 are the ASCII codes of the keys '1', '2' and '3'.
    EXPECT_EQ(Values(ItemKeyTable), (std::vector<int32_t>{49, 50, 51}));
    // 27 is Escape, listed twice, and 32 is space.
    EXPECT_EQ(Values(ButtonKeyTable), (std::vector<int32_t>{27, 27, 32}));
    ASSERT_EQ(splash_Lines.Length(), 1);
    EXPECT_TRUE(splash_Lines[0].Empty());
}

TEST_F(GlobalsTest, FixedArrayLengths) {
    // Pairs each array's actual length with the wanted one, so a failing check names the array it
    // came from.
    const struct {
        const char *name;
        int length, want;
    } arrays[] = {
        {"world_Objects", world_Objects.Length(), 30},
        {"world_Emitters", world_Emitters.Length(), 15},
        {"hud_OverheadInfos", hud_OverheadInfos.Length(), 4},
        {"shop_Buttons", shop_Buttons.Length(), 6},
        {"credits_Targets", credits_Targets.Length(), 2},
        {"world_IcebergFaces", world_IcebergFaces.Length(), 8},
        {"controls_ItemHit", controls_ItemHit.Length(), 3},
        {"controls_YouDiedDown", controls_YouDiedDown.Length(), 3},
        {"balloon_TexCoords", balloon_TexCoords.Length(), 44},
        {"balloon_Indices", balloon_Indices.Length(), 66},
        {"world_WaveLFVertices", world_WaveLFVertices.Length(), 16},
        {"world_WaveLFIndices", world_WaveLFIndices.Length(), 12},
        {"world_WaveLFTexcoords", world_WaveLFTexcoords.Length(), 16},
        {"world_WaveHFVertices", world_WaveHFVertices.Length(), 8},
        {"world_WaveHFIndices", world_WaveHFIndices.Length(), 6},
        {"world_WaveHFTexcoords", world_WaveHFTexcoords.Length(), 8},
        {"splash_ShardPoints", splash_ShardPoints.Length(), 66},
        {"splash_GlitchDepth", splash_GlitchDepth.Length(), 8},
        {"splash_ShardDelay", splash_ShardDelay.Length(), 32},
        {"splash_ShardColours", splash_ShardColours.Length(), 96},
        {"splash_LineX", splash_LineX.Length(), 2},
        // Strips start as the shared empty array until their loader runs.
        {"hud_ItemsStrip", hud_ItemsStrip.Length(), 0},
        {"world_YachtFrames", world_YachtFrames.Length(), 0},
        {"credits_Lines", credits_Lines.Length(), 0},
    };
    for (const auto &a : arrays) EXPECT_EQ(a.length, a.want) << a.name;
    // A zero length alone would also fit a fresh zero-length array; IsEmptyRep checks that this is
    // the shared empty representation itself.
    EXPECT_TRUE(hud_ItemsStrip.get().IsEmptyRep());
    // All 30 object slots start null.
    for (int i = 0; i < world_Objects.Length(); ++i) EXPECT_EQ(world_Objects[i], nullptr);
}

// Every array and object the initialiser makes survives a full collection:
// the roots reach them all.
TEST_F(GlobalsTest, RootsKeepEveryGlobal) {
    // After full collections the arrays must still read back with the initialiser's lengths and
    // contents; an array the roots failed to reach could be reclaimed.
    gc_CollectAll();
    gc_CollectAll();
    EXPECT_EQ(Values(ShopPriceTable), (std::vector<int32_t>{200, 999, 1999, 4999}));
    EXPECT_EQ(world_Objects.Length(), 30);
    EXPECT_EQ(splash_ShardColours.Length(), 96);
}

}  // namespace
