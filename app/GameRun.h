#pragma once
// Running the game itself from the desktop program: a window, or off-screen frames in real
// time; optionally driven by the autoplay, which plays through touches and typed keys only.

#include <string>

namespace velmora::engine::sdl {
class SdlPlatform;
}

struct GameRunOptions {
    std::string configUrl;   // none: play against the computer on the bundled server
    std::string dataDir;     // settings, keys, logs; the player's XDG folders when empty
    std::string assetDir;    // given to the bundled server
    bool headless = false;
    bool autoplay = false;
    std::string until;       // "login", "main", "lobby", "seated", "table" or "settlement": the autoplay stops there
    std::string route;       // the autoplay's way into a match: "" (a room group), "tournament", "restart", "switch-account"
    std::string shotsDir;    // a picture of each screen the autoplay reaches
    double timeout = 90;     // the whole autoplay, in seconds
    int matches = 1;         // matches the autoplay plays when it goes to the settlement
    bool menuPopups = false; // the autoplay opens each popup of the main menu for its picture
    double idle = 0;         // seconds to stay at the goal untouched, reporting the CPU it took
    std::string account;     // the autoplay's account and password; empty: a fresh one
    std::string password;
    double linger = 0;       // seconds the game goes on after the goal, then the autoplay reports
    std::string cardsCheckUrl;  // the server's view of the cards, compared on every own turn
    bool control = false;    // lines on standard input press the home key: "home SECONDS [AWAY]"
    std::string driveDir;    // the autoplay's taps and keys go to an X input driver through here
    bool encrypt = false;    // encrypted packets whatever the remote configuration says
    std::string caFile;      // certificate authorities for the key exchange; the system's when empty
    bool noResume = false;   // a dropped link always takes the way back, never a silent resume
    bool driveKeysOnly = false;  // ...as keys only, never a click
    int interfaceScale = 0;      // 100, 125 or 150: the window's size in percent, kept; 0: the kept one
    int textSize = 0;            // 100, 115 or 130: the text size in percent, kept; 0: the kept one
    bool windowSizeGiven = false;  // --width or --height: that size, whatever the setting
    std::string replay;      // a kept match to watch without logging in: its record file, or its share code
};

// Launches the application on the platform and runs it; the exit code.
int runGame(velmora::engine::sdl::SdlPlatform& platform, const GameRunOptions& options);
// Loads the sheets every screen draws from, at the density the window shows them at: twice the
// pixels when a unit of the design is 1.5 pixels or more (a large or high-density window).
void loadFrameSheets();
