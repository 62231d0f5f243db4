// The desktop program: a window (or an off-screen surface) running the engine on SDL.
#include "app/Gallery.h"
#include "app/GameRun.h"
#include "app/Singletons.h"

#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/sdl/SdlPlatform.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace velmora::engine;

namespace {

// Sheets are decoded on worker threads and freed on the main one. glibc's sliding mmap threshold
// would soon put picture-sized blocks in the heaps, and what is freed there stays with the process
// (in the workers' arenas most of all); a fixed threshold keeps each such block mapped on its own
// and handed back to the system when freed.
void returnFreedPicturesToTheSystem() {
#if defined(__GLIBC__)
    // Setting the threshold by hand is also what turns glibc's sliding adjustment off, so the call
    // matters even where the number equals the starting value.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

// What the command line fills in. main() uses the outer fields itself, while `game` is handed on
// whole to runGame(). The default window has the size of the design surface, 1120 x 700.
struct Options {
    bool gallery = false;
    std::string galleryPage;
    std::string screenshot;
    double after = 0.5;
    std::string assets;
    int width = 1120;
    int height = 700;
    GameRunOptions game;
};

// The first source that answers wins: --assets, then the environment variable, then an installed
// tree, then the folder fixed at build time. The first two are taken as given, without a look at
// the disk.
std::string assetFolder(const Options& o) {
    if (!o.assets.empty()) return o.assets;
    if (const char* env = std::getenv("VELMORA_ASSET_DIR"); env && *env) return env;
    // An installed game keeps its pictures in <prefix>/share/velmora/assets beside <prefix>/bin.
    std::error_code ec;
    // Taking the parent twice drops the program's name and then bin: /usr/bin/velmora gives /usr,
    // hence /usr/share/velmora/assets. The link names the real executable, whatever the working
    // directory or argv[0] says.
    const auto installed = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                           "share" / "velmora" / "assets";
    // When the link cannot be read, ec is set and the path built on it means nothing, so ec is
    // tested first. Looking for imgs tells an installed tree from a program started elsewhere,
    // such as a build folder.
    if (!ec && std::filesystem::is_directory(installed / "imgs", ec)) return installed.string();
    return VELMORA_DEFAULT_ASSET_DIR;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the threshold only affects blocks allocated after it is set.
    returnFreedPicturesToTheSystem();
    // Progress lines arrive as they happen, also when the output goes into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    CLI::App cli{"Velmora: Chắn for the desktop"};
    // Options inherit these defaults when they are added, so this line has to stand before them;
    // the help text then shows each variable's starting value.
    cli.option_defaults()->always_capture_default();
    // The page name may be left out, so an empty string does not tell whether --gallery was given;
    // the count taken after the parse does.
    cli.add_option("--gallery", o.galleryPage, "Show the picture gallery (overview, notice, confirm, toast)")
        ->expected(0, 1);
    cli.add_option("--screenshot", o.screenshot, "Render off-screen and write this PNG");
    cli.add_option("--after", o.after, "Seconds of frames to run before the screenshot")->check(CLI::Range(0.0, 3600.0));
    cli.add_option("--assets", o.assets, "Folder of the generated assets");
    cli.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(64, 8192));
    cli.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(64, 8192));
    cli.add_option("--config-url", o.game.configUrl,
                   "Address of the remote configuration document (default $VELMORA_CONFIG_URL; none: play against the computer)");
    cli.add_option("--data", o.game.dataDir, "One folder for the settings, keys and logs (default: the XDG folders)");
    cli.add_flag("--headless", o.game.headless, "Run the game without a window");
    cli.add_flag("--autoplay", o.game.autoplay, "Play by touches and keys: register, log in, open a lobby, sit at a table and play");
    cli.add_option("--until", o.game.until, "Where the autoplay stops: login, main, lobby, seated, table or settlement");
    cli.add_option("--route", o.game.route,
                   "The autoplay's way into a match: tournament (register from the main menu, join at the start), "
                   "restart (home key at the table, killed, started again: back at the table), "
                   "switch-account (log out and in as another account: nothing of the first follows)");
    cli.add_option("--shots", o.game.shotsDir, "Folder for a picture of each screen the autoplay reaches");
    cli.add_flag("--menu-popups", o.game.menuPopups, "With --shots: the autoplay opens each popup of the main menu for its picture");
    cli.add_option("--account", o.game.account, "Account the autoplay logs in with (registered when new)");
    cli.add_option("--password", o.game.password, "Password of that account");
    cli.add_option("--linger", o.game.linger, "Seconds the game goes on after the autoplay's goal; then it reports balances and link")
        ->check(CLI::Range(0.0, 3600.0));
    cli.add_option("--check-cards", o.game.cardsCheckUrl,
                   "URL of a server's soak view of the cards (velmora-server --soak-hooks: /soak/table); the autoplay compares the table with it on each own turn");
    cli.add_flag("--control", o.game.control,
                 "Read 'home SECONDS [AWAY]' lines on standard input: the home key, back after SECONDS, the clock AWAY ahead");
    cli.add_option("--drive", o.game.driveDir, "Folder through which an outside driver performs the autoplay's taps and keys as window input");
    cli.add_flag("--keyboard-only", o.game.driveKeysOnly, "With --drive: play by keys only, no click");
    // The starting value 0, meaning the kept size, is not in the allowed set. That works because
    // the check runs on values typed by the user, not on the default.
    cli.add_option("--interface-scale", o.game.interfaceScale,
                   "The window's size in percent of 1120x700 (100, 125 or 150), kept in the settings")
        ->check(CLI::IsMember({100, 125, 150}));
    cli.add_option("--text-size", o.game.textSize, "The text size in percent of the designed one (100, 115 or 130), kept in the settings")
        ->check(CLI::IsMember({100, 115, 130}));
    cli.add_option("--timeout", o.game.timeout, "Seconds the autoplay may take")->check(CLI::PositiveNumber);
    cli.add_option("--matches", o.game.matches, "Matches the autoplay plays with --until settlement; each ends with a line of its moves")
        ->check(CLI::Range(1, 1000));
    cli.add_option("--idle", o.game.idle, "Seconds to stay at the autoplay's goal untouched, then print the CPU share used")
        ->check(CLI::Range(0.0, 3600.0));
    cli.add_flag("--encrypt", o.game.encrypt, "Encrypt the game server's packets even when its remote configuration does not ask for it");
    cli.add_option("--ca-file", o.game.caFile, "PEM certificate authorities that the server's key exchange certificate must verify against (default: the system's)");
    cli.add_flag("--no-resume", o.game.noResume, "Never resume a dropped link: always come back through a new connection and login");
    cli.add_option("--replay", o.game.replay,
                   "Watch a kept match without logging in: from its record file (velmora-server --export-match writes one), "
                   "or by its share code from the server of --config-url (none: the bundled one); "
                   "with --headless it plays to the end, and --shots keeps its first move, middle and verdict");
    // Returns from main() on a bad option and also after --help, with the exit code CLI11 chooses.
    // Nothing needs undoing at this point, since neither the platform nor the singletons exist
    // yet.
    CLI11_PARSE(cli, argc, argv);
    // --screenshot alone is enough to select the gallery, so the game itself is not started for
    // it.
    o.gallery = cli.count("--gallery") > 0 || !o.screenshot.empty();
    // Counts the options instead of comparing sizes, so an explicit --width 1120 still overrides
    // the kept setting although it equals the default.
    o.game.windowSizeGiven = cli.count("--width") > 0 || cli.count("--height") > 0;
    // The option beats the environment, and a variable that is set but empty counts as not set.
    if (o.game.configUrl.empty())
        if (const char* env = std::getenv("VELMORA_CONFIG_URL"); env && *env) o.game.configUrl = env;
    // The outside driver sends its taps and keys as window input, so there must be a window to
    // receive them and an autoplay to ask for them. Wrong combinations of options end with code 2,
    // failures at run time with 1.
    if (!o.game.driveDir.empty() && (o.game.headless || !o.game.autoplay)) {
        std::fprintf(stderr, "velmora: --drive needs --autoplay and a window (no --headless)\n");
        return 2;
    }
    if (o.game.driveKeysOnly && o.game.driveDir.empty()) {
        std::fprintf(stderr, "velmora: --keyboard-only needs --drive\n");
        return 2;
    }

    // This runs for the game too, where the name is empty. An empty name must therefore keep
    // giving a page, or every ordinary start would end here with code 2.
    const auto page = Gallery::pageFromName(o.galleryPage);
    if (!page) {
        std::fprintf(stderr, "velmora: unknown gallery page '%s'\n", o.galleryPage.c_str());
        return 2;
    }

    // --headless counts for the game only; the gallery goes off-screen through --screenshot alone.
    const bool offscreen = !o.screenshot.empty() || (!o.gallery && o.game.headless);
    std::string error;
    // Sound is opened only together with a window. The platform stays alive until main() returns,
    // so it outlasts both resetEngine() and Singletons::destroy() on either path below.
    auto platform = sdl::SdlPlatform::create(
        {.offscreen = offscreen, .width = o.width, .height = o.height, .title = "Velmora", .audio = !offscreen}, &error);
    if (!platform) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return 1;
    }

    // The drawing surface of the game: 1120 x 700 design units filling the screen, 60 frames a
    // second, 16-bit textures.
    Director* director = Director::getInstance();
    director->setAnimationInterval(1.0 / 60);
    director->getView()->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
    // Set before loadFrameSheets(), so that the default is in place when the first sheets are
    // loaded.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    // Resolved once and used twice: as the engine's search path here, and through the options by
    // the bundled server. The path has to be registered before the sheets are looked up.
    o.game.assetDir = assetFolder(o);
    FileUtils::getInstance()->addSearchPath(o.game.assetDir);
    loadFrameSheets();

    // The game's whole run happens inside runGame(). Only the teardown is left here, in the same
    // order as for the gallery, and the exit code is kept until it is done.
    if (!o.gallery) {
        const int code = runGame(*platform, o.game);
        resetEngine();
        Singletons::destroy();
        return code;
    }

    // The singletons come before the handlers and the scene: the background notices reach the
    // showing screen through the hub, and the gallery is bound to that set.
    Singletons::create();
    platform->setBackgroundHandlers(applicationDidEnterBackground, applicationWillEnterForeground);
    director->runWithScene(Gallery::create(*page));

    int status = 0;
    // In this branch off-screen means that --screenshot was given, so there is a file name to
    // write to. The frames run first, giving the scene time to reach the state wanted in the
    // picture.
    if (offscreen) {
        platform->renderFor(o.after);
        // A failed write only sets the status instead of returning, so the teardown below still
        // runs.
        if (!platform->saveScreenshot(o.screenshot)) {
            std::fprintf(stderr, "velmora: cannot write %s\n", o.screenshot.c_str());
            status = 1;
        }
    } else {
        status = platform->run();
    }
    // The screen goes before the singletons it is bound to.
    resetEngine();
    Singletons::destroy();
    return status;
}
