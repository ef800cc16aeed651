#pragma once

// What the player meets after a run that ended early: the terminal, the
// next ordinary run in the same directory, and the README's advice after a
// power cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/campaign_road.h"
#include "tests/faults/files_left.h"

namespace vballs::faults {

// The terminal exactly as before the run: modes, cursor shown in its style,
// colours, no scroll region, no kitty keyboard flags left pushed.
::testing::AssertionResult terminal_as_found(PtySession& session);

// What the next ordinary run in the directory meets and does, as the
// settings' rewrite and the restore have it: the run after a kill.
enum class NextRun {
  restores,        // the whole road: every file as before the first run
  backup_there,    // user.bak or param.bak is there: "File already exists", nothing touched
  file_not_found,  // user.txt is missing: the run ends at once, nothing touched
};

NextRun next_run_after(Reached row);

// Runs vballs again in the road's directory, as the player would after the
// end: vballs-shell, the count kNextCount, a key at the gate, or a key after
// the report. Checks what it leaves against `expected`, from `left`, the
// directory as the killed run left it, and the terminal after it.
::testing::AssertionResult next_run_behaves(CampaignRoad& road, const GameFiles& left,
                                            NextRun expected);

// The README's advice after a power cut, carried out with vballs-shell on a
// copy of the directory, puts every file back as it was before the run.
::testing::AssertionResult advice_after_a_power_cut_restores(
    CampaignRoad& road, const std::vector<std::string>& ignored = {});

}  // namespace vballs::faults
