/*
 * Runs the splash screen through the state machine's Splash phases. It waits one second, then
 * plays an eight-second animation: the credits and title are revealed through a widening scissor
 * band, the ship rises, and up to two opening text lines are pushed in. The finished picture then
 * cracks into 32 shards (4 rings of 8 sectors) that fall away before the menu. game_UpdateSplash
 * writes the shared splash_ globals and game_RenderSplash draws from them. At the animation's end,
 * game_RenderSplashCrash bakes the picture with tints and outlines into splash_Target;
 * game_DrawSplashCrashShards then cuts that picture into shards each frame. game_SetupSplashCrash
 * must have built the targets and the random mesh first.
 */
#include "game/gm_splash.h"

#include <algorithm>
#include <cmath>

#include "game/gm_app.h"
#include "game/gm_assets.h"
#include "game/gm_float.h"
#include "game/gm_globals.h"
#include "game/gm_screen.h"
#include "game/gm_hud.h"
#include "renderer/rd_canvas.h"
#include "renderer/rd_font.h"
#include "renderer/rd_globals.h"
#include "renderer/rd_image.h"
#include "runtime/rt_math.h"

namespace {

// The mesh has 33 points, 1 + 8 * 4: point 0 is the centre, points 1..24 are three rings of 8, and
// points 25..32 lie on the screen border. Shard kSectors * ring + sector indexes the delay and
// tint arrays.
constexpr int32_t kRings = 4;
constexpr int32_t kSectors = 8;
constexpr int32_t kPoints = 33;
constexpr int32_t kMaxLines = 2;
// The title's and credits' revealed band at its widest, virtual pixels.
constexpr int32_t kRevealWidth = 180;
constexpr float kPi = 3.14159265358979f;
// The phases' lengths in game_Clock ms: waiting before the animation, the
// animation (entering), the finished picture held before it cracks (active;
// a click cracks it sooner), and the shards' fall (leaving).
constexpr int32_t kWaitMs = 1000;
constexpr int32_t kAnimationMs = 8000;
constexpr int32_t kHoldMs = 2500;
constexpr int32_t kFallMs = 2000;

using game::F;

// Clamps to 0..1; the timeline below uses it to turn elapsed milliseconds into a 0..1 progress.
float Clamp01(float v) { return math_Clamp(v, 0.0f, 1.0f); }

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Scissor coordinates are in scaled pixels, so both the whole-screen and band scissors multiply by
// screen_Scale.
void ScissorWhole(c_Canvas *canvas) { canvas->SetScissor(0, 0, screen_ScaledWidth, screen_ScaledHeight); }

// A band `width` virtual pixels wide, centred on the screen, full height.
void ScissorBand(c_Canvas *canvas, int32_t width) {
    // Example: width 480, scale 2, band 180 gives x = (960 - 360) / 2 = 300 and a width of 360. A
    // band of 0 shows nothing.
    const int32_t scale = screen_Scale;
    const int32_t x = (screen_Width * scale - width * scale) / 2;
    canvas->SetScissor(x, 0, width * scale, screen_ScaledHeight);
}

// One shard as a primitive with `material`, the points of
// splash_ShardPoints and the texture coordinates `coords`.
void DrawShard(c_Canvas *canvas, int32_t ring, int32_t sector, const Array<float> &coords, c_Material *material) {
    // The scratch array is filled in place by game_SplashShardIndices and must hold at least four
    // entries. The returned count (3 or 4) is the primitive's order, with one primitive drawn.
    const Array<int32_t> &indices = splash_ShardIndexScratch.get();
    int32_t order = game_SplashShardIndices(ring, sector, &indices[0]);
    canvas->DrawIndexedPrimitives(order, 1, splash_ShardPoints.get(), coords, indices, material);
}

// Reuses the same scratch array as DrawShard, overwriting only its first two entries, so draws
// must not interleave.
void DrawEdge(c_Canvas *canvas, int32_t a, int32_t b) {
    const Array<int32_t> &indices = splash_ShardIndexScratch.get();
    indices[0] = a;
    indices[1] = b;
    canvas->DrawIndexedLine(splash_ShardPoints.get(), indices);
}

// The shard's edges; a quad of ring 3 leaves out its outer edge, the
// screen border.
void DrawShardEdges(c_Canvas *canvas, int32_t ring, int32_t sector) {
    int32_t p[4];
    int32_t n = game_SplashShardIndices(ring, sector, p);
    if (n == 3) {
        DrawEdge(canvas, p[0], p[1]);
        DrawEdge(canvas, p[1], p[2]);
        DrawEdge(canvas, p[2], p[0]);
        return;
    }
    DrawEdge(canvas, p[0], p[1]);
    // Edge p[1]-p[2] joins two consecutive outer points. For ring 3 these are border points
    // 25..32, so skipping that edge draws no line along the screen edge.
    if (ring != kRings - 1) DrawEdge(canvas, p[1], p[2]);
    DrawEdge(canvas, p[2], p[3]);
    DrawEdge(canvas, p[3], p[0]);
}

void DrawGlitchTint(c_Canvas *canvas, int32_t ring, int32_t sector) {
    // Only sectors whose random depth reaches this ring get a tint. The glitch image is drawn
    // through the shard's shape in the shard's colour, with each channel either 0 or 1.
    if (splash_GlitchDepth.get()[sector] < ring) return;
    const Array<int32_t> &colours = splash_ShardColours.get();
    const int32_t j = 3 * (kSectors * ring + sector);
    canvas->SetColor(F(colours[j]), F(colours[j + 1]), F(colours[j + 2]));
    if (c_Image2 *glitch = splash_Glitch) DrawShard(canvas, ring, sector, splash_GlitchCoords.get(), glitch->Material());
}

void DrawOutline(c_Canvas *canvas, int32_t ring, int32_t sector) {
    // Leaves the colour white and the alpha at 1, so the next draw starts from the defaults.
    canvas->SetColor(1, 1, 1);
    canvas->SetAlpha(0.5f);
    DrawShardEdges(canvas, ring, sector);
    canvas->SetAlpha(1);
}

// The opening's text lines, at most two.
Array<String> OpeningLines(const String &opening) {
    // A backslash separates the text lines within one opening. Any lines past the second are
    // dropped here; game_ParseOpenings only warns about them.
    Array<String> lines = opening.Split(String(u"\\"));
    if (lines.Length() <= kMaxLines) return lines;
    Array<String> shown(kMaxLines);
    for (int i = 0; i < kMaxLines; ++i) shown[i] = lines[i];
    return shown;
}

}  // namespace

// Ring 0 is a triangle fan around centre point 0. Outer rings are quads between point rings ring -
// 1 and ring. The next sector wraps 7 to 0, closing the circle.
int32_t game_SplashShardIndices(int32_t ring, int32_t sector, int32_t *out) {
    const int32_t next = (sector + 1) % kSectors;
    if (ring == 0) {
        out[0] = 0;
        out[1] = 1 + sector;
        out[2] = 1 + next;
        return 3;
    }
    // Example: ring 2, sector 7 gives inner 9 and outer 17, so the quad is 16, 24, 17, 9.
    const int32_t inner = 1 + kSectors * (ring - 1), outer = 1 + kSectors * ring;
    out[0] = inner + sector;
    out[1] = outer + sector;
    out[2] = outer + next;
    out[3] = inner + next;
    return 4;
}

int32_t game_SplashShardDrop(int32_t shard, float progress, int32_t height) {
    // The delay shifts when a shard starts falling. Example: progress 0.5 and delay 0.1 give e =
    // 0.6, so f = 0.36 and a 270-high screen drops the shard 97 pixels.
    const float e = 2.0f * progress + splash_ShardDelay.get()[shard] - 0.5f;
    // Squaring gives the fall an accelerating start; the drop is held at 0 before the start and at
    // the full height after it.
    const float f = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e * e);
    return std::max(static_cast<int32_t>(f * F(height)), 0);
}

// ---------------------------------------------------------------------------
// Loading and set-up.

void game_LoadSplash() {
    // The mask is cleared before the splash images load, so only the flags passed here apply.
    ImageFlagsMask = 0;
    splash_Background = game_LoadImageCentered(String(u"splash_bg.png"), 0.5f, 3, nullptr);
    splash_Ship = game_LoadImageCentered(String(u"splash_ship.png"), 0.0f, 3, nullptr);
    splash_Title = game_LoadImageCentered(String(u"splash_title.png"), 0.5f, 3, nullptr);
    splash_Credits = game_LoadImageCentered(String(u"splash_credits.png"), 0.5f, 3, nullptr);
    splash_Glitch = game_LoadImageCentered(String(u"splash_glitch.png"), 0.5f, 3, nullptr);
    splash_Iceberg = game_LoadImageCentered(String(u"splash_iceberg.png"), 0.5f, 0, nullptr);
    for (c_Image2 *image : {splash_Background.get(), splash_Ship.get(), splash_Title.get(), splash_Credits.get()})
        if (image) image->SnapHandle();
    splash_OpeningIndex = 0;
    // Each line of the file is one opening. The index is reset here and chosen again by
    // c_SplashScreen::Reset.
    splash_Openings = game_ParseOpenings(game_LoadText(String(u"openings.txt")));
}

Array<String> game_ParseOpenings(const String &text) {
    // Trimming first means a trailing newline adds no empty opening at the end.
    Array<String> openings = text.Trim().Split(String(u"\n"));
    for (int i = 0; i < openings.Length(); ++i) {
        const int32_t n = openings[i].Split(String(u"\\")).Length();
        // Openings are numbered from 1 in the message. Over-long openings are kept, and
        // OpeningLines shows their first two lines.
        if (n > kMaxLines)
            lang_Print(String(u"Velmora: openings.txt: opening ") + String(i + 1) + String(u" has ") + String(n) +
                       String(u" text lines; it shows the first two: ") + openings[i]);
    }
    return openings;
}

void game_SetupSplashCrash() {
    const int32_t w = screen_Width, h = screen_Height;
    const float fw = F(w), fh = F(h);
    c_Font2 *font = game_FontOrDefault(game_MainCanvas ? game_MainCanvas->Font() : nullptr);

    // splash_Target receives the finished, cracked picture, and splash_CrashTarget receives the
    // shards cut from it. Both are screen-sized and centred.
    c_Image2 *target = game_MakeTarget(w, h, 0.5f, 0.5f, 1);
    splash_Target = target;
    splash_Canvas = game_MakeTargetCanvas(target, font);
    c_Image2 *crash = game_MakeTarget(w, h, 0.5f, 0.5f, 1);
    crash->SnapHandle();
    splash_CrashTarget = crash;
    splash_CrashCanvas = game_MakeTargetCanvas(crash, font);

    const Array<float> &points = splash_ShardPoints.get();
    // The crack's centre point sits 11 pixels above the screen centre, while the rings are centred
    // 6 pixels above it.
    points[0] = fw * 0.5f;
    points[1] = fh * 0.5f - 11.0f;
    // Example: 480 by 270 gives a radius of 135, so the three rings lie about 27, 67 and 108
    // pixels out, each jittered to between 0.9 and 1.1 of that.
    const float radius = std::min(fw / 2.0f, fh / 2.0f);
    const float fractions[3] = {0.2f, 0.5f, 0.8f};
    for (int k = 0; k < 3; ++k) {
        for (int s = 0; s < kSectors; ++s) {
            const float r1 = random_Rnd();
            const float r2 = random_Rnd();
            const float dist = (r1 * 0.2f + 0.9f) * fractions[k] * radius;
            // Each ring point sits at its sector's multiple of 45 degrees, jittered by up to 10
            // degrees either way. Screen y grows downward, so sector 1 points down and to the
            // right.
            const float angle = Radians(r2 * 20.0f - 10.0f + 45.0f * F(s));
            const int p = 1 + kSectors * k + s;
            points[2 * p] = fw * 0.5f + std::cos(angle) * dist;
            points[2 * p + 1] = fh * 0.5f - 6.0f + std::sin(angle) * dist;
        }
    }
    // One border point per sector, matching the sector directions: right middle, bottom right,
    // bottom middle, and on round to top right.
    const float border[kSectors][2] = {{fw, fh / 2}, {fw, fh}, {fw / 2, fh}, {0, fh},
                                       {0, fh / 2},  {0, 0},   {fw / 2, 0},  {fw, 0}};
    for (int s = 0; s < kSectors; ++s) {
        points[2 * (25 + s)] = border[s][0];
        points[2 * (25 + s) + 1] = border[s][1];
    }

    const Array<float> &glitch = splash_GlitchCoords.get();
    const Array<float> &coords = splash_ShardCoords.get();
    for (int p = 0; p < kPoints; ++p) {
        const float x = points[2 * p], y = points[2 * p + 1];
        // The glitch coordinates place the screen centre at texture 0.5, with one texture unit per
        // 480 by 270 virtual pixels. The shard coordinates map the screen onto the target exactly.
        glitch[2 * p] = x / 480.0f + 0.5f - fw / 960.0f;
        glitch[2 * p + 1] = y / 270.0f + 0.5f - fh / 540.0f;
        coords[2 * p] = x / fw;
        coords[2 * p + 1] = y / fh;
    }

    const Array<int32_t> &depth = splash_GlitchDepth.get();
    const Array<float> &delay = splash_ShardDelay.get();
    const Array<int32_t> &colours = splash_ShardColours.get();
    for (int s = 0; s < kSectors; ++s) {
        const float a = 45.0f * F(s);
        // Sets the deepest ring this sector's tint reaches, as int(rnd * 3).
        depth[s] = static_cast<int32_t>(random_Rnd() * 3.0f);
        for (int k = 1; k <= kRings; ++k) {
            const int j = s + kSectors * (k - 1);
            const float r = random_Rnd();
            // The delay follows the sector's angle, jittered by 10 to 35 degrees, and grows with
            // the ring number k. It may be negative, which makes that shard fall earlier.
            delay[j] = std::sin(Radians(r * 25.0f + 10.0f + a)) * F(k) * 0.25f * 0.5f;
            // Three draws whatever they give; the blue is forced when
            // neither red nor green is set, so a tint is never black.
            const float r3 = random_Rnd();
            const float r4 = random_Rnd();
            const float r5 = random_Rnd();
            const bool c0 = r3 > 0.5f;
            const bool c1 = r4 > 0.25f;
            const bool c2 = !(c0 || c1) || r5 > 0.05f;
            colours[3 * j] = c0 ? 1 : 0;
            colours[3 * j + 1] = c1 ? 1 : 0;
            colours[3 * j + 2] = c2 ? 1 : 0;
        }
    }
}

void game_ResetSplashCrash() {
    // Example: a height of 270 starts the ship at 270, ends it at 116 and places the title at 95.
    // The crash mesh is rebuilt for the new size.
    splash_ShipStartY = screen_Height;
    splash_ShipEndY = screen_Height / 2 - 19;
    splash_TitleY = screen_Height / 2 - 40;
    game_SetupSplashCrash();
}

void c_SplashScreen::Reset() {
    splash_TitleReveal = 0;
    splash_CreditsReveal = 0;
    splash_ShipY = splash_ShipStartY;
    for (int i = 0; i < kMaxLines; ++i) {
        splash_LineX.get()[i] = -16;
        splash_LineReveal.get()[i] = 0;
    }
    const Array<String> &openings = splash_Openings.get();
    const int32_t count = openings.Length();
    int32_t index = 0;
    // The first opening is always shown when no saved progress exists. Otherwise one is drawn at
    // random by truncating rnd * count.
    if (progress_Exists) index = static_cast<int32_t>(random_Rnd() * F(count));
    splash_OpeningIndex = index;
    // With no openings, or a draw that reaches count, an empty opening is used.
    String opening = index >= 0 && index < count ? openings[index] : String();
    splash_Lines = OpeningLines(opening);
}

// ---------------------------------------------------------------------------
// Update.

void game_UpdateSplash() {
    c_StateMachine *machine = game_StateMachine;
    // Nothing happens outside the Splash state; the phases below run in order, each timed by
    // TimeInPhase.
    if (machine->State() != ScreenState_Splash) return;
    const int32_t t = machine->TimeInPhase();
    const float ft = F(t);
    switch (machine->Phase()) {
        case ScreenPhase_Waiting:
            if (t >= kWaitMs) machine->SetPhase(ScreenPhase_Entering);
            break;
        case ScreenPhase_Entering: {
            // The animation's timeline in ms: the ship rises from 1000 to the
            // end; the credits show from 0 to 1000 and go again by 2000; the
            // title shows from 2000 to 4000; text line i is pushed in from
            // 4000 + 1500 i for 2000, by the small iceberg running from 16
            // pixels left of the screen to 16 right of it.
            const float p = (ft - 1000.0f) / 7000.0f;
            const float e = game_BezierEaseClamped(0, 1, 0, 0.8f, 1, 1, p, 0.0001f);
            // The rise spans 1000..8000 ms with an eased curve. Example: start 270 and end 116
            // move the ship from 270 to 116.
            splash_ShipY = static_cast<int32_t>(e * F(splash_ShipEndY - splash_ShipStartY) + F(splash_ShipStartY));
            // The credits band widens over the first second and closes over the second. Example:
            // both 500 and 1500 ms give 90 pixels.
            splash_CreditsReveal =
                static_cast<int32_t>((Clamp01(ft / 1000.0f) - Clamp01((ft - 1000.0f) / 1000.0f)) * F(kRevealWidth));
            splash_TitleReveal = static_cast<int32_t>(Clamp01((ft - 2000.0f) / 2000.0f) * F(kRevealWidth));
            for (int i = 0; i < kMaxLines; ++i) {
                const float lp = Clamp01((ft - 4000.0f - 1500.0f * F(i)) / 2000.0f);
                const int32_t x = static_cast<int32_t>(lp * F(screen_Width + 32) - 16.0f);
                splash_LineX.get()[i] = x;
                // The text is revealed only up to the iceberg's x, held within 0..W.
                splash_LineReveal.get()[i] = x < 0 ? 0 : std::min(screen_Width, x);
            }
            // The picture is baked while the phase is still Entering, so game_RenderSplash called
            // inside takes the full-picture path. Setting Active first would draw nothing into the
            // target.
            if (t >= kAnimationMs) {
                game_RenderSplashCrash();
                machine->SetPhase(ScreenPhase_Active);
            }
            break;
        }
        case ScreenPhase_Active:
            // A click or the end of the hold starts the shards' fall.
            if (game_PointerHit > 0 || t >= kHoldMs) machine->SetPhase(ScreenPhase_Leaving);
            break;
        case ScreenPhase_Leaving:
            if (t >= kFallMs) {
                machine->SetStateAndPhase(ScreenState_Menu, ScreenPhase_Active);
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Drawing.

void game_RenderSplash(c_Canvas *canvas) {
    c_StateMachine *machine = game_StateMachine;
    if (machine->State() != ScreenState_Splash) return;
    const int32_t w = screen_Width, h = screen_Height;
    const float cx = F(w / 2), cy = F(h / 2);

    // The phases are tested as bit flags: both Waiting and Entering draw the live picture.
    if (machine->Phase() & (ScreenPhase_Waiting | ScreenPhase_Entering)) {
        game_DrawImage(canvas, splash_Background, cx, cy);
        // The title stays clipped until its band reaches full width; then the scissor opens to the
        // whole screen.
        if (splash_TitleReveal < kRevealWidth)
            ScissorBand(canvas, splash_TitleReveal);
        else
            ScissorWhole(canvas);
        game_DrawImage(canvas, splash_Title, cx, F(splash_TitleY));
        // The credits are always band-clipped, and their band returns to 0 once the animation is
        // past 2000 ms.
        ScissorBand(canvas, splash_CreditsReveal);
        game_DrawImage(canvas, splash_Credits, cx, F(splash_TitleY));
        ScissorWhole(canvas);
        game_DrawImage(canvas, splash_Ship, cx, F(splash_ShipY));

        // The lines in the game's text font, whatever font the canvas held.
        canvas->SetFont(game_FontOrDefault(game_Font));
        const Array<String> &lines = splash_Lines.get();
        const int32_t n = std::min(lines.Length(), kMaxLines);
        // The text lines are stacked 10 pixels apart, with the last one ending 2 pixels above the
        // bottom.
        int32_t y = h - n * 10 - 2;
        for (int i = 0; i < n; ++i) {
            // Each line is clipped from the left edge to its reveal, so the text appears behind
            // the passing iceberg.
            canvas->SetScissor(0, 0, splash_LineReveal.get()[i] * screen_Scale, screen_ScaledHeight);
            game_DrawTextOutlined(canvas, lines[i], cx, F(y), 0, 0.5f);
            ScissorWhole(canvas);
            game_DrawImage(canvas, splash_Iceberg, F(splash_LineX.get()[i]), F(y + 12));
            y += 10;
        }
        return;
    }

    // The crack is drawn only once game_SetupSplashCrash has made its target.
    if (!splash_CrashTarget) return;
    const int32_t t = machine->TimeInPhase();
    if (machine->Phase() == ScreenPhase_Active) {
        // Progress 0 leaves every shard in place, showing the cracked picture whole.
        game_DrawSplashCrashShards(0);
        // The crack jolts the picture one pixel up for its first 50 ms.
        canvas->DrawImage(splash_CrashTarget, cx, t < 50 ? cy - 1 : cy);
    } else if (machine->Phase() == ScreenPhase_Leaving) {
        // Shards fall over the 2000 ms phase, with progress running from 0 to 1.
        game_DrawSplashCrashShards(F(t) / F(kFallMs));
        canvas->DrawImage(splash_CrashTarget, cx, cy);
    }
}

void game_RenderSplashCrash() {
    c_Canvas *canvas = splash_Canvas;
    if (!canvas) return;
    canvas->Clear(0, 0, 0, 1);
    // The phase is still Entering here, so this call draws the full animated picture into the
    // target.
    game_RenderSplash(canvas);
    // Every shard gets its tint where its depth allows, and every shard gets its outline.
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSectors; ++s) {
            DrawGlitchTint(canvas, r, s);
            DrawOutline(canvas, r, s);
        }
    }
    canvas->Flush();
}

void game_DrawSplashCrashShards(float progress) {
    c_Canvas *canvas = splash_CrashCanvas;
    if (!canvas || !splash_Target) return;
    // Cleared to opaque black, then made transparent by a rectangle over
    // the whole target with the default material, written without blending
    // at alpha 0: the menu shows where the shards have fallen from.
    canvas->Clear(0, 0, 0, 1);
    canvas->SetBlendMode(0);
    canvas->SetColor(0, 0, 0);
    canvas->SetAlpha(0);
    canvas->DrawRect(0, 0, F(screen_Width), F(screen_Height), static_cast<c_Material *>(nullptr), 0, 0, 1, 1);
    canvas->SetBlendMode(1);
    canvas->SetColor(1, 1, 1);
    canvas->SetAlpha(1);
    // Each shard samples the baked picture at its own screen position, so undropped shards line up
    // seamlessly.
    c_Material *material = splash_Target->Material();
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSectors; ++s) {
            // At progress 0 the matrix push and translation are skipped.
            const bool fall = progress != 0.0f;
            if (fall) {
                canvas->PushMatrix();
                canvas->Translate(0, F(game_SplashShardDrop(kSectors * r + s, progress, screen_Height)));
            }
            DrawShard(canvas, r, s, splash_ShardCoords.get(), material);
            if (fall) canvas->PopMatrix();
        }
    }
    canvas->Flush();
}

// Draws shards, tints and outlines onto any canvas. Mode 0 drops each shard by progress, and other
// modes leave them in place.
void game_DrawSplashCrashOutlined(c_Canvas *canvas, int32_t mode, float progress) {
    if (!splash_Target) return;
    c_Material *material = splash_Target->Material();
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSectors; ++s) {
            canvas->PushMatrix();
            if (mode == 0)
                canvas->Translate(0, F(game_SplashShardDrop(kSectors * r + s, progress, screen_Height)));
            canvas->SetColor(1, 1, 1);
            DrawShard(canvas, r, s, splash_ShardCoords.get(), material);
            DrawGlitchTint(canvas, r, s);
            DrawOutline(canvas, r, s);
            canvas->PopMatrix();
        }
    }
}
