/*
 * Runs the credits roll: a waiting phase of black, an active phase that scrolls the text up one
 * row at a time, and a leaving phase of black that ends on the splash screen. Two render targets
 * take turns. Each active update draws the other target into the current one, shifted up a row
 * when a scroll is due, and adds at most one new line in the band below the visible part.
 * credits_TextY counts the rows taken by placed lines and credits_ScrollCount the rows scrolled,
 * and a new line is placed only once the scroll has caught up. game_DrawCredits shows the target
 * credits_Index points to.
 */
#include "game/gm_credits.h"

#include "game/gm_app.h"
#include "game/gm_assets.h"
#include "game/gm_globals.h"
#include "game/gm_screen.h"
#include "game/gm_splash.h"
#include "renderer/rd_canvas.h"
#include "renderer/rd_font.h"
#include "renderer/rd_globals.h"
#include "renderer/rd_image.h"

namespace {

// Rows below the visible part of a target: room for a logo line.
constexpr int32_t kLogoBand = 48;
constexpr int32_t kBigHeight = 12;
constexpr int32_t kSmallHeight = 8;
constexpr int32_t kLogoExtra = 40;
// The roll scrolls one row (a virtual pixel) every kScrollMs; black is
// shown for kWaitMs before and after it (game_Clock ms).
constexpr int32_t kScrollMs = 100;
constexpr int32_t kWaitMs = 2000;

// Both targets opaque black, leaving the canvas on target 0.
void ClearTargets() {
    c_Canvas *canvas = credits_Canvas;
    if (!canvas) return;
    const Array<c_Image2 *> &targets = credits_Targets.get();
    // Counting down makes the last SetRenderTarget call target 0; a null target is skipped.
    for (int i = 1; i >= 0; --i) {
        if (!targets[i]) continue;
        canvas->SetRenderTarget(targets[i]);
        canvas->Clear(0, 0, 0, 1);
        canvas->Flush();
    }
}

}  // namespace

// For "{+}Name{ }Role" at width 240 the line is big with height 12, Name is placed against x 112
// and Role from x 128, leaving a 16-pixel gap around the centre.
CreditsLine game_ClassifyCreditsLine(const String &source, int32_t width) {
    CreditsLine l;
    String line = source;
    if (line.StartsWith(String(u"{+}"))) {
        l.big = true;
        line = line.Slice(3);
    }
    l.height = l.big ? kBigHeight : kSmallHeight;
    // width / 2 is integer division, so width 241 gives a centre of 120.
    const float centre = static_cast<float>(width / 2);
    const int columns = line.Find(String(u"{ }"));
    if (columns >= 0) {
        l.kind = CreditsLine::Columns;
        l.text = line.Slice(0, columns);
        l.right = line.Slice(columns + 3);
        l.x = centre - 8;
        l.rightX = centre + 8;
    } else if (line.Find(String(u"{<}")) >= 0) {
        l.kind = CreditsLine::Left;
        l.text = line.Slice(3);
        l.x = centre - 56;
    } else if (line.StartsWith(String(u"{QM}")) || line.StartsWith(String(u"{ZV}"))) {
        l.kind = line.StartsWith(String(u"{QM}")) ? CreditsLine::LogoQM : CreditsLine::LogoZV;
        l.x = centre;
        // Centred in the band below the visible part, so that the logo
        // clears the line above it.
        l.logoY = static_cast<float>(kLogoBand / 2);
        // A logo line takes 40 rows more: 48, or 52 with {+}.
        l.height += kLogoExtra;
    } else {
        l.kind = CreditsLine::Centred;
        l.text = line;
        l.x = centre;
    }
    return l;
}

void game_LoadCredits() {
    credits_Lines = game_LoadText(String(u"credits.txt")).Trim().Split(String(u"\n"));
    credits_ImageQM = game_LoadImage(String(u"credits_qm.png"), 0.5f, 0.5f, 3, nullptr);
    if (credits_ImageQM) credits_ImageQM->SnapHandle();
    credits_ImageZV = game_LoadImage(String(u"credits_zv.png"), 0.5f, 0.5f, 3, nullptr);
    if (credits_ImageZV) credits_ImageZV->SnapHandle();
}

void game_SetupCreditsTargets() {
    const Array<c_Image2 *> &targets = credits_Targets.get();
    // Each target is the screen plus the 48-row band, so a line is drawn just out of view and
    // scrolls in.
    for (int i = 0; i < 2; ++i) targets[i] = game_MakeTarget(screen_Width, screen_Height + kLogoBand, 0, 0, 1);
    credits_Canvas = game_MakeTargetCanvas(targets[0], game_TinyFont);
    // A roll under way goes on from black targets.
    ClearTargets();
}

void game_ResetCredits() {
    credits_Index = 0;
    // Due at once, whatever the clock reads: the first active update scrolls.
    credits_NextScroll = game_Clock;
    credits_ScrollCount = 0;
    credits_ScrollStep = 0;
    credits_TextY = 0;
    credits_NextLine = 0;
    ClearTargets();
}

void game_UpdateCredits() {
    c_StateMachine *machine = game_StateMachine;
    if (machine->State() != ScreenState_Credits) return;
    switch (machine->Phase()) {
        case ScreenPhase_Waiting:
            // The first update of the state: a roll starts from the top.
            if (machine->StateEntryTime() == game_Clock) game_ResetCredits();
            if (machine->TimeInPhase() >= kWaitMs) machine->SetPhase(ScreenPhase_Active);
            break;
        case ScreenPhase_Active: {
            // Switch to the other target; the one drawn last update becomes the source.
            credits_Index = 1 - credits_Index;
            const Array<c_Image2 *> &targets = credits_Targets.get();
            if (c_Image2 *target = targets[credits_Index]) credits_Canvas->SetRenderTarget(target);
            if (game_ClockReached(game_Clock, credits_NextScroll)) {
                ++credits_ScrollCount;
                credits_ScrollStep = -1;
                // Due times restart from the clock, not from the last due time, so a late update
                // scrolls at most one row and does not catch up.
                credits_NextScroll = math_WrapAdd(game_Clock, kScrollMs);
            } else {
                credits_ScrollStep = 0;
            }
            game_RenderCredits();
            // The roll ends once a screen's height beyond the last line has scrolled. With a
            // 180-row screen and 500 rows of lines, that is after the 681st scroll, about 68 s at
            // 100 ms a row.
            if (screen_Height + credits_TextY < credits_ScrollCount) {
                c_SplashScreen::Reset();
                machine->SetPhase(ScreenPhase_Leaving);
            }
            break;
        }
        case ScreenPhase_Leaving:
            // After 2000 ms of black the splash state follows.
            if (machine->TimeInPhase() >= kWaitMs) machine->SetState(ScreenState_Splash);
            break;
        default:
            break;
    }
}

void game_RenderCredits() {
    c_Canvas *canvas = credits_Canvas;
    canvas->Clear(0, 0, 0, 1);
    canvas->SetColor(1, 1, 1);
    const Array<c_Image2 *> &targets = credits_Targets.get();
    // The previous frame is moved up by the step, 0 or -1, and the band's rows move into view with
    // it.
    game_DrawImage(canvas, targets[1 - credits_Index], 0, static_cast<float>(credits_ScrollStep));
    const Array<String> &lines = credits_Lines.get();
    // A new line waits until the scroll has passed the rows of the lines before it. A first line
    // of height 8 is placed at scroll 1, and the next at scroll 9.
    if (credits_ScrollCount <= credits_TextY || credits_NextLine >= lines.Length()) {
        canvas->Flush();
        return;
    }
    const CreditsLine l = game_ClassifyCreditsLine(lines[credits_NextLine], screen_Width);
    // The big font for {+} lines, else the tiny one, each falling back to the default font when
    // null.
    canvas->SetFont(game_FontOrDefault(l.big ? game_Font.get() : game_TinyFont.get()));
    credits_TextY += l.height;
    const float y = static_cast<float>(screen_Height);
    switch (l.kind) {
        case CreditsLine::Columns:
            canvas->DrawText(l.text, l.x, y, 1, 0);
            canvas->DrawText(l.right, l.rightX, y, 0, 0);
            break;
        case CreditsLine::Left:
            canvas->DrawText(l.text, l.x, y, 0, 0);
            break;
        case CreditsLine::LogoQM:
            game_DrawImage(canvas, credits_ImageQM, l.x, y + l.logoY);
            break;
        case CreditsLine::LogoZV:
            game_DrawImage(canvas, credits_ImageZV, l.x, y + l.logoY);
            break;
        case CreditsLine::Centred:
            canvas->DrawText(l.text, l.x, y, 0.5f, 0);
            break;
    }
    ++credits_NextLine;
    canvas->Flush();
}

void game_DrawCredits(c_Canvas *canvas) {
    c_StateMachine *machine = game_StateMachine;
    // Black while waiting and leaving. In the active phase the target at credits_Index is shown,
    // which game_UpdateCredits last rendered into.
    if (machine->Is(ScreenState_Credits, ScreenPhase_Waiting | ScreenPhase_Leaving)) {
        canvas->Clear(0, 0, 0, 1);
    } else if (machine->Is(ScreenState_Credits, ScreenPhase_Active)) {
        game_DrawFrame(canvas, credits_Targets, credits_Index, 0, 0);
    }
}
