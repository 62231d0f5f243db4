// velmora-assetgen: renders the asset inventory into the folder the client reads.
//
//   velmora-assetgen --manifest resources/asset-manifest.txt --resources resources
//                    --fonts /usr/share/fonts/truetype/dejavu --out build/assets [--jobs 4]
//                    [--cjk-font /usr/share/fonts/truetype/arphic-bkai00mp/bkai00mp.ttf]
//                    [--no-sound] [--stamp FILE]

#include <CLI/CLI.hpp>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Manifest.h"
#include "tools/assetgen/Painters.h"
#include "tools/assetgen/SheetWriter.h"
#include "tools/assetgen/SoundMaker.h"

namespace fs = std::filesystem;
using namespace velmora::assets;

namespace {

struct Options {
  std::string manifest, resources, fonts, out, stamp;
  std::string cjkFont = "/usr/share/fonts/truetype/arphic-bkai00mp/bkai00mp.ttf";
  int jobs = 4;
  bool sound = true;
};

// Success is read from the error code, because create_directories also returns false when the
// folder already exists.
bool ensureParent(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return !ec;
}

// Replaces the whole content of an older file and creates missing folders first. Binary mode keeps
// "\n" as one byte on every platform.
bool writeText(const fs::path& file, const std::string& text) {
  if (!ensureParent(file)) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

// Sheets are drawn twice: as listed, and at this many pixels a unit for high-density windows
// ("imgs/game@2x.png", same layout).
constexpr int kDenseScale = 2;

fs::path denseName(const fs::path& picture) {
  return picture.parent_path() / (picture.stem().string() + "@2x" + picture.extension().string());
}

// The frame's sizes stay in units; only the surface grows, and the canvas gets the same factor for
// its drawing. A 100 by 40 frame at scale 2 yields a 200 by 80 surface. A null result means
// failure, and the callers then report `error`.
SurfacePtr render(FontBook& fonts, const FrameSpec& spec, std::string& error, int scale = 1) {
  SurfacePtr surface = makeSurface(spec.width * scale, spec.height * scale);
  if (!surface) {
    error = std::string("no surface: ") + SDL_GetError();
    return nullptr;
  }
  Canvas canvas(surface.get(), float(scale));
  if (!paint(canvas, fonts, spec, error)) return nullptr;
  return surface;
}

// The extension picks the format: lower-case ".jpg" and ".jpeg" give JPEG at quality 88, anything
// else gets PNG data. Both save functions return 0 on success.
bool savePicture(SDL_Surface* surface, const fs::path& file) {
  if (!ensureParent(file)) return false;
  std::string ext = file.extension().string();
  if (ext == ".jpg" || ext == ".jpeg") return IMG_SaveJPG(surface, file.c_str(), 88) == 0;
  return IMG_SavePNG(surface, file.c_str()) == 0;
}

// Packs the frames once in units, then paints every texture of the sheet from that one layout, so
// a single property list fits them all. The first failure ends the sheet; textures written before
// it stay on disk.
bool makeSheet(FontBook& fonts, const SheetSpec& sheet, const fs::path& out, std::string& error) {
  std::vector<PackedFrame> packed;
  // Positions start at 0 and are filled in by packFrames, which keeps the input order. That order
  // is what lets packed[i] be paired with sheet.frames[i] below.
  for (const auto& f : sheet.frames) packed.push_back({f.name, 0, 0, f.width, f.height});
  PackResult size = packFrames(packed);
  if (!size.ok) {
    error = sheet.plist + ": frames do not fit one texture";
    return false;
  }
  // The sheet's own texture, then each variant's with the same layout.
  auto paintAtlas = [&](const std::string& variant, const fs::path& texture, int scale) {
    SurfacePtr atlas = makeSurface(size.width * scale, size.height * scale);
    if (!atlas) {
      error = std::string("no surface: ") + SDL_GetError();
      return false;
    }
    for (size_t i = 0; i < sheet.frames.size(); ++i) {
      // Works on a copy, so the variant option set here does not reach the manifest or the next
      // texture painted from it.
      FrameSpec spec = sheet.frames[i];
      if (!variant.empty()) spec.options["variant"] = variant;
      SurfacePtr picture = render(fonts, spec, error, scale);
      if (!picture) return false;
      // SDL blends surfaces with an alpha channel by default. Without blending, colour and alpha
      // are copied unchanged, so half-transparent edges keep their exact values in the atlas.
      SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
      // Packed positions are in units, so all four numbers are scaled: a 30 by 20 frame at 10,4
      // lands at 20,8 with 60 by 40 pixels when scale is 2.
      SDL_Rect at{packed[i].x * scale, packed[i].y * scale, packed[i].w * scale, packed[i].h * scale};
      SDL_BlitSurface(picture.get(), nullptr, atlas.get(), &at);
    }
    if (!savePicture(atlas.get(), texture)) {
      error = "cannot write " + texture.string() + ": " + IMG_GetError();
      return false;
    }
    return true;
  };
  fs::path texture = out / sheet.texture();
  for (int scale : {1, kDenseScale}) {
    auto named = [scale](const fs::path& p) { return scale == 1 ? p : denseName(p); };
    if (!paintAtlas("", named(texture), scale)) return false;
    for (const auto& [variant, path] : sheet.variants)
      if (!paintAtlas(variant, named(out / path), scale)) return false;
  }
  // Takes the unscaled sizes and the name of the plain texture. The dense and variant textures get
  // no list of their own.
  std::string plist = plistText(packed, texture.filename().string(), size.width, size.height);
  if (!writeText(out / sheet.plist, plist)) {
    error = "cannot write " + sheet.plist;
    return false;
  }
  return true;
}

// On failure `error` is filled for the caller; on success it is left as it was. Overwriting lets a
// repeated run refresh files that already exist.
bool copyFile(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  if (!ensureParent(to)) {
    error = "cannot create folder for " + to.string();
    return false;
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) error = "cannot copy " + from.string() + ": " + ec.message();
  return !ec;
}

// Only an unreadable manifest or a missing CJK font stops the run at once. Other failures are
// collected in `errors`, so one run reports them all before returning 1.
int run(const Options& o) {
  std::string error;
  auto manifest = loadManifest(o.manifest, error);
  if (!manifest) {
    std::fprintf(stderr, "velmora-assetgen: %s: %s\n", o.manifest.c_str(), error.c_str());
    return 1;
  }
  const fs::path out = o.out;
  std::vector<std::string> errors;

  {
    FontBook fonts(o.fonts);
    // Card faces are written in Chinese characters; the font is used here only, never shipped.
    if (!o.cjkFont.empty()) fonts.setCjkFont(o.cjkFont);
    bool needsCjk = false;
    for (const auto& sheet : manifest->sheets)
      for (const auto& f : sheet.frames) needsCjk = needsCjk || f.shape == "card";
    for (const auto& image : manifest->images) needsCjk = needsCjk || image.shape == "appicon";
    // Loads the font once at size 20 as a test before any drawing. An inventory without "card"
    // frames and "appicon" images passes without this font.
    if (needsCjk && !fonts.get(FontBook::kCjk, 20)) {
      std::fprintf(stderr, "velmora-assetgen: the card faces need a CJK font: --cjk-font '%s' cannot be read "
                   "(Debian package fonts-arphic-bkai00mp)\n", o.cjkFont.c_str());
      return 1;
    }
    for (const auto& sheet : manifest->sheets)
      if (!makeSheet(fonts, sheet, out, error)) errors.push_back(error);
    for (const auto& image : manifest->images) {
      // Single images are drawn at scale 1 only; the dense copies exist just for sheets.
      SurfacePtr picture = render(fonts, image, error);
      // A null picture means render has already set `error`; otherwise it was the saving that
      // failed.
      if (!picture || !savePicture(picture.get(), out / image.name))
        errors.push_back(picture ? "cannot write " + image.name : error);
    }
  }

  for (const auto& font : manifest->fonts) {
    // Candidates are tried in manifest order and the first one present in the fonts folder is
    // copied, so the preferred file belongs first.
    auto source = std::find_if(font.candidates.begin(), font.candidates.end(), [&](const auto& c) {
      return fs::exists(fs::path(o.fonts) / c);
    });
    if (source == font.candidates.end()) errors.push_back("no source font for " + font.path);
    else if (!copyFile(fs::path(o.fonts) / *source, out / font.path, error)) errors.push_back(error);
  }

  for (const auto& copy : manifest->copies)
    if (!copyFile(fs::path(o.resources) / copy.source, out / copy.path, error))
      errors.push_back(error);

  // A machine without the tools runs the game silent; the list tells the tests what is absent.
  std::vector<std::string> skipped;
  if (o.sound) {
    skipped = makeSounds(manifest->sounds, out.string(), o.jobs, errors);
  } else {
    // With sound switched off every sound counts as skipped, so the list below names them all.
    for (const auto& s : manifest->sounds) skipped.push_back(s.path);
  }
  std::string skippedText;
  for (const auto& s : skipped) skippedText += s + "\n";
  std::error_code ec;
  // Removes the list of an earlier run, which would otherwise still report sounds as absent.
  if (skipped.empty()) fs::remove(out / "sound-skipped.txt", ec);
  else if (!writeText(out / "sound-skipped.txt", skippedText)) errors.push_back("cannot write sound-skipped.txt");

  for (const auto& e : errors) std::fprintf(stderr, "velmora-assetgen: %s\n", e.c_str());
  if (!errors.empty()) return 1;
  // Written last and only without errors, so a fresh stamp means every step above succeeded. A
  // failed run does not delete an older stamp.
  if (!o.stamp.empty() && !writeText(o.stamp, "ok\n")) return 1;
  // Skipped sounds are subtracted from the total: 12 listed with 5 skipped prints "7 sounds (5
  // skipped)".
  std::printf("velmora-assetgen: %zu sheets, %zu frames, %zu images, %zu fonts, %zu sounds (%zu skipped)\n",
              manifest->sheets.size(), manifest->frameNames().size(), manifest->images.size(),
              manifest->fonts.size(), manifest->sounds.size() - skipped.size(), skipped.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Render the asset inventory (sheets, pictures, fonts, texts, sounds) into the client's folder"};
  // Must come before the add_option calls, since options take over these defaults when they are
  // created. It makes the help text show the initial values from Options.
  app.option_defaults()->always_capture_default();
  app.add_option("--manifest", options.manifest, "the asset inventory")->required();
  app.add_option("--resources", options.resources, "folder of the texts and data copied as they are")->required();
  app.add_option("--fonts", options.fonts, "folder of the DejaVu fonts")->required();
  app.add_option("--cjk-font", options.cjkFont, "font for the card faces' Chinese characters");
  app.add_option("--out", options.out, "folder to write into")->required();
  app.add_option("--jobs", options.jobs, "sheets drawn at once")->check(CLI::Range(1, 256));
  bool noSound = false;
  app.add_flag("--no-sound", noSound, "leave out the sounds");
  app.add_option("--stamp", options.stamp, "file written when everything is done");
  // Returns from main on bad arguments and also after --help, while SDL is not yet started and
  // needs no shutdown.
  CLI11_PARSE(app, argc, argv);
  options.sound = !noSound;
  // Software surfaces only: no video subsystem, no display needed.
  if (SDL_Init(0) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "velmora-assetgen: SDL start failed: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  // The surfaces and fonts live inside run, so they are released before the libraries shut down in
  // reverse order of their start.
  int rc = run(options);
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
  return rc;
}
