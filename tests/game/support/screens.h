// Putting the game on a screen for a test or a benchmark, as the game moves
// itself: through the state machine's requests and its update, never by
// writing its fields (they are private). Two ways, after what follows:
//
//   screens::Request(ScreenState_Play, ScreenPhase_Active);
//       s.Step(1);  // the app's update enters it, as after a screen's own
//                   // request: stamped with that update's game_Clock, and
//                   // the render before it still shows the old screen
//
//   screens::Enter(ScreenState_Splash, ScreenPhase_Entering, 4000);
//       game_UpdateSplash();  // the splash 4000 ms into its entering
//
// Enter is for code that drives the screens' updates or drawings itself,
// or has no app at all (a headless test, a benchmark). Both need
// game_StateMachine. Header-only: the benchmarks include it without
// linking the game tests' support.
#pragma once

#include <cstdint>

#include "game/gm_app.h"
#include "game/gm_globals.h"
#include "runtime/rt_math.h"

namespace screens {

// Requests `state` in `phase` (SetStateAndPhase); the next c_MyApp::OnUpdate
// applies it at its start.
inline void Request(int32_t state, int32_t phase) { game_StateMachine->SetStateAndPhase(state, phase); }

// `state` in `phase` now, entered `sinceMs` of game_Clock ago: the request
// and the machine's update, as the app's update would have applied it then
// (TimeInPhase() is `sinceMs`, and so is the time in the state when the
// state changes; game_Clock is left as it was). Already in `phase`, the
// machine first goes to another phase of its state, so that the phase is
// entered anew rather than kept with its old entry time.
inline void Enter(int32_t state, int32_t phase, int32_t sinceMs = 0) {
    c_StateMachine *machine = game_StateMachine;
    const int32_t now = game_Clock;
    game_Clock = math_WrapAdd(now, -static_cast<int64_t>(sinceMs));
    if (machine->Phase() == phase) {
        machine->SetStateAndPhase(machine->State(),
                                  phase == ScreenPhase_Waiting ? ScreenPhase_Entering : ScreenPhase_Waiting);
        machine->Update();
    }
    machine->SetStateAndPhase(state, phase);
    machine->Update();
    game_Clock = now;
}

}  // namespace screens
