// The player's progress: levels, coins and items, kept between runs as one
// JSON object in the host's state file.
#pragma once

#include <cstdint>

// The four items, in the order of their counts
// (progress_Healings, progress_BigHealings, progress_Invulnerabilities,
// progress_Revives), of ShopPriceTable and the shop's buy buttons, and of
// their frames in "hud_items.png" and "shop_buttons.png". The item bar's
// buttons (controls_ItemHit) hold the first three while the iceberg lives;
// the revive takes the big healing's (controls_ReviveSlot) once it is dead.
enum ItemKind : int32_t {
    ItemKind_Healing = 0,
    ItemKind_BigHealing = 1,
    ItemKind_Invulnerability = 2,
    ItemKind_Revive = 3,
    ItemKind_Count = 4,
};

// Writes the record. A state file that cannot be written prints one line;
// the game goes on.
void game_SaveProgress();
// Hands the host the record as it stands, when it differs from the one
// the host last kept, for the host to write should the game have to end
// without a word from the game (the display went away). The app keeps it
// once it has loaded the progress and after every update.
void game_KeepProgress();
// Reads the record back. What cannot be read (not JSON, not an object, a
// member that is no number) keeps its first value; the unreadable file is
// kept beside the state file as ".zentrovastate.bad" and one line says so.
void game_LoadProgress();

// The level saved for the mode being played (world_Mode): lvlopenworld in
// the open world, lvlcampaign otherwise.
int32_t &game_SavedLevel();

// value + amount, held within the 32-bit range: every change of coins and
// item counts goes through it.
int32_t game_SaturatingAdd(int32_t value, int64_t amount);
