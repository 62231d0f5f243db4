#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/Manifest.h"

namespace velmora::assets {

// Finds an executable on PATH; empty when absent.
std::string findProgram(const std::string& name);

// Runs a program with arguments (no shell); true when it exits with status 0.
bool runProgram(const std::vector<std::string>& argv);

// Makes every sound it can: speech with espeak-ng, tones with sox. Files are MP3 when sox can
// encode it, else Ogg Vorbis, else plain WAV from espeak-ng alone; chunk decoders sniff content.
// Returns the paths that were skipped because a tool is missing; failures go to `errors`.
std::vector<std::string> makeSounds(const std::vector<SoundSpec>& sounds, const std::string& outDir,
                                    int jobs, std::vector<std::string>& errors);

}  // namespace velmora::assets
