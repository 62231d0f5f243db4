/*
 * Runs seeded bot matches and checks the report: wins and draws add up to the number asked for,
 * and equal arguments give equal counts.
 */
#include <gtest/gtest.h>

#include "server/rules/Simulation.h"

using namespace velmora::server::rules;

TEST(Simulation, BotMatchesKeepEveryInvariant) {
  const SimulationReport r = runSimulation(300, 2026);
  EXPECT_TRUE(r.ok()) << formatReport(r);
  EXPECT_EQ(r.wins + r.draws, 300);
  EXPECT_GT(r.illegalProbes, 0);
  EXPECT_GT(r.timeouts, 0);
  int kinds = 0;
  // Adds 1 per crest seen at least once, however often it came.
  for (auto n : r.crestsSeen) kinds += n > 0;
  EXPECT_GT(kinds, 5);
}

TEST(Simulation, IsReproducibleFromItsSeed) {
  const auto a = runSimulation(20, 9), b = runSimulation(20, 9);
  EXPECT_EQ(a.wins, b.wins);
  EXPECT_EQ(a.actions, b.actions);
  EXPECT_EQ(a.crestsSeen, b.crestsSeen);
}
