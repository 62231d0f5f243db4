#pragma once
// Bot-only matches played in process, checking the engine's invariants at every step.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/rules/Crest.h"

namespace velmora::server::rules {

struct SimulationReport {
  int matches = 0;
  int wins = 0;
  int draws = 0;
  int unfinished = 0;
  std::array<std::int64_t, kCrestCount> crestsSeen{};  // right crests scored in wins
  std::int64_t actions = 0;         // moves accepted
  std::int64_t illegalProbes = 0;   // illegal moves tried, all of which must be refused
  std::int64_t timeouts = 0;        // deadlines that made the engine act for a seat
  std::int64_t punishments = 0;
  std::int64_t wrongDeclarations = 0;
  // One seat of each match plays sloppily (faults, wrong crests); the others are pure bots.
  std::int64_t botFaults = 0;        // faults committed at pure-bot seats: must stay 0
  int wins411 = 0;                   // wins claimed at 4-11 tables
  int under4Claims411 = 0;           // of those, wins whose honest score is below 4: must stay 0
  std::int64_t violations = 0;
  std::vector<std::string> firstViolations;  // the first few, for the report
  double seconds = 0;
  double matchesPerSecond = 0;
  bool ok() const { return violations == 0; }
};

SimulationReport runSimulation(int matches, std::uint64_t seed);
std::string formatReport(const SimulationReport& r);

}  // namespace velmora::server::rules
