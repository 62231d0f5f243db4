#pragma once
// The table's sheet "imgs/game.plist" on one of its two textures: card faces with their small
// Vietnamese names (the default, for learners) or without them, as the player's setting says.

// Loads the sheet on the texture the setting asks for, replacing the other one if it is loaded;
// sprites made afterwards show the new faces. False when the sheet cannot be read.
bool loadTableSheet();
