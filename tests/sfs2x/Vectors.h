/*
 * Parses the JSON file of captured packets on first use and hands out views into that one
 * document, by category or by name. Callers get the raw entry and turn its hex text into bytes
 * with a separate call.
 */
#pragma once

// The captured reference vectors, loaded once for the codec tests.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "tools/sfsdump/SFSJson.h"

namespace velmora::sfs2x::testing {

// The session token the captures were made with.
inline constexpr const char* kTokenForVectors = "7a3c1e5b9d2f4a6c8e0b1d3f5a7c9e1b";

// The static is built once and lives until the program ends, so references and pointers into it
// stay valid.
inline const rapidjson::Document& Vectors() {
  static const rapidjson::Document doc = [] {
    std::ifstream in(VELMORA_SOURCE_DIR "/tests/sfs2x/data/vectors.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::Parse(text.str());
  }();
  return doc;
}

// Entries without a category are skipped.
inline std::vector<const rapidjson::Value*> VectorsOf(const std::string& category) {
  std::vector<const rapidjson::Value*> out;
  for (const auto& v : Vectors().GetArray()) {
    if (v.HasMember("category") && category == v["category"].GetString()) out.push_back(&v);
  }
  return out;
}

// The first entry of that name wins; an unknown name throws, so a misspelt one fails the test.
inline const rapidjson::Value& Vector(const std::string& name) {
  for (const auto& v : Vectors().GetArray()) {
    if (name == v["name"].GetString()) return v;
  }
  throw std::runtime_error("no vector " + name);
}

inline std::vector<std::uint8_t> HexOf(const rapidjson::Value& v, const char* member = "hex") {
  return json::FromHex(v[member].GetString());
}

}  // namespace velmora::sfs2x::testing
